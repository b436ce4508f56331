/*
 * calendar_zone.h - the zone a calendar's own TZ and DAYLIGHT lines give
 * its times written without a zone.
 *
 * TZ is the standard offset; each DAYLIGHT:TRUE line names one summer
 * period (its start and end read as wall-clock times) and the offset in
 * force during it. Phones write one DAYLIGHT line per year, so every
 * usable line counts, not only the last. The viewer, the page and the
 * command-line tool read floating times through this one reading, so they
 * show the same instant. The periods are sorted once per calendar and
 * searched per item, so many periods and many items stay fast.
 */
#ifndef VCAL_CALENDAR_ZONE_H
#define VCAL_CALENDAR_ZONE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vcal/vcal_tree.h"

namespace vcal_zone {

// A calendar's TZ offset and its DAYLIGHT periods (wall-clock minutes of
// the engine's time base, sorted by start).
struct CalendarZone {
    struct Period {
        uint32_t start;
        uint32_t end;
        int32_t offset;
    };
    bool hasZone = false;        // the calendar has a usable TZ line
    int32_t standardOffset = 0;  // its value, local minus UTC in minutes
    std::vector<Period> periods;

    void Read(const VCalendarNode* calendar);
    // The offset in force at a wall-clock time; userOffset without a TZ.
    int32_t OffsetAt(uint32_t wall, int32_t userOffset) const;
};

// The value of a stored property line: what follows its first ':'
// (parameters before it), up to the line end; null without one.
const char* ValueOf(const char* line);
// The length of a value up to its line end.
size_t ValueLength(const char* value);
// The first property of a list with the id and a stored line, or null.
const PropertyNode* FindLine(const PropertyNode* first, uint16_t id);

// The "YYYYMMDDThhmmss" form at the start of a value (blanks before it
// passed over): where its "hhmmss" stands, and in *utc whether a "Z"
// follows; null for a value without the form.
const char* DateTimeForm(const char* value, bool* utc);

// Wall-clock minutes of a date-time value ("YYYYMMDDThhmmss", a "Z"
// ignored), read as if it were UTC; false when it cannot be read.
bool WallMinutes(const char* value, uint32_t* minutes);

// The wall-clock minutes of an item's start (else its due time) when it
// is written without a zone; false for none, a UTC time or one that
// cannot be read.
bool FloatingStartOf(const PropertyNode* first, uint32_t* wall);
// The same for the one line (null: false), for a caller that has already
// found it.
bool FloatingTimeOf(const PropertyNode* line, uint32_t* wall);

}  // namespace vcal_zone

#endif  // VCAL_CALENDAR_ZONE_H
