/*
 * reader_internal.h - the reader's incremental ENCODING scan, shared by
 * vCal_CheckEncoding and the soft-line-break test of the line reader.
 */
#ifndef VCAL_READER_INTERNAL_H
#define VCAL_READER_INTERNAL_H

#include <cstddef>
#include <cstdint>

namespace vcal_reader {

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

#endif
