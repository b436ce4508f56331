// Times of the iCalendar writer: a calendar's TZ and DAYLIGHT lines become
// one VTIMEZONE, and every date-time value is written in its item's zone.
//
// A vCalendar time without "Z" is local time of the calendar's TZ, moved
// by one DAYLIGHT line's offset between that line's start and end. The
// VTIMEZONE says exactly that: a standard time from 1970 on at the TZ
// offset, and for each DAYLIGHT line a summer time that begins at its
// start and a standard time that comes back at its end. A calendar
// without a usable TZ leaves its local times floating, which is what
// iCalendar calls a time without a zone.
#include <cstdio>

#include "vcal/chars.h"
#include "vcal/ical_write_internal.h"

namespace vcal_ical {
namespace {

using vcal_chars::Trim;

// Flag, offset, start and end are required, and the two names may be missing, which is why
// ReadZone accepts kDayLightFields - 2 fields.
constexpr int kDayLightFields = 6;  // TRUE;offset;start;end;standard name;summer name
enum DayLightField { kFlag, kOffset, kStart, kEnd, kStandardName, kSummerName };
constexpr const char kZoneBase[] = "19700101T000000";

// Splits at each ";" and keeps empty fields, so a later field holds its index: "TRUE;;x" gives
// three fields, the middle one empty.
std::vector<std::string> Fields(std::string_view value) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : value) {
        if (c == ';') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no ";" after it. Pushing it here also gives an empty value one field,
    // which lets ReadZone read fields[kFlag] without a size check.
    fields.push_back(field);
    return fields;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A zone name as TZNAME text: printable ASCII only.
std::string ZoneName(const std::string& text) {
    std::string name;
    // Spaces inside the name go too, and bytes above ASCII fail one of the two range tests whether
    // char is signed or not. The result can be empty, in which case AppendOnset writes no TZNAME.
    for (char c : Trim(text))
        if (c > ' ' && c < 0x7f && c != ';' && c != ',' && c != '\\' && c != '"') name += c;
    return name;
}

void AppendLine(std::string* out, const std::string& line) { AppendFolded(out, line); }

// The onset time is wall-clock time under the offset in force before the change, so local has to
// be expressed in from. Both offsets are in minutes.
void AppendOnset(std::string* out, const char* kind, const DateTime& local, int from, int to,
                 const std::string& name) {
    AppendLine(out, std::string("BEGIN:") + kind);
    AppendLine(out, "DTSTART:" + FormatDateTime(local));
    AppendLine(out, "TZOFFSETFROM:" + FormatOffset(from));
    AppendLine(out, "TZOFFSETTO:" + FormatOffset(to));
    if (!name.empty()) AppendLine(out, "TZNAME:" + name);
    AppendLine(out, std::string("END:") + kind);
}

// The value after the line's ":".
std::string_view ValueOf(const char* line, LineParts* parts) {
    // A line that cannot be split gives an empty value. Use the returned view before parts is
    // filled again; ReadZone copies it at once.
    if (!SplitContentLine(line, parts)) return {};
    return parts->value;
}

}  // namespace

// Compares wall-clock times: a period includes its start and excludes its end, and the first
// matching period wins. With an end of 03:00 summer time and a shift of 60 minutes, 02:30 on that
// day occurs twice and is taken as summer time, while 03:00 is standard.
int Zone::OffsetAt(const DateTime& local) const {
    const int64_t at = SecondsOf(local);
    for (const SummerTime& summer : summers)
        if (at >= SecondsOf(summer.start) && at < SecondsOf(summer.end)) return summer.offset;
    return standard;
}

// Serves as the key of state->zoneIds. Everything that shapes the VTIMEZONE has to be in it, names
// included, or two different zones would share one TZID.
std::string Zone::Definition() const {
    std::string text = std::to_string(standard);
    for (const SummerTime& s : summers)
        text += ";" + FormatDateTime(s.start) + "/" + FormatDateTime(s.end) + "/" +
                std::to_string(s.offset) + "/" + s.standardName + "/" + s.summerName;
    return text;
}

// Works in two passes, since a TZ line may follow the DAYLIGHT lines and the bounds can only be
// converted and checked once the standard offset is final.
Zone ReadZone(const PropertyNode* first, WriteState* state) {
    Zone zone;
    std::vector<SummerTime> summers;
    LineParts parts;
    for (const PropertyNode* node = first; node != nullptr; node = node->next) {
        if (node->line == nullptr) continue;
        if (node->id == VCAL_PROP_TZ) {
            const std::string value(ValueOf(node->line, &parts));
            int offset = 0;
            if (ParseOffset(value, &offset)) {
                zone.known = true;
                zone.standard = offset;
            } else {
                state->out->AddNote(0, "TZ:" + value +
                                           " is not a UTC offset; the calendar's local times "
                                           "are written as floating times");
                // The last TZ line decides: an unreadable one also cancels a good one before it.
                zone.known = false;
            }
            continue;
        }
        if (node->id != VCAL_PROP_DAYLIGHT) continue;
        const std::vector<std::string> fields = Fields(ValueOf(node->line, &parts));
        if (Upper(Trim(fields[kFlag])) != "TRUE") continue;
        SummerTime summer;
        // The size test comes first because the && chain then indexes up to kEnd.
        bool ok = fields.size() >= kDayLightFields - 2 &&
                  ParseOffset(fields[kOffset], &summer.offset) &&
                  ParseDateTime(fields[kStart], &summer.start) &&
                  ParseDateTime(fields[kEnd], &summer.end);
        if (ok && fields.size() > kStandardName)
            summer.standardName = ZoneName(fields[kStandardName]);
        if (ok && fields.size() > kSummerName) summer.summerName = ZoneName(fields[kSummerName]);
        if (!ok) {
            state->out->AddNote(0, "DAYLIGHT:" + std::string(parts.value) +
                                       " cannot be read and is left out");
            continue;
        }
        summers.push_back(summer);
    }
    if (!zone.known) {
        if (!summers.empty())
            state->out->AddNote(0, "DAYLIGHT without a usable TZ is left out; local times are "
                                   "written as floating times");
        return zone;
    }
    // With TZ at 60 and a summer offset of 120 minutes, a start of 01:00Z becomes 02:00 standard
    // time and an end of 01:00Z becomes 03:00 summer time.
    for (SummerTime& summer : summers) {
        // Start and end are local (standard and summer time) unless "Z".
        if (summer.start.utc)
            summer.start =
                FromSeconds(SecondsOf(summer.start) + zone.standard * kSecondsPerMinute, false);
        if (summer.end.utc)
            summer.end =
                FromSeconds(SecondsOf(summer.end) + summer.offset * kSecondsPerMinute, false);
        summer.start.dateOnly = summer.end.dateOnly = false;
        // The end as standard time, so that the interval can be compared.
        const int64_t endStandard =
            SecondsOf(summer.end) - (summer.offset - zone.standard) * kSecondsPerMinute;
        // A start of 02:00 and an end of 02:30 look like half an hour, but with a 60 minute shift
        // the end is 01:30 standard time, so the period is dropped. One of zero length is dropped
        // as well.
        if (endStandard <= SecondsOf(summer.start)) {
            state->out->AddNote(0, "DAYLIGHT period from " + FormatDateTime(summer.start) + " to " +
                                       FormatDateTime(summer.end) +
                                       " ends before it begins and is left out");
            continue;
        }
        zone.summers.push_back(summer);
    }
    return zone;
}

// Sets the tzid that TimeLine writes, so it has to run before any value of the zone is written.
// The VTIMEZONE is appended to state->zones only the first time a definition is seen.
void RegisterZone(Zone* zone, WriteState* state) {
    if (!zone->known) return;
    const std::string definition = zone->Definition();
    auto found = state->zoneIds.find(definition);
    if (found != state->zoneIds.end()) {
        zone->tzid = found->second;
        return;
    }
    std::string base = "UTC" + FormatOffset(zone->standard);
    if (!zone->summers.empty()) {
        const SummerTime& s = zone->summers.front();
        if (!s.standardName.empty() && !s.summerName.empty())
            base = s.standardName + "/" + s.summerName + " " + base;
        else
            base += " with summer time";
    }
    std::string tzid = base;
    // The base name reflects only the standard offset and the first period, so zones that differ
    // elsewhere can collide. The second gets " (2)", the third " (3)".
    for (int n = 2; state->tzidsUsed.count(tzid) != 0; ++n)
        tzid = base + " (" + std::to_string(n) + ")";
    state->tzidsUsed.insert(tzid);
    state->zoneIds[definition] = tzid;
    zone->tzid = tzid;

    std::string& out = state->zones;
    AppendLine(&out, "BEGIN:VTIMEZONE");
    AppendLine(&out, "TZID:" + tzid);
    DateTime base1970;
    ParseDateTime(kZoneBase, &base1970);
    const std::string standardName =
        zone->summers.empty() ? std::string() : zone->summers.front().standardName;
    // Equal offsets make this onset change nothing; it gives times before the first summer period
    // an offset, and a zone without DAYLIGHT the one sub-component a VTIMEZONE must have.
    AppendOnset(&out, "STANDARD", base1970, zone->standard, zone->standard, standardName);
    for (const SummerTime& s : zone->summers) {
        AppendOnset(&out, "DAYLIGHT", s.start, zone->standard, s.offset, s.summerName);
        // s.end is still summer wall-clock time, matching the summer offset passed as from.
        AppendOnset(&out, "STANDARD", s.end, s.offset, zone->standard, s.standardName);
    }
    AppendLine(&out, "END:VTIMEZONE");
}

std::string TimeLine(const char* name, const DateTime& value, const Item& item, bool allDay) {
    if (allDay || value.dateOnly) {
        DateTime date = value;
        date.dateOnly = true;
        return std::string(name) + ";VALUE=DATE:" + FormatDate(date);
    }
    // Tested before the zone because iCalendar does not allow a TZID on a UTC time.
    if (value.utc) return std::string(name) + ":" + FormatDateTime(value);
    if (item.zone != nullptr && item.zone->known)
        return std::string(name) + ";TZID=" + ParamValue(item.zone->tzid) + ":" +
               FormatDateTime(value);
    return std::string(name) + ":" + FormatDateTime(value);
}

// Local time minus offset: 12:00 at 120 minutes is 10:00 UTC. Without a known zone, a floating
// time is counted as if it were UTC.
int64_t UtcSeconds(const DateTime& value, const Zone* zone) {
    if (value.utc || zone == nullptr || !zone->known) return SecondsOf(value);
    return SecondsOf(value) - static_cast<int64_t>(zone->OffsetAt(value)) * kSecondsPerMinute;
}

std::string FormatDuration(int64_t seconds) {
    std::string text = seconds < 0 ? "-P" : "P";
    uint64_t rest = seconds < 0 ? static_cast<uint64_t>(-seconds) : static_cast<uint64_t>(seconds);
    const uint64_t days = rest / 86400;
    rest %= 86400;
    if (days != 0) text += std::to_string(days) + "D";
    // Whole days end without a "T" part, so 86400 gives "P1D" and 90000 gives "P1DT1H".
    if (rest != 0 || days == 0) {
        text += "T";
        const uint64_t hours = rest / 3600, minutes = rest / 60 % 60, secs = rest % 60;
        if (hours != 0) text += std::to_string(hours) + "H";
        if (minutes != 0) text += std::to_string(minutes) + "M";
        // A duration needs at least one number, so zero becomes "PT0S"; -900 becomes "-PT15M".
        if (secs != 0 || (hours == 0 && minutes == 0)) text += std::to_string(secs) + "S";
    }
    return text;
}

}  // namespace vcal_ical
