/*
 * ical_write_internal.h - the vCalendar 1.0 to iCalendar 2.0 writer's
 * shared state: a calendar's zone, one item's lines, and the steps that
 * write times, rules and the other properties.
 *
 * This writer has no dependency beyond the engine itself, so every build
 * of the engine (the WebAssembly one as well) can carry it.
 */
#ifndef VCAL_ICAL_WRITE_INTERNAL_H
#define VCAL_ICAL_WRITE_INTERNAL_H

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "vcal/ical_internal.h"
#include "vcal/vcal_tree.h"

namespace vcal_ical {

constexpr int kSecondsPerMinute = 60;

// One DAYLIGHT:TRUE line: summer time from start (local standard time) to
// end (local summer time) at offset.
struct SummerTime {
    DateTime start;
    DateTime end;
    int offset = 0;
    std::string standardName;
    std::string summerName;
};

// The zone that a calendar's TZ and DAYLIGHT lines describe. Floating
// times of a calendar without a usable TZ stay floating.
struct Zone {
    bool known = false;
    int standard = 0;  // minutes east of UTC
    std::vector<SummerTime> summers;
    std::string tzid;  // set when the zone is written

    // Offset in minutes of a local wall-clock time.
    int OffsetAt(const DateTime& local) const;
    // A text that two zones share exactly when they are the same.
    std::string Definition() const;
};

// The writer's state across one document.
struct WriteState {
    Output* out = nullptr;
    int64_t stamp = 0;                           // seconds since 1970, UTC
    std::map<std::string, std::string> zoneIds;  // definition -> TZID
    std::set<std::string> tzidsUsed;
    std::string zones;  // the VTIMEZONE blocks
    // The UIDs handed out that have the form of a derived one (only those
    // can meet a derived UID, which then gets a number).
    std::unordered_set<std::string> uids;
    uint64_t itemNumber = 0;        // 1-based number of the current item
    bool organizerWritten = false;  // the current item has its ORGANIZER
};

// One item's lines as the writer needs them.
struct Item {
    bool todo = false;
    const PropertyNode* properties = nullptr;
    const Zone* zone = nullptr;
    uint64_t number = 0;  // 1-based number among the document's items, for notes
    std::string summary;  // decoded SUMMARY ("" without one)

    bool allDay = false;
    bool hasStart = false;
    DateTime start;  // as written; moved to the rule's first date when the rule lacks it
    const char* startLine = nullptr;

    // Recurrence (PrepareRecurrence).
    const char* ruleLine = nullptr;    // the RRULE line the engine expands (null without one)
    const char* exruleLine = nullptr;  // the EXRULE line
    bool keptRule = false;             // an RRULE line of its own was seen
    bool ruled = false;                // ruleDays holds the rule's dates
    bool unexpanded = false;           // the rule could not be expanded
    std::vector<int64_t> ruleDays;     // the expansion's dates, days since 1970, sorted, once each
    DateTime ruleStart;                // the start the expansion is anchored at
    int64_t shiftDays = 0;             // days the start was moved by
};

// Reads the zone of a calendar's own properties; each unusable TZ or
// DAYLIGHT value gets a note.
Zone ReadZone(const PropertyNode* first, WriteState* state);

// Gives the zone its TZID, writing its VTIMEZONE on first use.
void RegisterZone(Zone* zone, WriteState* state);

// A date-time property line "NAME[;TZID=..|;VALUE=DATE]:value" for value
// read in the item's zone. allDay writes the date alone.
std::string TimeLine(const char* name, const DateTime& value, const Item& item, bool allDay);

// Seconds since 1970 UTC of a value in the item's zone (floating times of
// a calendar without zone count as UTC).
int64_t UtcSeconds(const DateTime& value, const Zone* zone);

// "P1DT2H30M" and the like, with a "-" for a negative length.
std::string FormatDuration(int64_t seconds);

// Whether line is the X-VCAL- line under which the repair pass kept a
// rule the strict parser refused (name: "X-VCAL-RRULE" or "X-VCAL-EXRULE").
bool IsKeptRule(const char* line, const char* name);

// Finds and expands the item's rules; moves the start to the rule's first
// date when the rule does not give the start's own date.
void PrepareRecurrence(Item* item, WriteState* state);

// RRULE (with EXRULE, RDATE and EXDATE) of the item, appended to *lines.
void WriteRecurrence(const Item& item, WriteState* state, std::string* lines);

// The alarm lines (AALARM, DALARM, PALARM, MALARM) as VALARM blocks.
void WriteAlarm(const Item& item, const LineParts& parts, const char* raw, WriteState* state,
                std::string* lines);

// ATTENDEE (or ORGANIZER for ROLE=ORGANIZER).
void WriteAttendee(const Item& item, const LineParts& parts, const char* raw, WriteState* state,
                   std::string* lines);

// Appends a note about the item.
void ItemNote(const Item& item, WriteState* state, const std::string& text);

}  // namespace vcal_ical

#endif
