// calendar_zone.cpp - a calendar's TZ and DAYLIGHT lines as the offset in
// force at a wall-clock time.
//
// Offsets are read leniently ("+01", "+0100", "+01:00", "-5"): the strict
// parser has already judged the lines, and what it kept is read as its
// writer meant it. A DAYLIGHT line whose fields cannot be read, or whose
// period ends before it starts, adds no period.
#include "vcal/calendar_zone.h"

#include <algorithm>

#include <strings.h>

#include "vcal/vcal_datetime.h"

namespace vcal_zone {
namespace {

constexpr int kMinutesPerHour = 60;
constexpr int kDateDigits = 8;
constexpr int kTimeDigits = 6;
// "YYYYMMDD" "T" "hhmmss": a date-time as the strict reader accepts it.
constexpr int kDateTimeLength = kDateDigits + 1 + kTimeDigits;
// TRUE, offset, start, end: the fields of a DAYLIGHT value read here.
constexpr int kDaylightFields = 4;
constexpr char kTrue[] = "TRUE";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// "[+|-]h[h][[:]mm]" in minutes: hours are one or two digits, minutes
// follow a ':' or stand as the third and fourth digit.
bool ReadOffset(const char* text, size_t length, int32_t* offset) {
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int hours = 0, hourDigits = 0;
    while (i < length && hourDigits < 2 && IsDigit(text[i])) {
        hours = hours * 10 + (text[i++] - '0');
        ++hourDigits;
    }
    if (hourDigits == 0) return false;
    if (i < length && text[i] == ':') ++i;
    int minutes = 0, minuteDigits = 0;
    while (i < length && minuteDigits < 2 && IsDigit(text[i])) {
        minutes = minutes * 10 + (text[i++] - '0');
        ++minuteDigits;
    }
    if (minuteDigits == 1 || minutes >= kMinutesPerHour) return false;
    int32_t value = hours * kMinutesPerHour + minutes;
    *offset = negative ? -value : value;
    return true;
}

// A field of a ";"-separated value, as a span.
struct Field {
    const char* text;
    size_t length;
};

// Whether a value is "YYYYMMDDThhmmss" without a "Z" after it.
bool IsFloatingDateTime(const char* value) {
    bool utc = false;
    return DateTimeForm(value, &utc) != nullptr && !utc;
}

}  // namespace

const char* ValueOf(const char* line) {
    if (!line) return nullptr;
    for (const char* p = line; !IsLineEnd(*p); ++p)
        if (*p == ':') return p + 1;
    return nullptr;
}

size_t ValueLength(const char* value) {
    size_t n = 0;
    while (!IsLineEnd(value[n])) ++n;
    return n;
}

const PropertyNode* FindLine(const PropertyNode* first, uint16_t id) {
    for (const PropertyNode* p = first; p; p = p->next)
        if (p->id == id && p->line) return p;
    return nullptr;
}

bool WallMinutes(const char* value, uint32_t* minutes) {
    int16_t zero = 0;
    return value && vCal_ConvertDateStrToMinute(value, minutes, nullptr, &zero) == 0;
}

const char* DateTimeForm(const char* value, bool* utc) {
    if (!value) return nullptr;
    while (*value == ' ') ++value;
    for (int i = 0; i < kDateDigits; ++i)
        if (!IsDigit(value[i])) return nullptr;
    if (value[kDateDigits] != 'T' && value[kDateDigits] != 't') return nullptr;
    const char* time = value + kDateDigits + 1;
    for (int i = 0; i < kTimeDigits; ++i)
        if (!IsDigit(time[i])) return nullptr;
    *utc = value[kDateTimeLength] == 'Z' || value[kDateTimeLength] == 'z';
    return time;
}

bool FloatingStartOf(const PropertyNode* first, uint32_t* wall) {
    const PropertyNode* start = FindLine(first, VCAL_PROP_DTSTART);
    if (!start) start = FindLine(first, VCAL_PROP_DUE);
    return FloatingTimeOf(start, wall);
}

bool FloatingTimeOf(const PropertyNode* line, uint32_t* wall) {
    const char* value = line && line->line ? ValueOf(line->line) : nullptr;
    return value && IsFloatingDateTime(value) && WallMinutes(value, wall);
}

void CalendarZone::Read(const VCalendarNode* calendar) {
    hasZone = false;
    standardOffset = 0;
    periods.clear();
    if (!calendar) return;
    for (const PropertyNode* p = calendar->properties; p; p = p->next) {
        const char* value = ValueOf(p->line);
        if (!value) continue;
        if (p->id == VCAL_PROP_TZ) {
            int32_t offset = 0;
            if (ReadOffset(value, ValueLength(value), &offset)) {
                standardOffset = offset;
                hasZone = true;
            }
            continue;
        }
        if (p->id != VCAL_PROP_DAYLIGHT) continue;
        Field fields[kDaylightFields];
        const char* at = value;
        int count = 0;
        while (count < kDaylightFields) {
            const char* end = at;
            while (!IsLineEnd(*end) && *end != ';') ++end;
            fields[count++] = Field{at, static_cast<size_t>(end - at)};
            if (*end != ';') break;
            at = end + 1;
        }
        if (count < kDaylightFields || fields[0].length != sizeof kTrue - 1 ||
            strncasecmp(fields[0].text, kTrue, sizeof kTrue - 1) != 0)
            continue;
        Period period{};
        if (!ReadOffset(fields[1].text, fields[1].length, &period.offset) ||
            !WallMinutes(fields[2].text, &period.start) ||
            !WallMinutes(fields[3].text, &period.end) || period.end <= period.start)
            continue;
        periods.push_back(period);
    }
    std::sort(periods.begin(), periods.end(),
              [](const Period& a, const Period& b) { return a.start < b.start; });
}

int32_t CalendarZone::OffsetAt(uint32_t wall, int32_t userOffset) const {
    if (!hasZone) return userOffset;
    // The last period that starts at or before the time.
    auto after = std::upper_bound(periods.begin(), periods.end(), wall,
                                  [](uint32_t t, const Period& p) { return t < p.start; });
    if (after != periods.begin() && wall < std::prev(after)->end) return std::prev(after)->offset;
    return standardOffset;
}

}  // namespace vcal_zone
