/*
 * ical_read_internal.h - the iCalendar reader's steps (libical inside).
 */
#ifndef VCAL_ICAL_READ_INTERNAL_H
#define VCAL_ICAL_READ_INTERNAL_H

#include <libical/ical.h>

#include <string>

#include "vcal/ical_internal.h"

namespace vcal_ical {

// Reads the iCalendar document text into vCalendar text and notes. 0, or
// VCAL_ERR_NO_BEGIN_VCALENDAR when no VCALENDAR could be read.
int32_t ReadICalendar(const std::string& text, Output* out);

// TZ and DAYLIGHT lines (each ended by CR LF) of zone over the years first
// to last: the standard offset, and one DAYLIGHT line per summer time.
std::string ZoneLines(icaltimezone* zone, int first, int last);

}  // namespace vcal_ical

#endif
