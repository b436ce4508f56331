// The iCalendar reader's mapping of calendars and items: one vCalendar
// calendar per VCALENDAR, one event or to-do per VEVENT or VTODO, and a
// note for every property, parameter or value vCalendar 1.0 cannot hold.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "vcal/ical_read_internal.h"
#include "vcal/vcal_check.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_repair.h"

namespace vcal_ical {
namespace {

// Turns the component tree libical parses from iCalendar text into vCalendar 1.0 text, adding
// notes for losses on the way. ReadICalendar parses and finds the calendars, WriteCalendar picks a
// zone and writes the frame, and WriteItem writes an event or to-do with the help of the rule,
// attendee and alarm writers. A Ctx passed by reference carries the shared state: its zone must be
// set before a time is written, and its label before Note is called. WriteItem walks the
// properties twice, because rules and date lists need the start, which may come later in the item.
constexpr const char kProductId[] = "PRODID:-//vcal//vcal convert 1.0//EN";
constexpr int kRuleYears = 10;        // years a recurring item spans for its zone lines
constexpr int kExpandYears = 20;      // how far a rule without a basic form is written out
constexpr int kExpandMost = 1000;     // and at most this many of its dates
// Caps the walk in WriteRule: a rule with COUNT=200000 would be given the date of its 100000th
// occurrence as its end.
constexpr int kIterateMost = 100000;  // occurrences looked at to find a counted rule's end
constexpr size_t kQuotedLine = 74;    // quoted-printable characters before a soft break
// Indexed by libical's week day numbers, where 1 is Sunday and 0 means no week day. BasicForm
// refuses numbers outside 1 to 7 before it indexes with them.
constexpr const char* kWeekDays[] = {"", "SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// One Ctx serves the whole document. WriteCalendar replaces zone for each calendar and WriteItem
// replaces label for each item, while stampsLeft and otherZones keep growing across calendars.
struct Ctx {
    Output* out = nullptr;
    icalcomponent* calendar = nullptr;
    icaltimezone* zone = nullptr;  // the calendar's own zone, or null
    std::string label;             // of the current item
    uint64_t stampsLeft = 0;       // DTSTAMP values left out
    // TZIDs whose conversion to UTC has been noted, so that TimeText notes a zone once per
    // document and not once per time.
    std::set<std::string> otherZones;
};

// Needs the label of the item being written. Notes about a calendar go to AddNote directly, since
// the label would still be that of the last item written.
void Note(Ctx& ctx, const std::string& text) { ctx.out->AddNote(0, ctx.label + ": " + text); }

// libical hands out null for a text it does not have.
std::string Safe(const char* text) { return text != nullptr ? text : ""; }

std::string KindName(icalcomponent_kind kind) {
    const char* name = icalcomponent_kind_to_string(kind);
    return name != nullptr && *name != '\0' ? name : "an unknown component";
}

// Looks at bytes, not characters: a byte of a multi-byte UTF-8 character is 0x80 or more and so
// asks for quoting. A tab passes as plain text.
bool NeedsQuoting(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x7f || (c < 0x20 && c != '\t')) return true;
    return false;
}

// "NAME:value" with the vCalendar escapes; a value with line breaks or
// bytes beyond ASCII is written as quoted-printable UTF-8.
std::string TextLine(const std::string& name, const std::string& text, bool escape = true) {
    // Escaping comes before quoting, so a reader undoes them in the opposite order: "a;b" becomes
    // "a\;b" here. Callers whose text holds ";" as a field separator pass escape as false and have
    // Field prepare the single fields.
    std::string escaped;
    for (char c : text) {
        if (escape && (c == '\\' || c == ';')) escaped += '\\';
        escaped += c;
    }
    if (!NeedsQuoting(escaped)) return name + ":" + escaped + kCrLf;
    std::string line = name + ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
    size_t run = 0;
    for (size_t i = 0; i < escaped.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(escaped[i]);
        char piece[4];
        // A line feed without a carriage return before it gets one, so "\n" and "\r\n" both come
        // out as "=0D=0A". The test for i == 0 must come first, as it guards the look at the
        // previous byte.
        if (c == '\n' && (i == 0 || escaped[i - 1] != '\r')) {
            std::snprintf(piece, sizeof piece, "=0D");
            line += piece;
            run += 3;
        }
        // "=" is encoded as "=3D" because it starts the escapes. Four bytes in piece are enough
        // for "=", two hex digits and the ending null.
        if (c >= 0x7f || c < 0x20 || c == '=')
            std::snprintf(piece, sizeof piece, "=%02X", c);
        else
            piece[0] = static_cast<char>(c), piece[1] = '\0';
        line += piece;
        run += std::strlen(piece);
        // The soft break goes between whole pieces, so an "=XX" is not torn apart. None is written
        // after the last byte, where it would join the next property to this value.
        if (run >= kQuotedLine && i + 1 < escaped.size()) {
            line += "=";
            line += kCrLf;
            run = 0;
        }
    }
    return line + kCrLf;
}

// The calendar's own VTIMEZONE is asked first and so wins over a built-in zone of the same name.
// The zones returned belong to the calendar component or to libical: callers must not free them,
// and must not use a calendar's zone after its tree is freed.
icaltimezone* ZoneOf(Ctx& ctx, const char* tzid) {
    if (tzid == nullptr) return nullptr;
    icaltimezone* zone = icalcomponent_get_timezone(ctx.calendar, tzid);
    if (zone == nullptr) zone = icaltimezone_get_builtin_timezone(tzid);
    if (zone == nullptr) zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    return zone;
}

// The time of p with its TZID's zone attached.
icaltimetype Zoned(Ctx& ctx, icalproperty* p, icaltimetype tt) {
    // A date has no zone and a UTC time already has its own, so a TZID on either changes nothing.
    if (tt.is_date || icaltime_is_utc(tt)) return tt;
    icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
    if (tzid == nullptr) return tt;
    icaltimezone* zone = ZoneOf(ctx, icalparameter_get_tzid(tzid));
    // The time keeps its clock fields and gets no zone, so TimeText writes 09:00 as a plain 09:00
    // without the UTC mark.
    if (zone == nullptr) {
        Note(ctx, "time zone " + Safe(icalparameter_get_tzid(tzid)) +
                      " is not defined; its times are written as floating times");
        return tt;
    }
    tt.zone = zone;
    return tt;
}

DateTime Fields(const icaltimetype& tt, bool utc) {
    DateTime v;
    v.year = tt.year, v.month = tt.month, v.day = tt.day;
    v.hour = tt.hour, v.minute = tt.minute, v.second = tt.second;
    v.utc = utc;
    return v;
}

// A vCalendar date-time text: local in the calendar's zone, UTC for other
// zones, floating as it is; a date is its midnight.
std::string TimeText(Ctx& ctx, icaltimetype tt) {
    if (tt.is_date) {
        tt.hour = tt.minute = tt.second = 0;
        return FormatDateTime(Fields(tt, false));
    }
    if (icaltime_is_utc(tt)) return FormatDateTime(Fields(tt, true));
    // Zones are compared by pointer, which works because both Zoned and MainZone get theirs from
    // ZoneOf. With a calendar zone set, 09:00 in that zone stays 09:00, while 09:00 in another
    // zone two hours ahead of UTC becomes 07:00 UTC.
    if (tt.zone == nullptr || tt.zone == ctx.zone) return FormatDateTime(Fields(tt, false));
    const icaltimetype utc = icaltime_convert_to_zone(tt, icaltimezone_get_utc_timezone());
    const char* tzid = icaltimezone_get_tzid(const_cast<icaltimezone*>(tt.zone));
    if (tzid != nullptr && ctx.otherZones.insert(tzid).second)
        ctx.out->AddNote(0, std::string("times in zone ") + tzid +
                                " are written in UTC (a vCalendar calendar has one zone)");
    return FormatDateTime(Fields(utc, true));
}

// Changes ASCII letters and no others, so the result does not depend on the locale and UTF-8 bytes
// pass unchanged.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string PropertyName(icalproperty* p) {
    const char* name = icalproperty_get_property_name(p);
    return name != nullptr ? name : "?";
}

// ------------------------------------------------------------ rules

bool Used(const short* list) { return list[0] != ICAL_RECURRENCE_ARRAY_MAX; }

// Puts a space before each word, also the first, so the result can follow a prefix directly: "W1"
// and {MO, WE} give "W1 MO WE".
std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += " " + w;
    return text;
}

