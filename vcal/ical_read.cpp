// iCalendar 2.0 to vCalendar 1.0, read through libical.
//
// libical parses the document; this file maps what vCalendar 1.0 can hold
// and gives a note for everything it cannot. Times: each calendar takes
// the zone its items use most as its own TZ and DAYLIGHT lines (one
// DAYLIGHT line per summer time in the years the items span), so times in
// that zone are written as the local times they are and recurrences keep
// their local dates; times in any other zone are written in UTC. A
// whole-day item keeps its dates as midnight to midnight with the mark the
// repair pass gives such items.
#include <libical/ical.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/ical_read_internal.h"
#include "vcal/vcal_repair.h"

using vcal_fail::Fail;

namespace vcal_ical {
namespace {

constexpr int kFirstZoneYear = 1970;
constexpr int kLastZoneYear = 2037;
constexpr int kSecondsPerDay = 86400;

std::string ZoneNames(icaltimezone* zone, int index) {
    const char* names = icaltimezone_get_tznames(zone);
    if (names == nullptr) return "";
    std::string text = names;
    const size_t slash = text.find('/');
    std::string name = slash == std::string::npos
                           ? (index == 0 ? text : "")
                           : (index == 0 ? text.substr(0, slash) : text.substr(slash + 1));
    std::string clean;
    for (char c : name)
        if (c > ' ' && c < 0x7f && c != ';') clean += c;
    return clean;
}

int OffsetAtUtc(icaltimezone* zone, int64_t seconds, int* daylight) {
    icaltimetype tt = icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0,
                                                    icaltimezone_get_utc_timezone());
    *daylight = 0;
    return icaltimezone_get_utc_offset_of_utc_time(zone, &tt, daylight);
}

// The first second at which the offset differs from the one at from
// (from < to, and the offsets at from and to differ).
int64_t Change(icaltimezone* zone, int64_t from, int64_t to) {
    int daylight = 0;
    const int before = OffsetAtUtc(zone, from, &daylight);
    while (to - from > 1) {
        const int64_t middle = from + (to - from) / 2;
        if (OffsetAtUtc(zone, middle, &daylight) == before)
            from = middle;
        else
            to = middle;
    }
    return to;
}

std::string OffsetText(int seconds) {
    const int minutes = seconds / 60;
    std::string text = FormatOffset(minutes);
    return text.substr(0, 3) + ":" + text.substr(3);
}

}  // namespace

// TZ and DAYLIGHT lines of zone over the years first to last.
std::string ZoneLines(icaltimezone* zone, int first, int last) {
    first = std::max(first, kFirstZoneYear);
    last = std::min(last, kLastZoneYear);
    if (first > last) first = last = std::max(kFirstZoneYear, std::min(first, kLastZoneYear));
    const int64_t begin = DaysFromCivil(first, 1, 1) * kSecondsPerDay;
    const int64_t end = DaysFromCivil(last + 1, 1, 1) * kSecondsPerDay;
    struct Span {
        int64_t start, stop;
        int offset;
    };
    std::vector<Span> summers;
    int standard = 0;
    bool standardSeen = false;
    int daylight = 0;
    int offset = OffsetAtUtc(zone, begin, &daylight);
    int64_t spanStart = begin;
    bool inSummer = daylight != 0;
    if (!inSummer) standard = offset, standardSeen = true;
    for (int64_t day = begin + kSecondsPerDay; day <= end; day += kSecondsPerDay) {
        int nowDaylight = 0;
        const int now = OffsetAtUtc(zone, day, &nowDaylight);
        if (now == offset && (nowDaylight != 0) == inSummer) continue;
        const int64_t at = now == offset ? day : Change(zone, day - kSecondsPerDay, day);
        if (inSummer) summers.push_back({spanStart, at, offset});
        inSummer = nowDaylight != 0;
        offset = now;
        spanStart = at;
        if (!inSummer) standard = now, standardSeen = true;
    }
    if (inSummer) summers.push_back({spanStart, end, offset});
    if (!standardSeen) standard = offset;
    std::string lines = "TZ:" + OffsetText(standard) + kCrLf;
    if (summers.empty()) return lines + "DAYLIGHT:FALSE" + kCrLf;
    const std::string standardName = ZoneNames(zone, 0);
    const std::string summerName = ZoneNames(zone, 1);
    for (const Span& s : summers) {
        // Start in local standard time, end in local summer time.
        const DateTime start = FromSeconds(s.start + standard, false);
        const DateTime stop = FromSeconds(s.stop + s.offset, false);
        lines += "DAYLIGHT:TRUE;" + OffsetText(s.offset) + ";" + FormatDateTime(start) + ";" +
                 FormatDateTime(stop) + ";" + standardName + ";" + summerName + kCrLf;
    }
    return lines;
}

}  // namespace vcal_ical

using namespace vcal_ical;

extern "C" int32_t vCal_FromICalendar(const char* data, size_t size, vCal_IcalResult* result) {
    if (result == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_FromICalendar (result)");
    ClearResult(result);
    if (data == nullptr && size != 0) return Fail(VCAL_ERR_NULL_ARG, "vCal_FromICalendar (data)");
    // libical hands out many of its texts in a ring of temporary buffers
    // of the calling thread, which lives until it is freed: the mapping has
    // copied what it needs, so the ring goes with the call instead of
    // staying behind in a host that loaded us.
    struct RingRelease {
        ~RingRelease() { icalmemory_free_ring(); }
    } ring;
    try {
        Output out;
        const int32_t code = ReadICalendar(std::string(data != nullptr ? data : "", size), &out);
        if (HandOut(out, result) != 0)
            return Fail(VCAL_ERR_NO_MEMORY, "vCal_FromICalendar (malloc)");
        if (code != 0) return Fail(code, "vCal_FromICalendar (no VCALENDAR)");
    } catch (const std::bad_alloc&) {
        vCal_FreeIcalResult(result);
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_FromICalendar (memory)");
    }
    return 0;
}
