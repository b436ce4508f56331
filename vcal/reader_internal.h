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
int32_t StandardToken(const char* line);

}  // namespace vcal_words

#endif