// The rule in the basic vCalendar grammar without its duration part;
// false with *why when it has none.
bool BasicForm(const icalrecurrencetype& r, const icaltimetype& start, std::string* form,
               std::string* why) {
    // These parts rule out a basic form at any frequency, so they are refused before the frequency
    // is looked at. On each refusal *why is filled and *form stays untouched.
    if (Used(r.by_second) || Used(r.by_minute) || Used(r.by_hour)) {
        *why = "times of day (BYHOUR, BYMINUTE, BYSECOND)";
        return false;
    }
    if (Used(r.by_week_no) || Used(r.by_set_pos)) {
        *why = "BYWEEKNO or BYSETPOS";
        return false;
    }
    const int interval = r.interval > 0 ? r.interval : 1;
    const std::string n = std::to_string(interval);
    const int startWeekDay = icaltime_day_of_week(start);  // 1 = Sunday
    std::vector<std::string> days;
    bool positioned = false;
    // libical packs the week day and its position into one number. BYDAY=2TU becomes "2+ TU",
    // BYDAY=-1FR becomes "1- FR", and a plain MO, with position 0, stays "MO".
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int weekDay = icalrecurrencetype_day_day_of_week(r.by_day[i]);
        const int position = icalrecurrencetype_day_position(r.by_day[i]);
        if (weekDay < 1 || weekDay > 7) return *why = "a week day it names", false;
        if (position != 0) {
            positioned = true;
            if (position > 5 || position < -5) return *why = "a week day position beyond 5", false;
            days.push_back(std::to_string(position < 0 ? -position : position) +
                           (position < 0 ? "- " : "+ ") + kWeekDays[weekDay]);
        } else {
            days.push_back(kWeekDays[weekDay]);
        }
    }
    switch (r.freq) {
    case ICAL_DAILY_RECURRENCE:
        if (Used(r.by_month_day) || Used(r.by_month) || Used(r.by_year_day))
            return *why = "a daily rule with BYMONTHDAY, BYMONTH or BYYEARDAY", false;
        // A daily rule limited to week days is the same as a weekly rule on those days, so
        // FREQ=DAILY;BYDAY=MO,WE becomes "W1 MO WE". That holds for an interval of 1 only:
        // stepping every second day would hit a different set of dates.
        if (!days.empty()) {
            if (interval != 1 || positioned)
                return *why = "a daily rule with BYDAY every few days", false;
            *form = "W1" + Join(days);  // every listed week day
            return true;
        }
        *form = "D" + n;
        return true;
    case ICAL_WEEKLY_RECURRENCE: {
        if (Used(r.by_month_day) || Used(r.by_month) || Used(r.by_year_day) || positioned)
            return *why = "a weekly rule with more than week days", false;
        // Without BYDAY the rule repeats on the week day of its start. The default goes into days
        // and not into r.by_day, so the check below does not see it and need not, as the start's
        // own day can't come before itself.
        if (days.empty()) days.push_back(kWeekDays[startWeekDay]);
        if (interval > 1) {
            // The basic grammar counts weeks from the start's own week day.
            const int weekStart =
                r.week_start != ICAL_NO_WEEKDAY ? r.week_start : ICAL_MONDAY_WEEKDAY;
            // Days are numbered from the rule's week start, Monday if it names none. For a start
            // on Wednesday (4) and weeks from Monday (2) the start's index is (4 - 2 + 7) % 7 = 2.
            // Friday has index 4 and is accepted; Monday has index 0 and is refused, since
            // counting from Wednesday would put it in a different week. With an interval of 1
            // every week counts, so the check is skipped.
            const int startIndex = (startWeekDay - weekStart + 7) % 7;
            for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
                const int d = icalrecurrencetype_day_day_of_week(r.by_day[i]);
                if ((d - weekStart + 7) % 7 < startIndex)
                    return *why = "weeks that begin before the start's week day", false;
            }
        }
        *form = "W" + n + Join(days);
        return true;
    }
    case ICAL_MONTHLY_RECURRENCE: {
        if (Used(r.by_month) || Used(r.by_year_day))
            return *why = "a monthly rule with BYMONTH or BYYEARDAY", false;
        if (!days.empty() && Used(r.by_month_day))
            return *why = "a monthly rule with both BYDAY and BYMONTHDAY", false;
        if (!days.empty()) {
            // The MP form needs a position with each day, and a bare BYDAY=MO in a monthly rule
            // means every Monday of the month.
            if (!positioned) return *why = "a monthly rule on every given week day", false;
            // Tells the two kinds apart by length: a bare day such as "MO" has two characters, a
            // positioned one such as "1+ MO" has five.
            for (const std::string& d : days)
                if (d.size() == 2)
                    return *why = "a monthly rule mixing every and n-th week days", false;
            *form = "MP" + n + Join(days);
            return true;
        }
        // Days counted from the month's end get a trailing minus, so BYMONTHDAY=1,-1 with an
        // interval of 1 gives "MD1 1 1-". Without BYMONTHDAY the start's day is used.
        std::vector<std::string> monthDays;
        for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && r.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX;
             ++i) {
            const int d = r.by_month_day[i];
            monthDays.push_back(d < 0 ? std::to_string(-d) + "-" : std::to_string(d));
        }
        if (monthDays.empty()) monthDays.push_back(std::to_string(start.day));
        *form = "MD" + n + Join(monthDays);
        return true;
    }
    case ICAL_YEARLY_RECURRENCE: {
        if (!days.empty()) return *why = "a yearly rule with BYDAY", false;
        if (Used(r.by_year_day)) {
            if (Used(r.by_month) || Used(r.by_month_day))
                return *why = "a yearly rule with BYYEARDAY and more", false;
            std::vector<std::string> list;
            for (int i = 0;
                 i < ICAL_BY_YEARDAY_SIZE && r.by_year_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
                // The YD list is written with days counted from the start of the year, so -1 for
                // the last day is refused here.
                if (r.by_year_day[i] < 0) return *why = "a day counted from the year's end", false;
                list.push_back(std::to_string(r.by_year_day[i]));
            }
            *form = "YD" + n + Join(list);
            return true;
        }
        // The YM form lists months and has no place for a day, which is taken from the start. A
        // BYMONTHDAY is accepted only as a single entry equal to that day: for a start on the
        // 15th, BYMONTHDAY=15 passes, while 16 or the list 15,20 is refused.
        for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && r.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX;
             ++i)
            if (r.by_month_day[i] != start.day || i > 0)
                return *why = "a yearly rule on other days than the start's", false;
        std::vector<std::string> months;
        // The month is taken out of libical's number by its own function, because that number can
        // also carry a leap-month flag.
        for (int i = 0; i < ICAL_BY_MONTH_SIZE && r.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            months.push_back(std::to_string(icalrecurrencetype_month_month(r.by_month[i])));
        if (months.empty()) months.push_back(std::to_string(start.month));
        *form = "YM" + n + Join(months);
        return true;
    }
    default: *why = "its frequency"; return false;
    }
}

