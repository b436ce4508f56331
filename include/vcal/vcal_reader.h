/*
 * vcal_reader.h - the content-line reader: turns a byte stream, pulled one
 * byte at a time through a caller's callback, into logical vCalendar lines.
 *
 * Every line end is normalised to CR LF, folded lines (a line end followed
 * by a blank or tab) are joined, and under ENCODING=QUOTED-PRINTABLE a
 * trailing "=" joins the next physical line too. The reader keeps no state
 * of its own: the look-ahead byte and the line counter belong to the caller
 * and must be handed unchanged from one call to the next for the whole
 * stream. Lines have no length limit of their own; only memory bounds them.
 */
#ifndef VCAL_VCAL_READER_H
#define VCAL_VCAL_READER_H

#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Byte source: stores the next byte in *byte and returns 0, or returns a
   non-zero code when no byte can be delivered (VCAL_ERR_END_OF_STREAM = end of stream, any
   other code is an error that the reader and parser pass up unchanged). */
typedef int32_t (*vCal_NextByteGetFunc)(void* streamptr, char* byte);

/* A byte source over text already in memory. Pass the address of a
   vCal_MemoryStream as the stream pointer and vCal_MemoryNextByte as the
   callback: each call delivers the byte at `next` and moves it on, and
   VCAL_ERR_END_OF_STREAM once `next` reaches `end`. The reader knows this pair and copies
   runs of text straight out of the memory instead of calling once per
   byte; the lines, codes and counts are exactly those the calls would
   give, and `next` is left where the calls would have left it. */
typedef struct vCal_MemoryStream {
    const char* next;
    const char* end;
} vCal_MemoryStream;

int32_t vCal_MemoryNextByte(void* streamptr, char* byte);

/* The memory source for input that arrives in runs (a file read piece by
   piece): when `memory.next` reaches `memory.end`, refill(context, &next,
   &end) is asked for the next run. It returns 0 with at least one byte in
   [*next, *end), or VCAL_ERR_END_OF_STREAM at the end of the input, or another code, which
   is passed up as an error; a run it returns empty or reversed counts as
   the end. After a non-zero code it may be asked again and must answer
   the same. memory may start empty (both null). Pass the address with
   vCal_ChunkNextByte; the reader copies from the runs in place as it does
   for vCal_MemoryStream. */
typedef int32_t (*vCal_RefillFunc)(void* context, const char** next, const char** end);

typedef struct vCal_ChunkStream {
    vCal_MemoryStream memory;
    vCal_RefillFunc refill;
    void* context;
} vCal_ChunkStream;

int32_t vCal_ChunkNextByte(void* streamptr, char* byte);

/* Encoding codes written by vCal_CheckEncoding. */
enum {
    VCAL_ENCODING_NONE = 0,
    VCAL_ENCODING_QUOTED_PRINTABLE = 1,
    VCAL_ENCODING_BASE64 = 2,
    VCAL_ENCODING_8BIT = 3
};

/* Sizes of the classic line buffer that vCal_FillLineBuffer fills: a
   buffer starts at 77 bytes and grows by 76; one filling pass stores at
   most 74 characters beyond the length it was entered with, plus a CR LF
   and the terminating 0 byte. */
enum {
    VCAL_LINE_BUFFER_START = 77,
    VCAL_LINE_BUFFER_STEP = 76,
    VCAL_LINE_FILL_PASS = 74,
    VCAL_LINE_FILL_SLACK = 3 /* CR, LF and the 0 byte beyond a pass */
};

/* Reads one logical line. *lookAhead holds the byte read beyond the
   previous line (0: none pending) and is updated; *lineCounter grows by
   one for every line feed byte read. Returns:
     0      *line holds a new malloc'd line ending in CR LF;
     VCAL_ERR_END_OF_STREAM  end of stream; *line holds the stream's last text when any was
            read (with or without its line end), else null;
     VCAL_ERR_NO_MEMORY  memory exhausted; *line holds what was assembled, or null;
     other  a code returned by NextByteGet; *line holds what was assembled.
   A 0x00 or 0xFF byte at a line start ends the stream; a 0x00 byte inside
   a line ends that line without a line end (the byte is dropped). */
int32_t vCal_GetALineFromStream(void* streamptr, vCal_NextByteGetFunc NextByteGet, char** line,
                                char* lookAhead, uint32_t* lineCounter);

/* One filling pass over buffer, which must hold at least
   *length + VCAL_LINE_FILL_PASS + VCAL_LINE_FILL_SLACK bytes (77 for the
   first pass). *current is the byte to start with and receives the byte
   that stopped the pass; *length is the text length in and out; *complete
   is set to 1 when the line (with its line end) is whole. Returns 0, VCAL_ERR_END_OF_STREAM
   (0xFF byte or end of the source) or a code of NextByteGet. The text is
   always 0-terminated. */
int32_t vCal_FillLineBuffer(void* streamptr, vCal_NextByteGetFunc NextByteGet, char* buffer,
                            char* current, uint32_t* lineCounter, uint16_t* length,
                            int32_t* complete);

/* Writes the encoding named by the first ENCODING= parameter of line into
   *code (VCAL_ENCODING_*; 0 when there is none or it is unknown). */
void vCal_CheckEncoding(uint16_t* code, const char* line);

/* Recognises the property of *line (vCal_GetToken on table). For a known
   property a new node owns the line (*line becomes null); for an unknown
   one *node is null and the line stays with the caller. 0 or VCAL_ERR_NO_MEMORY. */
int32_t vCal_GetPropertyFromLine(PropertyNode** node, char** line, const char* const* table);

/* 1 when line has the shape name (letters only, may be empty), optional
   ";" parameters, ":"; *position is then the index just after the colon.
   Else 0 with *position where the walk stopped. */
int32_t vCal_GetValuePosition(const char* line, int32_t* position);

#ifdef __cplusplus
}
#endif

#endif
