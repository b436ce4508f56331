/*
 * vcal_ical.h - vCalendar 1.0 to iCalendar 2.0 (RFC 5545) and back.
 *
 * The writer (vCalendar to iCalendar) is the engine's own code: it reads
 * the input through the repair pass and the parser, and writes every event
 * and to-do of every calendar into one VCALENDAR. The reader (iCalendar to
 * vCalendar) reads through libical and writes what vCalendar 1.0 can hold;
 * every value it cannot hold is named in a note. Both directions hand back
 * UTF-8 text with CR LF line ends and the notes of what changed or could
 * not be carried over; docs/icalendar.md lists every mapping.
 *
 * Every function that fails reports through WriteErrLog (log id 2) and
 * returns the code; 0 is success.
 */
#ifndef VCAL_VCAL_ICAL_H
#define VCAL_VCAL_ICAL_H

#include <stddef.h>
#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One note of a conversion: what could not be carried over as it stood. */
typedef struct vCal_IcalNote {
    uint32_t line; /* line of the input it concerns (1-based; 0: no one line) */
    char* text;    /* owned: one line of UTF-8 */
} vCal_IcalNote;

typedef struct vCal_IcalResult {
    char* text; /* owned: the converted document, a 0 byte after the last byte */
    size_t length;
    vCal_IcalNote* notes; /* owned, noteCount entries */
    size_t noteCount;
    uint64_t items; /* events and to-dos written */
} vCal_IcalResult;

/* Options of a conversion (a null options pointer means all zero). */
typedef struct vCal_IcalOptions {
    /* DTSTAMP of items that carry neither LAST-MODIFIED nor DCREATED, in
       seconds since 1970-01-01 00:00 UTC; 0 takes the time of the call. */
    int64_t stamp;
    /* Nonzero: the vCalendar input is parsed as it stands, without the
       repair pass. */
    int32_t noRepair;
} vCal_IcalOptions;

/* Input kinds of vCal_DetectCalendar. */
enum {
    VCAL_KIND_VCALENDAR = 1, /* anything but an iCalendar document */
    VCAL_KIND_ICALENDAR = 2  /* BEGIN:VCALENDAR whose first VERSION line says 2.0 */
};

/* What the input is, from its content alone (never from a file name):
   VCAL_KIND_ICALENDAR when the first calendar's first VERSION line (before
   any BEGIN:VEVENT, BEGIN:VTODO or END:VCALENDAR) carries 2.0, else
   VCAL_KIND_VCALENDAR. A byte-order mark and UTF-16 input are recognised. */
int32_t vCal_DetectCalendar(const char* data, size_t size);

/* vCalendar 1.0 text to iCalendar 2.0. *result is overwritten and owns the
   output afterwards, also after a failure (then empty). Codes: 0 (also
   when items were dropped by the parser: each has a note); VCAL_ERR_NULL_ARG null
   argument; VCAL_ERR_NO_MEMORY memory exhausted; a parser code when no calendar could
   be read (VCAL_ERR_NO_BEGIN_VCALENDAR, VCAL_ERR_NO_KEPT_CALENDAR, VCAL_ERR_BAD_VERSION, ...). */
int32_t vCal_ToICalendar(const char* data, size_t size, const vCal_IcalOptions* options,
                         vCal_IcalResult* result);

/* The same for a parse tree already read; tree is only read. */
int32_t vCal_TreeToICalendar(const PTree* tree, const vCal_IcalOptions* options,
                             vCal_IcalResult* result);

/* iCalendar 2.0 text to vCalendar 1.0: one VCALENDAR per iCalendar VCALENDAR,
   its events and to-dos with what vCalendar 1.0 holds, and a note for every
   component, property, parameter or value left out or changed. Codes: 0;
   VCAL_ERR_NULL_ARG null argument; VCAL_ERR_NO_MEMORY memory exhausted;
   VCAL_ERR_NO_BEGIN_VCALENDAR no VCALENDAR could be read. */
int32_t vCal_FromICalendar(const char* data, size_t size, vCal_IcalResult* result);

/* Frees everything result owns and empties it; a null result is ignored. */
void vCal_FreeIcalResult(vCal_IcalResult* result);

#ifdef __cplusplus
}
#endif

#endif