// Occurrences of the rule from start (at most most, none after limit).
std::vector<icaltimetype> Occurrences(const icalrecurrencetype& rule, icaltimetype start, int most,
                                      const icaltimetype* limit) {
    std::vector<icaltimetype> list;
    // Freed also when the list cannot grow.
    const std::unique_ptr<icalrecur_iterator, void (*)(icalrecur_iterator*)> it(
        icalrecur_iterator_new(rule, start), icalrecur_iterator_free);
    // No iterator gives an empty list, which callers must be ready for; WriteRule tests for it
    // before it uses the last date.
    if (it == nullptr) return list;
    for (icaltimetype t = icalrecur_iterator_next(it.get());
         !icaltime_is_null_time(t) && static_cast<int>(list.size()) < most;
         t = icalrecur_iterator_next(it.get())) {
        // The limit itself still counts: an occurrence equal to it is kept and the first later one
        // ends the list. Breaking off here relies on the iterator giving dates in rising order.
        if (limit != nullptr && icaltime_compare(t, *limit) > 0) break;
        list.push_back(t);
    }
    return list;
}

// RRULE or EXRULE (name) of the item.
void WriteRule(Ctx& ctx, const char* name, icalproperty* p, const icaltimetype& start,
               bool hasStart, std::string* lines, std::string* rdates) {
    // The name both chooses the getter and is written into the line, so it has to be exactly RRULE
    // or EXRULE, and it must match the kind of p.
    const icalrecurrencetype rule =
        std::strcmp(name, "RRULE") == 0 ? icalproperty_get_rrule(p) : icalproperty_get_exrule(p);
    // Freed also when the copy cannot be made.
    const std::unique_ptr<char, void (*)(void*)> text(
        icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype*>(&rule)),
        icalmemory_free_buffer);
    const std::string ruleText = text != nullptr ? text.get() : "";
    // The basic form takes missing days and months from the start, and occurrences are counted
    // from it, so without a start nothing can be worked out.
    if (!hasStart) {
        Note(ctx, std::string(name) + ":" + ruleText + " without DTSTART is left out");
        return;
    }
    std::string form, why;
    if (BasicForm(rule, start, &form, &why)) {
        std::string end;
        // Take FREQ=WEEKLY;BYDAY=MO,WE;COUNT=3 from Monday the 1st: its dates are the 1st, 3rd and
        // 8th, which lie in two weeks. Writing "#3" would run for three weeks, so the end becomes
        // the time on the 8th.
        if (rule.count > 0) {
            // The basic grammar counts periods where iCalendar counts
            // dates, so a count becomes the date of the last occurrence.
            const std::vector<icaltimetype> all =
                Occurrences(rule, start, std::min(rule.count, kIterateMost), nullptr);
            end = all.empty() ? std::string(" #1") : " " + TimeText(ctx, all.back());
        } else if (!icaltime_is_null_time(rule.until)) {
            icaltimetype until = rule.until;
            // An UNTIL that is a date includes that whole day. Written as a midnight it would cut
            // off an occurrence at 09:00 on the last day, so it becomes 23:59:59 in the start's
            // zone and is then converted in the same way as the start.
            if (until.is_date) {
                until.is_date = 0;
                until.hour = 23, until.minute = 59, until.second = 59;
                until.zone = start.zone;
            }
            end = " " + TimeText(ctx, until);
        } else {
            // "#0" is vCalendar's mark for a rule that goes on forever. It has to be written,
            // because a rule without a duration part would not mean the same.
            end = " #0";
        }
        *lines += std::string(name) + ":" + form + end + kCrLf;
        return;
    }
    // Must return before the expansion below: the dates there go into rdates, which adds
    // occurrences, while an EXRULE takes them away.
    if (std::strcmp(name, "EXRULE") == 0) {
        Note(ctx, "EXRULE:" + ruleText + " has no vCalendar 1.0 form (" + why + "); left out");
        return;
    }
    // Whichever bound is met first ends the list. A rule with a date almost every day reaches 1000
    // dates in about three years; one with twelve dates a year runs the full 20 years and gives
    // about 240.
    icaltimetype limit = start;
    limit.year += kExpandYears;
    const std::vector<icaltimetype> all = Occurrences(rule, start, kExpandMost, &limit);
    Note(ctx, "RRULE:" + ruleText + " has no vCalendar 1.0 form (" + why + "); written as its " +
                  std::to_string(all.size()) + " dates in " + std::to_string(kExpandYears) +
                  " years, and kept as X-ICAL-RRULE");
    *lines += "X-ICAL-RRULE:" + ruleText + kCrLf;
    for (const icaltimetype& t : all) {
        // DTSTART already stands for this occurrence, so listing it in RDATE would name it twice.
        // The number in the note above still includes it.
        if (icaltime_compare(t, start) == 0) continue;
        *rdates += (rdates->empty() ? "" : ";") + TimeText(ctx, t);
    }
}

