// driver_zone.cpp - what the load driver reads from an item's own lines
// before it converts the item: the offset its times written without a
// zone are read in, whether it is an all-day item, and its CATEGORIES
// words.
//
// A time without "Z" is wall-clock time. When its calendar says where (a
// TZ line, and DAYLIGHT lines for the summer periods), it is read in that
// zone (vcal/calendar_zone.h): the offset of the DAYLIGHT period its start
// falls in, else TZ. Without a TZ it is the user's own wall-clock time,
// read with the offset the user's zone has at that date, so it is shown
// again as written.
#include "plugin/driver_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <strings.h>

#include "kvlib/alloc.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_repair.h"
#include "viewer/viewer.h"

namespace {

using vcal_zone::FindLine;
using vcal_zone::ValueLength;
using vcal_zone::ValueOf;
using vcal_zone::WallMinutes;

constexpr int kMinutesPerHour = 60;
constexpr const char kMidnight[] = "000000";
constexpr const char kLastMinute[] = "2359";
// Marks an item whose dates the repair read without a time: the name of
// VCAL_REPAIR_ALLDAY_LINE.
constexpr const char kAllDayMarker[] = "X-VCAL-ALLDAY";
constexpr const char kCategorySeparator[] = ", ";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A date-time value as written: digits in place, and whether it is UTC.
struct Written {
    bool valid = false;
    bool utc = false;
    bool midnight = false;
    bool lastMinute = false;  // 23:59, the end of a day as some suites write it
};

Written ReadWritten(const char* value) {
    Written w;
    const char* time = vcal_zone::DateTimeForm(value, &w.utc);
    if (!time) return w;
    w.valid = true;
    w.midnight = std::memcmp(time, kMidnight, sizeof kMidnight - 1) == 0;
    w.lastMinute = std::memcmp(time, kLastMinute, sizeof kLastMinute - 1) == 0;
    return w;
}

bool HasMarker(const PropertyNode* first) {
    const size_t length = sizeof kAllDayMarker - 1;
    for (const PropertyNode* p = first; p; p = p->next)
        if (p->id == VCAL_PROP_X && p->line && strncasecmp(p->line, kAllDayMarker, length) == 0 &&
            (p->line[length] == ':' || p->line[length] == ';'))
            return true;
    return false;
}

}  // namespace

int32_t FloatingOffsetOf(const CalendarZone& zone, const PropertyNode* first) {
    const PropertyNode* start = FindLine(first, VCAL_PROP_DTSTART);
    if (!start) start = FindLine(first, VCAL_PROP_DUE);
    uint32_t wall = 0;
    const char* value = start ? ValueOf(start->line) : nullptr;
    bool known = value && ReadWritten(value).valid && WallMinutes(value, &wall);
    const time_t now = time(nullptr);
    if (!known) return zone.hasZone ? zone.standardOffset : UtcOffsetInMinutesAt(now);
    if (zone.hasZone) return zone.OffsetAt(wall, 0);
    // The user's zone: the offset at the wall-clock time read as UTC is
    // off by at most that offset; asking again at the corrected instant
    // lands on the right side of a change except within its own hour.
    long long seconds = static_cast<long long>(wall) * kMinutesPerHour + VCAL_UNIX_SECONDS_AT_1991;
    int32_t guess = UtcOffsetInMinutesAt(static_cast<time_t>(seconds));
    return UtcOffsetInMinutesAt(static_cast<time_t>(seconds - guess * kMinutesPerHour));
}

bool IsAllDayItem(const PropertyNode* first) {
    if (HasMarker(first)) return true;
    const PropertyNode* start = FindLine(first, VCAL_PROP_DTSTART);
    const PropertyNode* end = FindLine(first, VCAL_PROP_DTEND);
    if (!end) end = FindLine(first, VCAL_PROP_DUE);
    if (!start || !end) return false;
    Written s = ReadWritten(ValueOf(start->line));
    Written e = ReadWritten(ValueOf(end->line));
    if (!s.valid || !e.valid || s.utc || e.utc || !s.midnight || !(e.midnight || e.lastMinute))
        return false;
    uint32_t from = 0, to = 0;
    return WallMinutes(ValueOf(start->line), &from) && WallMinutes(ValueOf(end->line), &to) &&
           to > from;
}

// The value of a line that holds category words: CATEGORIES, or the line
// the repair keeps words outside the category table in; null otherwise.
const char* CategoryWords(const PropertyNode* p) {
    if (p->id == VCAL_PROP_CATEGORIES) return ValueOf(p->line);
    const size_t length = sizeof VCAL_REPAIR_CATEGORIES - 1;
    if (p->id == VCAL_PROP_X && p->line &&
        strncasecmp(p->line, VCAL_REPAIR_CATEGORIES, length) == 0 &&
        (p->line[length] == ':' || p->line[length] == ';'))
        return ValueOf(p->line);
    return nullptr;
}

char* CategoriesTextOf(const PropertyNode* first) {
    size_t total = 0;
    for (const PropertyNode* p = first; p; p = p->next)
        if (CategoryWords(p))
            total += 2 * ValueLength(CategoryWords(p)) + sizeof kCategorySeparator;
    if (total == 0) return nullptr;
    char* text = static_cast<char*>(kv_alloc::Malloc(total + 1));
    if (!text) return nullptr;
    size_t at = 0;
    for (const PropertyNode* p = first; p; p = p->next) {
        const char* value = CategoryWords(p);
        if (!value) continue;
        size_t length = ValueLength(value);
        if (length == 0) continue;
        if (at) {
            memcpy(text + at, kCategorySeparator, sizeof kCategorySeparator - 1);
            at += sizeof kCategorySeparator - 1;
        }
        // The words are separated by ";" in the file; a reader wants ", ".
        for (size_t i = 0; i < length; ++i) {
            if (value[i] == ';') {
                memcpy(text + at, kCategorySeparator, sizeof kCategorySeparator - 1);
                at += sizeof kCategorySeparator - 1;
            } else {
                text[at++] = value[i];
            }
        }
    }
    text[at] = '\0';
    if (at == 0) {
        kv_alloc::Free(text);
        return nullptr;
    }
    return text;
}

int32_t WrittenPriorityOf(const PropertyNode* first) {
    const PropertyNode* line = FindLine(first, VCAL_PROP_PRIORITY);
    const char* value = line ? ValueOf(line->line) : nullptr;
    if (!value) return -1;
    while (*value == ' ') ++value;
    if (!IsDigit(*value)) return -1;
    int32_t number = 0;
    for (; IsDigit(*value); ++value) {
        number = number * 10 + (*value - '0');
        if (number > VCAL_RECORD_PRIORITY_MAX - 1) return VCAL_RECORD_PRIORITY_MAX - 1;
    }
    return number;
}
