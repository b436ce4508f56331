/*
 * vcal_repair.h - the repair pass: turns the vCalendar text that phones,
 * sync suites and PIM exports really write into a stream the strict
 * parser (vcal_parser.h) reads without an error, and says what it changed.
 *
 * The pass reads the input with the engine's content-line reader and
 * writes vCalendar 1.0 text with CR LF line ends. Repairs keep the data:
 * a date-only DTSTART becomes an all-day item (see VCAL_REPAIR_ALLDAY_LINE),
 * an unknown category keeps its word, a value the strict checks cannot
 * take is kept under an "X-VCAL-" name. Only what cannot be read at all is
 * dropped, and every change and every drop gets a note with the input line
 * it concerns. Input that the strict parser reads with code 0 passes
 * through byte for byte (unchanged = 1). Input in UTF-16 or with a
 * byte-order mark is turned into UTF-8 first (one note).
 *
 * Time and memory grow linearly with the input. Results are allocated
 * with malloc; vCal_FreeRepairResult releases them.
 */
#ifndef VCAL_VCAL_REPAIR_H
#define VCAL_VCAL_REPAIR_H

#include <stddef.h>
#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a note says was done (vCal_RepairNote.action). */
enum {
    VCAL_REPAIR_CHANGED = 1,      /* a line was rewritten, added or moved */
    VCAL_REPAIR_DROPPED_LINE = 2, /* a line that could not be read was left out */
    VCAL_REPAIR_DROPPED_ITEM = 3  /* a whole event or to-do was left out */
};

/* The line a repaired event or to-do gets when its times were dates
   without a time of day: DTSTART is the first day at 00:00 and DTEND the
   day after the last one at 00:00, both local (no "Z"). */
#define VCAL_REPAIR_ALLDAY_LINE "X-VCAL-ALLDAY:TRUE"
/* Prefix of the names under which values are kept that the strict checks
   refuse and no repair can make valid ("X-VCAL-RRULE:..."), and the name
   of the line that keeps category words outside the category table. */
#define VCAL_REPAIR_KEPT_PREFIX "X-VCAL-"
#define VCAL_REPAIR_CATEGORIES  "X-VCAL-CATEGORIES"

typedef struct vCal_RepairNote {
    uint32_t line;  /* line number in the input (1-based; 0: the whole input) */
    int32_t action; /* VCAL_REPAIR_* */
    char* text;     /* owned: what was done and why, one line of UTF-8 */
} vCal_RepairNote;

typedef struct vCal_RepairResult {
    char* text; /* owned: the repaired stream, a 0 byte after the last byte */
    size_t length;
    vCal_RepairNote* notes; /* owned, noteCount entries, in input order */
    size_t noteCount;
    uint64_t itemsDropped; /* whole events and to-dos that could not be kept */
    int32_t unchanged;     /* 1: text is the input byte for byte */
} vCal_RepairResult;

/* Repairs the stream pulled through NextByteGet(streamptr, ...) until it
   reports VCAL_ERR_END_OF_STREAM (end of stream). *result is overwritten (it need not be
   initialised) and owns the output afterwards, also after a failure
   (then empty). Codes: 0; VCAL_ERR_NULL_ARG null argument; VCAL_ERR_NO_MEMORY memory exhausted;
   any other code of NextByteGet. */
int32_t vCal_RepairStream(void* streamptr, vCal_NextByteGetFunc NextByteGet,
                          vCal_RepairResult* result);

/* The same for size bytes at data (data may be null when size is 0). */
int32_t vCal_RepairMemory(const char* data, size_t size, vCal_RepairResult* result);

/* Frees everything result owns and empties it; a null result is ignored. */
void vCal_FreeRepairResult(vCal_RepairResult* result);

#ifdef __cplusplus
}
#endif

#endif