// ------------------------------------------------------------ people

const char* PartStatWord(icalparameter_partstat s) {
    // A null result means vCalendar has no word for the status; WriteAttendee then leaves STATUS
    // out and adds a note.
    switch (s) {
    case ICAL_PARTSTAT_NEEDSACTION: return "NEEDS ACTION";
    case ICAL_PARTSTAT_ACCEPTED: return "ACCEPTED";
    case ICAL_PARTSTAT_DECLINED: return "DECLINED";
    case ICAL_PARTSTAT_TENTATIVE: return "TENTATIVE";
    case ICAL_PARTSTAT_DELEGATED: return "DELEGATED";
    case ICAL_PARTSTAT_COMPLETED: return "COMPLETED";
    default: return nullptr;
    }
}

std::string Address(const char* value) {
    std::string v = value != nullptr ? value : "";
    // The scheme is matched in any letter case, and substr copes with values shorter than seven
    // characters. "MAILTO:a@b" and "mailto:a@b" both give "a@b".
    if (Upper(v.substr(0, 7)) == "MAILTO:") v = v.substr(7);
    // This value counts as no address, so Person writes the name alone and not "Name
    // <invalid:nomail>".
    if (v == "invalid:nomail") v.clear();
    return v;
}

std::string Person(icalproperty* p, const char* value) {
    std::string address = Address(value);
    icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER);
    std::string name =
        cn != nullptr && icalparameter_get_cn(cn) != nullptr ? icalparameter_get_cn(cn) : "";
    if (name.empty()) return address;
    if (address.empty()) return name;
    return name + " <" + address + ">";
}

void WriteAttendee(Ctx& ctx, icalproperty* p, bool organizer, std::string* lines) {
    std::string params;
    if (organizer) {
        params = ";ROLE=ORGANIZER";
    } else {
        // The chair replaces this role with OWNER, while the other known roles keep it and add
        // what is expected of the person: a required participant gives
        // ";ROLE=ATTENDEE;EXPECT=REQUIRE". An organizer gets its role and none of the parameters
        // below.
        params = ";ROLE=ATTENDEE";
        if (icalparameter* role = icalproperty_get_first_parameter(p, ICAL_ROLE_PARAMETER)) {
            switch (icalparameter_get_role(role)) {
            case ICAL_ROLE_CHAIR: params = ";ROLE=OWNER"; break;
            case ICAL_ROLE_REQPARTICIPANT: params += ";EXPECT=REQUIRE"; break;
            case ICAL_ROLE_OPTPARTICIPANT: params += ";EXPECT=REQUEST"; break;
            case ICAL_ROLE_NONPARTICIPANT: params += ";EXPECT=FYI"; break;
            default: Note(ctx, "ATTENDEE ROLE is not known; left out"); break;
            }
        }
        if (icalparameter* stat = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER)) {
            const char* word = PartStatWord(icalparameter_get_partstat(stat));
            if (word != nullptr)
                params += std::string(";STATUS=") + word;
            else
                Note(ctx, "ATTENDEE PARTSTAT has no vCalendar status; left out");
        }
        if (icalparameter* rsvp = icalproperty_get_first_parameter(p, ICAL_RSVP_PARAMETER))
            params += icalparameter_get_rsvp(rsvp) == ICAL_RSVP_TRUE ? ";RSVP=YES" : ";RSVP=NO";
    }
    const char* value = organizer ? icalproperty_get_organizer(p) : icalproperty_get_attendee(p);
    *lines += TextLine("ATTENDEE" + params, Person(p, value));
}

// ------------------------------------------------------------ alarms

