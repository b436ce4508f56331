/*
 * reader_internal.h - the reader's engine room: the line reader on a
 * caller-kept buffer (the parser reads BEGIN and END lines, which it
 * drops, without allocating) and the incremental ENCODING scan
 * shared by vCal_CheckEncoding and the soft-line-break test.
 */
#ifndef VCAL_READER_INTERNAL_H
#define VCAL_READER_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "vcal/vcal_reader.h"

namespace vcal_reader {

// A line buffer that outlives one line: text holds `length` characters
// and a 0 byte in `size` bytes (null until the first read).
struct LineBuffer {
    char* text = nullptr;
    std::size_t size = 0;
    std::size_t length = 0;
};

// vCal_GetALineFromStream into *buffer, which is grown as needed and kept.
// The codes are those of vCal_GetALineFromStream; the line is present
// when buffer->length is not 0.
int32_t ReadLine(void* streamptr, vCal_NextByteGetFunc next, LineBuffer* buffer, char* lookAhead,
                 uint32_t* lineCounter);

// Where a scan of a growing line may resume, and whether its result can no
// longer change as text is appended. The text before `resume` must be
// unchanged between calls; removing characters at the end is allowed
// (the scan clamps `resume` to the current length).
struct EncodingScan {
    std::size_t resume = 0;
    bool final = false;
    uint16_t code = 0;
};

// Scans the 0-terminated text of length `length` for the first ENCODING=
// parameter, resuming at scan->resume, and returns the encoding code.
uint16_t ScanEncoding(const char* text, std::size_t length, EncodingScan* scan);

}  // namespace vcal_reader

namespace vcal_words {

// vCal_GetToken(vCal_PropertyNames, line), through an index by first letter.
// readable: the bytes that may be read from line, 0 byte included (the
// size of the buffer it lives in); 0 when unknown.
int32_t StandardToken(const char* line, std::size_t readable = 0);

// A malloc'd text that grows by whole values and knows its length and the
// bytes allocated, so that appending neither measures nor copies what is
// already there (a field collected from thousands of lines stays linear).
struct GrowingText {
    char** text;         // the owned text (may hold null)
    std::size_t length;  // characters before the 0 byte
    std::size_t room;    // bytes allocated; 0 while *text is null
};

// A GrowingText over an existing text, measured once.
GrowingText OpenGrowingText(char** text);

// Appends the value of line (after its first ":", without the blanks and tabs
// that follow it, up to the line end) to text, behind a line feed when text is
// not empty; *start receives where the addition begins. Codes: 0;
// VCAL_ERR_BAD_PROPERTY_STR line without a ":" before its end;
// VCAL_ERR_NO_MEMORY out of memory. On failure the text is as it was.
int32_t AppendLineValue(GrowingText* text, const char* line, std::size_t* start);

}  // namespace vcal_words

#endif