// One field of an alarm value: the fields are separated by ";", so the
// field itself cannot hold one.
std::string Field(const std::string& text) {
    // Semicolons are dropped and backslashes doubled. The result is ready to be written, so
    // callers hand it to TextLine with escape set to false; escaping again would double the
    // backslashes once more and break the separators between fields.
    std::string field;
    for (char c : text) {
        if (c == ';') continue;
        if (c == '\\') field += '\\';
        field += c;
    }
    return field;
}

void WriteAlarm(Ctx& ctx, icalcomponent* alarm, const icaltimetype& start, bool hasStart,
                const icaltimetype& end, bool hasEnd, std::string* lines) {
    icalproperty* action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (action == nullptr || trigger == nullptr) {
        Note(ctx, "VALARM without ACTION or TRIGGER is left out");
        return;
    }
    const icaltriggertype t = icalproperty_get_trigger(trigger);
    std::string run;
    // A trigger holds either a fixed time or a duration relative to the item. A null time means
    // the second, and the alarm time is then worked out from the start or end.
    if (!icaltime_is_null_time(t.time)) {
        run = TimeText(ctx, Zoned(ctx, trigger, t.time));
    } else {
        icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
        const bool fromEnd =
            related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END;
        // The end passed in may be one WriteItem worked out from DURATION or from the start, so an
        // alarm tied to the end can also work in an item without DTEND or DUE.
        if (fromEnd ? !hasEnd : !hasStart) {
            Note(ctx, "VALARM relative to a time the item lacks is left out");
            return;
        }
        icaltimetype base = fromEnd ? end : start;
        // The base must stop being a date before the duration is added, or TimeText would write
        // the result as a midnight. With a date of the 5th and a trigger of -PT15M the alarm runs
        // on the 4th at 23:45.
        if (base.is_date) base.is_date = 0, base.hour = base.minute = base.second = 0;
        run = TimeText(ctx, icaltime_add(base, t.duration));
    }
    // Both stay empty when the alarm does not repeat. Their separators are written all the same,
    // because a reader tells the fields of an alarm by their position.
    std::string snooze, repeat;
    if (icalproperty* d = icalcomponent_get_first_property(alarm, ICAL_DURATION_PROPERTY))
        snooze = icaldurationtype_as_ical_string(icalproperty_get_duration(d));
    if (icalproperty* r = icalcomponent_get_first_property(alarm, ICAL_REPEAT_PROPERTY))
        repeat = std::to_string(icalproperty_get_repeat(r));
    // Descriptions are read as decoded text, because Field adds the escapes itself and escapes
    // left from iCalendar would be doubled. Other kinds, such as ATTACH, are taken in their
    // written form. A missing property gives an empty field.
    auto text = [&](icalproperty_kind kind) {
        icalproperty* q = icalcomponent_get_first_property(alarm, kind);
        const char* v = q != nullptr ? icalproperty_get_value_as_string(q) : nullptr;
        if (q != nullptr && (kind == ICAL_DESCRIPTION_PROPERTY || kind == ICAL_SUMMARY_PROPERTY))
            v = icalvalue_get_text(icalproperty_get_value(q));
        return Field(v != nullptr ? v : "");
    };
    const std::string head = run + ";" + snooze + ";" + repeat + ";";
    switch (icalproperty_get_action(action)) {
    case ICAL_ACTION_AUDIO:
        *lines += TextLine("AALARM", head + text(ICAL_ATTACH_PROPERTY), false);
        break;
    case ICAL_ACTION_DISPLAY:
        *lines += TextLine("DALARM", head + text(ICAL_DESCRIPTION_PROPERTY), false);
        break;
    case ICAL_ACTION_EMAIL: {
        // The mail alarm has one address field, so the first ATTENDEE fills it. The field stays
        // empty when there is none, which keeps the description in its place.
        icalproperty* who = icalcomponent_get_first_property(alarm, ICAL_ATTENDEE_PROPERTY);
        const std::string address = who != nullptr ? Address(icalproperty_get_attendee(who)) : "";
        *lines += TextLine("MALARM", head + Field(address) + ";" + text(ICAL_DESCRIPTION_PROPERTY),
                           false);
        break;
    }
    case ICAL_ACTION_PROCEDURE:
        *lines += TextLine("PALARM", head + text(ICAL_ATTACH_PROPERTY), false);
        break;
    default: Note(ctx, "VALARM with an ACTION vCalendar has no alarm for is left out"); break;
    }
}

// ------------------------------------------------------------ items

const char* StatusWord(icalproperty_status s, bool todo) {
    // Some words are the nearest match and not the same: CANCELLED becomes DECLINED, IN-PROCESS
    // becomes ACCEPTED, and a tentative to-do becomes NEEDS ACTION. Null tells the caller that
    // there is no word.
    switch (s) {
    case ICAL_STATUS_TENTATIVE: return todo ? "NEEDS ACTION" : "TENTATIVE";
    case ICAL_STATUS_CONFIRMED: return "CONFIRMED";
    case ICAL_STATUS_CANCELLED: return "DECLINED";
    case ICAL_STATUS_NEEDSACTION: return "NEEDS ACTION";
    case ICAL_STATUS_COMPLETED: return "COMPLETED";
    case ICAL_STATUS_INPROCESS: return "ACCEPTED";
    default: return nullptr;
    }
}

// Most properties go straight into lines in the order they are read. Start, end, status,
// categories and resources are held back and written into head once the first walk is over, since
// each may depend on several properties. The item is added to text at the very end as head
// followed by lines.
void WriteItem(Ctx& ctx, icalcomponent* item, bool todo, uint64_t number, std::string* text) {
    const char* summary = icalcomponent_get_summary(item);
    // Set before any property is read, because the notes made from here on begin with it.
    ctx.label = (todo ? "to-do " : "event ") + std::to_string(number);
    if (summary != nullptr && *summary != '\0') ctx.label += std::string(" \"") + summary + "\"";
    std::string lines;
    std::string rdates, exdates;
    std::vector<std::string> categories, resources;
    icaltimetype start = icaltime_null_time(), end = icaltime_null_time();
    bool hasStart = false, hasEnd = false;
    icalproperty* duration = nullptr;
    std::string keptStatus;
    bool hasModified = false;
    icaltimetype stamp = icaltime_null_time();
    for (icalproperty* p = icalcomponent_get_first_property(item, ICAL_ANY_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(item, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(p)) {
        case ICAL_DTSTART_PROPERTY:
            start = Zoned(ctx, p, icalproperty_get_dtstart(p)), hasStart = true;
            break;
        case ICAL_DTEND_PROPERTY:
            end = Zoned(ctx, p, icalproperty_get_dtend(p)), hasEnd = true;
            break;
        case ICAL_DUE_PROPERTY: end = Zoned(ctx, p, icalproperty_get_due(p)), hasEnd = true; break;
        // Kept for later, as DTSTART may follow DURATION in the item and the end can't be worked
        // out without it.
        case ICAL_DURATION_PROPERTY: duration = p; break;
        case ICAL_SUMMARY_PROPERTY:
        case ICAL_DESCRIPTION_PROPERTY:
        case ICAL_LOCATION_PROPERTY:
        case ICAL_UID_PROPERTY:
        case ICAL_RELATEDTO_PROPERTY: {
            // The decoded text is used, so a "\n" escape of iCalendar is a real line break here,
            // which TextLine then writes as quoted-printable.
            const char* v = icalvalue_get_text(icalproperty_get_value(p));
            lines += TextLine(PropertyName(p), v != nullptr ? v : "");
            break;
        }
        case ICAL_CATEGORIES_PROPERTY:
            categories.push_back(Safe(icalproperty_get_categories(p)));
            break;
        case ICAL_RESOURCES_PROPERTY:
            resources.push_back(Safe(icalproperty_get_resources(p)));
            break;
        case ICAL_CLASS_PROPERTY:
            switch (icalproperty_get_class(p)) {
            case ICAL_CLASS_PUBLIC: lines += std::string("CLASS:PUBLIC") + kCrLf; break;
            case ICAL_CLASS_PRIVATE: lines += std::string("CLASS:PRIVATE") + kCrLf; break;
            case ICAL_CLASS_CONFIDENTIAL: lines += std::string("CLASS:CONFIDENTIAL") + kCrLf; break;
            default:
                Note(ctx, "CLASS:" + Safe(icalproperty_get_value_as_string(p)) + " is left out");
            }
            break;
        case ICAL_PRIORITY_PROPERTY:
            lines += "PRIORITY:" + std::to_string(icalproperty_get_priority(p)) + kCrLf;
            break;
        case ICAL_SEQUENCE_PROPERTY:
            lines += "SEQUENCE:" + std::to_string(icalproperty_get_sequence(p)) + kCrLf;
            break;
        case ICAL_STATUS_PROPERTY: {
            const char* word = StatusWord(icalproperty_get_status(p), todo);
            // STATUS fills the word only while it is empty, but X-VCAL-STATUS below sets it
            // regardless. The X- property therefore wins in whichever order the two appear.
            if (word != nullptr && keptStatus.empty()) keptStatus = word;
            if (word == nullptr) Note(ctx, "STATUS has no vCalendar word; left out");
            break;
        }
        case ICAL_TRANSP_PROPERTY:
            lines += std::string("TRANSP:") +
                     (icalproperty_get_transp(p) == ICAL_TRANSP_TRANSPARENT ? "1" : "0") + kCrLf;
            break;
        case ICAL_URL_PROPERTY: lines += TextLine("URL", Safe(icalproperty_get_url(p))); break;
        case ICAL_ATTACH_PROPERTY: {
            icalattach* attach = icalproperty_get_attach(p);
            if (attach != nullptr && icalattach_get_is_url(attach)) {
                const std::string url = Safe(icalattach_get_url(attach));
                // The scheme is cut off, since VALUE already says what the text is: "CID:part1"
                // becomes "ATTACH;VALUE=CONTENT-ID:part1".
                if (Upper(url.substr(0, 4)) == "CID:")
                    lines += "ATTACH;VALUE=CONTENT-ID:" + url.substr(4) + kCrLf;
                else
                    lines += "ATTACH;VALUE=URL:" + url + kCrLf;
            } else if (attach != nullptr) {
                // The data goes out as the text libical holds; nothing is encoded or decoded here.
                const char* data = reinterpret_cast<const char*>(icalattach_get_data(attach));
                lines +=
                    std::string("ATTACH;ENCODING=BASE64:") + (data != nullptr ? data : "") + kCrLf;
            }
            break;
        }
        case ICAL_ATTENDEE_PROPERTY: WriteAttendee(ctx, p, false, &lines); break;
        case ICAL_ORGANIZER_PROPERTY: WriteAttendee(ctx, p, true, &lines); break;
        case ICAL_CREATED_PROPERTY:
            lines +=
                "DCREATED:" + TimeText(ctx, Zoned(ctx, p, icalproperty_get_created(p))) + kCrLf;
            break;
        case ICAL_LASTMODIFIED_PROPERTY:
            hasModified = true;
            lines +=
                "LAST-MODIFIED:" + TimeText(ctx, Zoned(ctx, p, icalproperty_get_lastmodified(p))) +
                kCrLf;
            break;
        case ICAL_DTSTAMP_PROPERTY: stamp = icalproperty_get_dtstamp(p); break;
        case ICAL_COMPLETED_PROPERTY:
            lines +=
                "COMPLETED:" + TimeText(ctx, Zoned(ctx, p, icalproperty_get_completed(p))) + kCrLf;
            break;
        case ICAL_RRULE_PROPERTY:
        case ICAL_EXRULE_PROPERTY:
        case ICAL_RDATE_PROPERTY:
        case ICAL_EXDATE_PROPERTY: break;  // once the start is known
        case ICAL_RECURRENCEID_PROPERTY:
            Note(ctx, "RECURRENCE-ID has no vCalendar property; kept as X-RECURRENCE-ID");
            lines += "X-RECURRENCE-ID:" +
                     TimeText(ctx, Zoned(ctx, p, icalproperty_get_recurrenceid(p))) + kCrLf;
            break;
        // libical puts such a property into the tree where it could not parse something, so its
        // parse errors reach the user as notes.
        case ICAL_XLICERROR_PROPERTY:
            ctx.out->AddNote(0, ctx.label + ": libical: " + Safe(icalproperty_get_xlicerror(p)));
            break;
        case ICAL_X_PROPERTY: {
            const char* x = icalproperty_get_x_name(p);
            const std::string name = x != nullptr ? Upper(x) : "X-";
            const char* v = icalproperty_get_value_as_string(p);
            const std::string value = v != nullptr ? v : "";
            if (name == "X-VCAL-STATUS") {
                keptStatus = value;  // the vCalendar word iCalendar had no status for
            } else if (name == "X-VCAL-RRULE") {
                // The value is written as it stands, without TextLine's escapes and without going
                // through WriteRule, since it is taken to be in vCalendar's rule grammar already.
                lines += "RRULE:" + value + kCrLf;
            } else {
                lines += TextLine(name, value);
            }
            break;
        }
        default: Note(ctx, PropertyName(p) + " has no vCalendar 1.0 property; left out"); break;
        }
    }
    // An item that has LAST-MODIFIED still tells when it was changed, so its DTSTAMP is not
    // counted as a loss. ReadICalendar reports the count in a single note.
    if (!hasModified && !icaltime_is_null_time(stamp)) ++ctx.stampsLeft;
    // An explicit DTEND or DUE takes precedence over DURATION. This must come before the default
    // end below, which would otherwise hide the duration.
    if (duration != nullptr && hasStart && !hasEnd) {
        end = icaltime_add(start, icalproperty_get_duration(duration));
        hasEnd = true;
    }
    const bool allDay = hasStart && start.is_date;
    // An all-day event without an end lasts its one day: a start on the 5th gives an end at
    // midnight of the 6th. A timed event ends at its start. A to-do may go without a due time and
    // is left as it is.
    if (!todo && hasStart && !hasEnd) {
        end = start;
        if (allDay) icaltime_adjust(&end, 1, 0, 0, 0);
        hasEnd = true;
        if (!allDay) Note(ctx, "the event has no end; written as ending at its start");
    }
    if (!hasStart && !todo) Note(ctx, "the event has no DTSTART, which a vCalendar event needs");
    std::string head;
    head += todo ? "BEGIN:VTODO" : "BEGIN:VEVENT";
    head += kCrLf;
    if (hasStart) head += "DTSTART:" + TimeText(ctx, start) + kCrLf;
    if (hasEnd) head += std::string(todo ? "DUE:" : "DTEND:") + TimeText(ctx, end) + kCrLf;
    // TimeText has written the dates as midnights, so this extra line keeps the fact that the item
    // was all-day.
    if (allDay) head += std::string(VCAL_REPAIR_ALLDAY_LINE) + kCrLf;
    if (!keptStatus.empty()) head += "STATUS:" + keptStatus + kCrLf;
    if (!categories.empty()) {
        // vCalendar's CATEGORIES holds the words of its table only; any
        // other goes on the line the repair pass keeps such words in, which
        // the way back to iCalendar reads as categories again.
        std::string known, others;
        // Each word is checked by itself, so one unknown word does not take the known ones with it
        // to the other line. Field has removed semicolons inside a word, which would otherwise
        // split it in two.
        for (const std::string& c : categories) {
            const std::string word = Field(c);
            char message[VCAL_MESSAGE_BUFFER_SIZE] = {};
            std::string& list =
                vCal_VerifyCategories(("CATEGORIES:" + word).c_str(), message, 0) == 1 ? known
                                                                                       : others;
            list += (list.empty() ? "" : ";") + word;
        }
        if (!known.empty()) head += TextLine("CATEGORIES", known, false);
        // Their line is read as it stands (no decoding), so the words go
        // there in plain UTF-8.
        const bool plain = std::none_of(others.begin(), others.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        if (plain && !others.empty())
            head += std::string(VCAL_REPAIR_CATEGORIES) + ":" + others + kCrLf;
        else if (!others.empty())
            head += TextLine(VCAL_REPAIR_CATEGORIES, others, false);
    }
    if (!resources.empty()) {
        std::string joined;
        for (const std::string& r : resources) joined += (joined.empty() ? "" : ";") + Field(r);
        head += TextLine("RESOURCES", joined, false);
    }
    // The second walk runs when start is final and has its zone. Dates from expanded rules and
    // from RDATE properties gather in the same rdates, so the item gets one RDATE line.
    for (icalproperty* p = icalcomponent_get_first_property(item, ICAL_ANY_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(item, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(p)) {
        case ICAL_RRULE_PROPERTY:
            WriteRule(ctx, "RRULE", p, start, hasStart, &lines, &rdates);
            break;
        case ICAL_EXRULE_PROPERTY:
            WriteRule(ctx, "EXRULE", p, start, hasStart, &lines, &rdates);
            break;
        case ICAL_RDATE_PROPERTY: {
            const icaldatetimeperiodtype v = icalproperty_get_rdate(p);
            // libical fills either time or period, and a null time means that the value is a
            // period.
            if (!icaltime_is_null_time(v.time)) {
                rdates += (rdates.empty() ? "" : ";") + TimeText(ctx, Zoned(ctx, p, v.time));
            } else {
                Note(ctx, "RDATE period is written as its start");
                rdates +=
                    (rdates.empty() ? "" : ";") + TimeText(ctx, Zoned(ctx, p, v.period.start));
            }
            break;
        }
        case ICAL_EXDATE_PROPERTY:
            exdates += (exdates.empty() ? "" : ";") +
                       TimeText(ctx, Zoned(ctx, p, icalproperty_get_exdate(p)));
            break;
        default: break;
        }
    }
    if (!rdates.empty()) lines += "RDATE:" + rdates + kCrLf;
    if (!exdates.empty()) lines += "EXDATE:" + exdates + kCrLf;
    // Alarms come after the end has been settled above, because a trigger may be relative to it.
    for (icalcomponent* a = icalcomponent_get_first_component(item, ICAL_ANY_COMPONENT);
         a != nullptr; a = icalcomponent_get_next_component(item, ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(a) == ICAL_VALARM_COMPONENT)
            WriteAlarm(ctx, a, start, hasStart, end, hasEnd, &lines);
        else
            Note(ctx, KindName(icalcomponent_isa(a)) + " inside the item is left out");
    }
    *text += head + lines + (todo ? "END:VTODO" : "END:VEVENT") + kCrLf;
    ++ctx.out->items;
}

// The zone most DTSTART lines of the calendar's items name, and the years
// the items span.
icaltimezone* MainZone(Ctx& ctx, int* firstYear, int* lastYear) {
    // Counts how often each TZID is named, with the first DTSTART, DTEND and DUE of an item
    // counting once each. The year range starts out inverted and stays so if no item has a time,
    // but then no zone is found either and WriteCalendar does not use the years.
    std::map<std::string, int> uses;
    *firstYear = 9999, *lastYear = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(ctx.calendar, ICAL_ANY_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(ctx.calendar, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
        // A recurring item stretches the range beyond its own times: a start in 2024 asks for zone
        // lines up to 2034. UNTIL and COUNT are not looked at.
        const bool recurring = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr;
        for (icalproperty_kind timeKind :
             {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DUE_PROPERTY}) {
            icalproperty* p = icalcomponent_get_first_property(c, timeKind);
            if (p == nullptr) continue;
            const icaltimetype tt = icalvalue_get_datetime(icalproperty_get_value(p));
            *firstYear = std::min(*firstYear, tt.year);
            *lastYear = std::max(*lastYear, tt.year + (recurring ? kRuleYears : 0));
            if (icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
                if (icalparameter_get_tzid(tzid) != nullptr) ++uses[icalparameter_get_tzid(tzid)];
        }
    }
    std::string best;
    int most = 0;
    // A zone that cannot be found is passed over, however often it is named. The map is sorted and
    // the comparison strict, so between two equally used zones the first by name wins and the
    // result does not depend on the order of the items.
    for (const auto& use : uses)
        if (use.second > most && ZoneOf(ctx, use.first.c_str()) != nullptr)
            best = use.first, most = use.second;
    return best.empty() ? nullptr : ZoneOf(ctx, best.c_str());
}

void WriteCalendar(Ctx& ctx, std::string* text) {
    int firstYear = 0, lastYear = 0;
    // Must come before any time is written: TimeText compares with this zone to decide between
    // local time and UTC, and the zone lines below have to describe the same one.
    ctx.zone = MainZone(ctx, &firstYear, &lastYear);
    *text += std::string("BEGIN:VCALENDAR") + kCrLf + kProductId + kCrLf + "VERSION:1.0" + kCrLf;
    if (ctx.zone != nullptr) *text += ZoneLines(ctx.zone, firstYear, lastYear);
    for (icalproperty* p = icalcomponent_get_first_property(ctx.calendar, ICAL_ANY_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(ctx.calendar, ICAL_ANY_PROPERTY)) {
        const icalproperty_kind kind = icalproperty_isa(p);
        // VERSION and PRODID have been written above with this converter's own values, and
        // CALSCALE is dropped without a note.
        if (kind == ICAL_VERSION_PROPERTY || kind == ICAL_PRODID_PROPERTY ||
            kind == ICAL_CALSCALE_PROPERTY)
            continue;
        if (kind == ICAL_XLICERROR_PROPERTY) {
            ctx.out->AddNote(0, "libical: " + Safe(icalproperty_get_xlicerror(p)));
            continue;
        }
        ctx.out->AddNote(0, "calendar property " + PropertyName(p) + " is left out");
    }
    // Events and to-dos share one count that starts anew in each calendar, so an event followed by
    // a to-do are labelled "event 1" and "to-do 2".
    uint64_t number = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(ctx.calendar, ICAL_ANY_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(ctx.calendar, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) {
            // A VTIMEZONE falls through without a note, because it is not lost: ZoneOf looks zones
            // up in it.
            WriteItem(ctx, c, kind == ICAL_VTODO_COMPONENT, ++number, text);
        } else if (kind != ICAL_VTIMEZONE_COMPONENT) {
            ctx.out->AddNote(0, KindName(kind) + " has no vCalendar 1.0 form; left out");
        }
    }
    *text += std::string("END:VCALENDAR") + kCrLf;
}

}  // namespace

int32_t ReadICalendar(const std::string& input, Output* out) {
    // With fatal errors on, libical would abort the whole process on bad input. The setting is
    // global to the process, not tied to this call.
    icalerror_set_errors_are_fatal(0);
    // Owned until the end, also when the conversion runs out of memory.
    const std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> owner(
        icalparser_parse_string(input.c_str()), icalcomponent_free);
    icalcomponent* root = owner.get();
    if (root == nullptr) return VCAL_ERR_NO_BEGIN_VCALENDAR;
    std::vector<icalcomponent*> calendars;
    // libical returns a lone VCALENDAR as the root itself, but wraps several top-level components
    // in a root of another kind, whose children are then searched. Any other single component
    // leaves the list empty and leads to the error at the end.
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root);
    } else {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
             c != nullptr; c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    }
    Ctx ctx;
    ctx.out = out;
    // The calendars are written one after another into the same text. The zone pointer left in ctx
    // from one calendar is replaced by WriteCalendar before the next one uses it.
    for (icalcomponent* calendar : calendars) {
        ctx.calendar = calendar;
        WriteCalendar(ctx, &out->text);
    }
    if (ctx.stampsLeft != 0)
        out->AddNote(0, "DTSTAMP of " + std::to_string(ctx.stampsLeft) +
                            " items is left out (vCalendar 1.0 has none)");
    return calendars.empty() ? VCAL_ERR_NO_BEGIN_VCALENDAR : 0;
}

}  // namespace vcal_ical
