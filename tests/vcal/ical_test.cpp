// vCalendar 1.0 to iCalendar 2.0 and back. The written iCalendar is read
// again by libical (an independent RFC 5545 reader): it must read without
// an error, and its recurrence iterator must give exactly the dates the
// engine's own expansion gives for every rule form.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "support/calendar_text.h"
#include "vcal/vcal_ical.h"
#include "vcal/vcal_recur.h"

namespace {

using vcal_test::Block;
using vcal_test::Calendar;
using vcal_test::Lines;

// A fixed moment handed to the converter, so that output does not change between runs. An event
// that brings no created or modified date must come out with DTSTAMP:20000101T000000Z, which is
// this value.
constexpr int64_t kStamp = 946684800;  // 2000-01-01 00:00 UTC
// Bounds the walk of libical's iterator, which would not end by itself on a rule without COUNT or
// UNTIL. The engine's dates are compared without any clipping, so a smaller value would make late
// engine dates, such as those of a rule running to 2015 from a 1996 start, look missing on
// libical's side.
constexpr int kYearsChecked = 20;

// Holds copies of what a conversion gave, so the library's own result can be freed before the
// helper returns. A code of 0 means success; on failure the text may be empty while the code still
// tells why.
struct Converted {
    int32_t code = 0;
    std::string text;
    std::vector<std::string> notes;
    uint64_t items = 0;
};

// Runs one conversion with the fixed stamp and copies text, notes and item count out of the C
// result. The code is handed on unchecked, so each test decides for itself whether a failure is
// expected.
Converted ToIcs(const std::string& vcs, bool strict = false) {
    vCal_IcalOptions options{kStamp, strict ? 1 : 0};
    // Zeroed first, so that the null check, the note loop and the free below see defined values
    // even if the call leaves the struct untouched.
    vCal_IcalResult result{};
    Converted out;
    out.code = vCal_ToICalendar(vcs.data(), vcs.size(), &options, &result);
    // The length is passed explicitly, so the copy does not depend on a terminator and would keep
    // a NUL inside the text.
    if (result.text != nullptr) out.text.assign(result.text, result.length);
    for (size_t i = 0; i < result.noteCount; ++i) out.notes.push_back(result.notes[i].text);
    out.items = result.items;
    // Must come after the copies above, since text and notes belong to the library's result. It
    // runs for a failed conversion too.
    vCal_FreeIcalResult(&result);
    return out;
}

// The way back takes no options: there is no stamp and no strict switch. Otherwise it follows the
// same steps as ToIcs, with the copies made before the free.
Converted ToVcs(const std::string& ics) {
    vCal_IcalResult result{};
    Converted out;
    out.code = vCal_FromICalendar(ics.data(), ics.size(), &result);
    if (result.text != nullptr) out.text.assign(result.text, result.length);
    for (size_t i = 0; i < result.noteCount; ++i) out.notes.push_back(result.notes[i].text);
    out.items = result.items;
    vCal_FreeIcalResult(&result);
    return out;
}

// The text with folds undone.
std::string Unfolded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\r\n ") == 0) {
            // Together with the loop's own step this passes over all three octets of the fold, so
            // "SUM\r\n MARY" becomes "SUMMARY". A line break without a space after it is a real
            // line end and is kept.
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Each line given must already end in CRLF, because the tests join lines by plain concatenation.
std::string Event(const std::string& lines) { return Calendar(Block("VEVENT", lines)); }

// libical does not refuse a calendar because of one bad line; it puts an X-LIC-ERROR property into
// the component instead. A non-null parse result therefore proves little, and the errors have to
// be counted through the whole tree.
int ErrorsIn(icalcomponent* c) {
    int n = icalcomponent_count_properties(c, ICAL_XLICERROR_PROPERTY);
    // The walk's position is kept inside c itself. The recursion only moves the positions of the
    // children, so it does not disturb this loop.
    for (icalcomponent* s = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); s != nullptr;
         s = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        n += ErrorsIn(s);
    return n;
}

// ---------------------------------------------------------------- the lines written

struct LineCase {
    // Shown through SCOPED_TRACE, so a failed check names its row.
    const char* id;
    std::string header;  // calendar lines after VERSION
    std::string item;    // lines of one VEVENT (or VTODO when todo)
    bool todo;
    std::vector<std::string> present;  // unfolded lines the output must hold
    std::vector<std::string> absent;   // texts it must not hold
};

// One hour on Monday 1 April 1996, in UTC. Many rows depend on these exact values: the alarm at
// 08:45 becomes TRIGGER:-PT15M and the one at 08:00 becomes -PT1H only because the start is 09:00.
const std::string kTimes = Lines({"DTSTART:19960401T090000Z", "DTEND:19960401T100000Z"});

// A row's item lines go into a single VEVENT or VTODO, and its header lines stand ahead of it in
// the calendar. The present entries must match whole lines, while an absent entry fails on any
// occurrence in the text, even inside a longer line.
std::vector<LineCase> LineCases() {
    // Two rows need some arithmetic. In created-modified, 12:00 local at +01 becomes 11:00Z, and
    // DTSTAMP takes the last-modified time rather than the fixed stamp. In exrule, five daily
    // dates run from 1 to 5 April, so UNTIL is the fifth; every second day, twice, gives 1 and 3
    // April, and these are written as EXDATE lines because the output holds no EXRULE.
    return {
        {"utc-times",
         "",
         kTimes + "SUMMARY:Staff\r\n",
         false,
         {"DTSTART:19960401T090000Z", "DTEND:19960401T100000Z", "SUMMARY:Staff"},
         {"TZID"}},
        {"floating-without-tz",
         "",
         Lines({"DTSTART:19960401T090000", "DTEND:19960401T100000"}),
         false,
         {"DTSTART:19960401T090000", "DTEND:19960401T100000"},
         {"TZID", "VTIMEZONE"}},
        {"tz-zone",
         "TZ:-05:00\r\n",
         Lines({"DTSTART:19960401T090000", "DTEND:19960401T100000"}),
         false,
         {"TZID:UTC-0500", "TZOFFSETTO:-0500", "DTSTART;TZID=UTC-0500:19960401T090000"},
         {}},
        {"daylight",
         "TZ:-05\r\nDAYLIGHT:TRUE;-04;19960407T025959;19961027T010000;EST;EDT\r\n",
         Lines({"DTSTART:19960601T090000", "DTEND:19960601T100000"}),
         false,
         {"TZID:EST/EDT UTC-0500", "BEGIN:DAYLIGHT", "DTSTART:19960407T025959", "TZOFFSETTO:-0400",
          "TZNAME:EDT", "DTSTART:19961027T010000", "DTSTART;TZID=EST/EDT UTC-0500:19960601T090000"},
         {}},
        {"all-day",
         "",
         Lines({"DTSTART:19960401T000000", "DTEND:19960403T000000"}),
         false,
         {"DTSTART;VALUE=DATE:19960401", "DTEND;VALUE=DATE:19960403"},
         {}},
        {"todo-status",
         "",
         Lines({"DUE:19960402T090000Z", "STATUS:NEEDS ACTION"}),
         true,
         {"STATUS:NEEDS-ACTION", "DUE:19960402T090000Z"},
         {}},
        {"event-status", "", kTimes + "STATUS:DECLINED\r\n", false, {"STATUS:CANCELLED"}, {}},
        // An event has no NEEDS-ACTION; the way back restores the word.
        {"event-needs-action",
         "",
         kTimes + "STATUS:NEEDS ACTION\r\n",
         false,
         {"STATUS:TENTATIVE", "X-VCAL-STATUS:NEEDS ACTION"},
         {}},
        // A phone's to-do with one moment as start and due keeps its due.
        {"todo-due-equals-start",
         "",
         Lines({"DTSTART:19960402T090000Z", "DUE:19960402T090000Z"}),
         true,
         {"DUE:19960402T090000Z"},
         {"DTSTART"}},
        {"attendee-without-brackets",
         "",
         kTimes + "ATTENDEE:'Heino' heino@test.com\r\n",
         false,
         {"ATTENDEE;CN=Heino;ROLE=REQ-PARTICIPANT:mailto:heino@test.com"},
         {}},
        {"attendee",
         "",
         kTimes + "ATTENDEE;ROLE=ATTENDEE;STATUS=NEEDS ACTION;RSVP=YES:John Smith "
                  "<js@host.com>\r\n",
         false,
         {"ATTENDEE;CN=John Smith;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:"
          "js@host.com"},
         {}},
        {"organizer",
         "",
         kTimes + "ATTENDEE;ROLE=ORGANIZER:boss@host.com\r\n",
         false,
         {"ORGANIZER:mailto:boss@host.com"},
         {}},
        {"categories",
         "",
         kTimes + "CATEGORIES:MEETING;PHONE CALL\r\n",
         false,
         {"CATEGORIES:MEETING,PHONE CALL"},
         {}},
        {"class-priority-transp",
         "",
         kTimes +
             Lines({"CLASS:PRIVATE", "PRIORITY:2", "TRANSP:1", "SEQUENCE:3", "URL:http://host/x"}),
         false,
         {"CLASS:PRIVATE", "PRIORITY:2", "TRANSP:TRANSPARENT", "SEQUENCE:3", "URL:http://host/x"},
         {}},
        {"text-escapes",
         "",
         kTimes + "SUMMARY:a, b; c\\\\d\r\n" +
             "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:one=0D=0Atwo\r\n",
         false,
         {"SUMMARY:a\\, b\\; c\\\\d", "DESCRIPTION:one\\ntwo"},
         {"QUOTED"}},
        {"created-modified",
         "TZ:+01\r\n",
         kTimes + Lines({"DCREATED:19960301T120000", "LAST-MODIFIED:19960302T120000Z"}),
         false,
         {"CREATED:19960301T110000Z", "LAST-MODIFIED:19960302T120000Z", "DTSTAMP:19960302T120000Z"},
         {}},
        {"stamp-without-dates", "", kTimes, false, {"DTSTAMP:20000101T000000Z"}, {}},
        {"x-lines", "", kTimes + "X-FOO;X-P=1:bar\r\n", false, {"X-FOO;X-P=1:bar"}, {}},
        {"display-alarm",
         "",
         kTimes + "DALARM:19960401T084500Z;PT5M;2;Wake up\r\n",
         false,
         {"ACTION:DISPLAY", "TRIGGER:-PT15M", "DURATION:PT5M", "REPEAT:2", "DESCRIPTION:Wake up"},
         {}},
        {"audio-alarm",
         "",
         kTimes + "AALARM;TYPE=WAVE:19960401T085000Z;;;file:///bell.wav\r\n",
         false,
         {"ACTION:AUDIO", "TRIGGER:-PT10M", "ATTACH;X-VCAL-TYPE=WAVE:file:///bell.wav"},
         {"REPEAT"}},
        {"mail-alarm",
         "",
         kTimes + "MALARM:19960401T080000Z;;;me@host.com;Bring slides\r\nSUMMARY:Talk\r\n",
         false,
         {"ACTION:EMAIL", "TRIGGER:-PT1H", "ATTENDEE:mailto:me@host.com",
          "DESCRIPTION:Bring slides", "SUMMARY:Talk"},
         {}},
        {"rdate-exdate",
         "",
         kTimes + Lines({"RDATE:19960410T090000Z;19960411T090000Z", "EXDATE:19960411T090000Z"}),
         false,
         {"RDATE:19960410T090000Z", "RDATE:19960411T090000Z", "EXDATE:19960411T090000Z"},
         {}},
        {"exrule",
         "",
         kTimes + Lines({"RRULE:D1 #5", "EXRULE:D2 #2"}),
         false,
         {"RRULE:FREQ=DAILY;UNTIL=19960405T090000Z", "EXDATE:19960401T090000Z",
          "EXDATE:19960403T090000Z"},
         {"EXRULE"}},
    };
}

// Each row is checked twice: its lines are searched in the unfolded text, and libical then reads
// the raw text. The first shows that the right values were written, the second that the whole is
// well formed.
TEST(ICalendarWriter, WritesEachPropertyInItsICalendarForm) {
    for (const LineCase& c : LineCases()) {
        SCOPED_TRACE(c.id);
        const std::string vcs = Calendar(Block(c.todo ? "VTODO" : "VEVENT", c.item),
                                         vcal_test::kVersionLine + c.header);
        const Converted out = ToIcs(vcs);
        ASSERT_EQ(out.code, 0);
        EXPECT_EQ(out.items, 1u);
        // Needed because some expected lines are longer than a physical line may be. The attendee
        // row's line, with name, role, status and reply flag, passes 75 octets and is folded in
        // the raw output.
        const std::string text = Unfolded(out.text);
        // The CRLF on both sides makes this a match of a full line, so SUMMARY:Staff would not be
        // satisfied by a longer summary that only begins that way.
        for (const std::string& line : c.present)
            EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << text;
        for (const std::string& word : c.absent)
            EXPECT_EQ(text.find(word), std::string::npos) << word << "\n" << text;
        // libical gets the text with its folds, so the folding is put to the test as well.
        icalcomponent* root = icalparser_parse_string(out.text.c_str());
        // This has to stop the test, since ErrorsIn would go on to use the null root. The check
        // after it only records a failure, so the free is still reached.
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(ErrorsIn(root), 0) << out.text;
        icalcomponent_free(root);
    }
}

// A UID in the input is kept as it stands. Without one it is derived from the item, so the same
// input gives the same UID, another summary gives another UID, and identical twins in one file
// still differ.
TEST(ICalendarWriter, UidIsKeptOrDerivedTheSameEachTime) {
    const std::string a = Event(kTimes + "SUMMARY:one\r\n");
    const std::string b = Event(kTimes + "SUMMARY:two\r\n");
    // The whole texts are compared, not just the UIDs. That works only because the stamp is fixed;
    // a clock time in DTSTAMP could differ between the two calls.
    const std::string first = ToIcs(a).text, again = ToIcs(a).text;
    EXPECT_EQ(first, again);
    // Takes the first UID line from its name up to the line end. With no UID in the text, substr
    // throws and the test fails rather than comparing two empty strings.
    auto uid = [](const std::string& text) {
        const size_t at = text.find("UID:");
        return text.substr(at, text.find("\r\n", at) - at);
    };
    EXPECT_NE(uid(first), uid(ToIcs(b).text));
    EXPECT_NE(ToIcs(Event(kTimes + "UID:abc@host\r\n")).text.find("\r\nUID:abc@host\r\n"),
              std::string::npos);
    // Two items alike in every line still get UIDs of their own.
    const std::string twice =
        ToIcs(Calendar(Block("VEVENT", kTimes) + Block("VEVENT", kTimes))).text;
    // Starting four octets further on, past the first "UID:", makes the helper find the second
    // event's UID.
    const size_t one = twice.find("UID:");
    EXPECT_NE(uid(twice), uid(twice.substr(one + 4)));
}

TEST(ICalendarWriter, FoldsAtSeventyFiveOctetsBetweenCharacters) {
    std::string summary;
    // Each group is 2 + 1 + 3 = 6 octets, 360 in all, so cuts fall at varying places in a
    // character. On the first line, "SUMMARY:" leaves 67 of 75 octets: eleven groups and one octet
    // of the next é. The writer has to break before that é, at 74.
    for (int i = 0; i < 60; ++i) summary += "\xC3\xA9t\xE2\x82\xAC";  // é t €
    const Converted out = ToIcs(Event(kTimes + "SUMMARY;CHARSET=UTF-8:" + summary + "\r\n"));
    ASSERT_EQ(out.code, 0);
    size_t start = 0;
    // Walks the physical lines, folds included, since the limit applies to them and not to the
    // unfolded ones.
    while (start < out.text.size()) {
        const size_t end = out.text.find("\r\n", start);
        // Requires that the last line is ended as well. It must stop the test, because going on
        // with npos would wrap start round to the front of the text and the loop would not end.
        ASSERT_NE(end, std::string::npos);
        // The count leaves out the CRLF but includes the leading space of a continued line.
        EXPECT_LE(end - start, 75u);
        if (end > start) {
            // In UTF-8 the second and later octets of a character have 10 as their top bits, so
            // masking with 0xC0 gives 0x80. A line starting with such an octet would mean that a
            // character was split.
            EXPECT_NE(static_cast<unsigned char>(out.text[start]) & 0xC0, 0x80);
        }
        // A continued line starts with a space, which would hide a split character from the check
        // above. So the octet behind the space is looked at too, once it is known to lie inside
        // the text.
        if (end + 3 < out.text.size() && out.text[end + 2] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(out.text[end + 3]) & 0xC0, 0x80);
        }
        start = end + 2;
    }
    // With the folds undone the summary must be octet for octet the input, and the CHARSET
    // parameter is gone.
    EXPECT_NE(Unfolded(out.text).find("SUMMARY:" + summary + "\r\n"), std::string::npos);
}

// Covers two kinds of failure: text without a calendar gives a nonzero code and no text, and a
// null input or result pointer gives the null argument code in either direction.
TEST(ICalendarWriter, InputWithoutCalendarGivesItsCode) {
    const std::string text = "no calendar here\r\n";
    const Converted out = ToIcs(text);
    EXPECT_NE(out.code, 0);
    EXPECT_TRUE(out.text.empty());
    vCal_IcalResult result{};
    EXPECT_EQ(vCal_ToICalendar(nullptr, 1, nullptr, &result), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_ToICalendar("x", 1, nullptr, nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_FromICalendar(nullptr, 1, &result), VCAL_ERR_NULL_ARG);
}

// ---------------------------------------------------------------- recurrence

// The engine's dates of a rule line for a DTSTART line, as "YYYYMMDD".
std::set<std::string> EngineDates(const std::string& rule, const std::string& dtstart,
                                  bool* usable) {
    // Dates are kept as text with year first, so the set's order is also date order. The
    // recurrence test relies on this to pick the second date.
    std::set<std::string> dates;
    HList list = nullptr;
    int32_t ok = 0;
    const int32_t code = vCal_GenerateDateFromRrule(&list, rule.c_str(), dtstart.c_str(), &ok);
    *usable = code == 0 && ok != 0 && list != nullptr;
    // A list may have been made even though the call failed or the rule was found unusable, so it
    // is freed on this path too.
    if (!*usable) {
        if (list != nullptr) KV_ListDestroy(&list);
        return dates;
    }
    unsigned char id[16];
    KV_Date date{};
    for (int32_t c = KV_ListGetFirst(list, id, &date); c == 0;
         c = KV_ListGetNext(list, id, &date)) {
        char text[16];
        // The engine counts months from 0 and libical from 1. Adding one here turns April, stored
        // as 3, into 04 and makes both sides comparable.
        std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month + 1, date.day);
        dates.insert(text);
    }
    KV_ListDestroy(&list);
    return dates;
}

// libical's occurrences of the first item of ics over kYearsChecked years,
// without its EXDATEs, as "YYYYMMDD" in the item's own zone.
std::set<std::string> LibicalDates(const std::string& ics, std::string* failure) {
    std::set<std::string> dates;
    icalcomponent* root = icalparser_parse_string(ics.c_str());
    // The comma expression sets the message and returns the empty set in one statement. Errors
    // found below only set the message and the walk goes on, so the caller can show the dates as
    // well.
    if (root == nullptr) return *failure = "libical read nothing", dates;
    if (ErrorsIn(root) != 0) *failure = "libical reported an error";
    // Only events are looked for, so the text given must hold a VEVENT; the lines below use it
    // without a check.
    icalcomponent* item = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    icalproperty* start = icalcomponent_get_first_property(item, ICAL_DTSTART_PROPERTY);
    icalproperty* rrule = icalcomponent_get_first_property(item, ICAL_RRULE_PROPERTY);
    (void)start;
    // With its zone, so that the UTC UNTIL compares as the instant it is.
    const icaltimetype dtstart = icalcomponent_get_dtstart(item);
    // Filled before any occurrence is added, because add filters against it. Days are compared,
    // not instants, so an EXDATE has to name the day in the start's own zone: written in UTC,
    // 23:30 in a zone west of Greenwich would name the day after.
    std::set<std::string> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(item, ICAL_EXDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(item, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype t = icalproperty_get_exdate(p);
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
        excluded.insert(text);
    }
    // Rule dates, the lone start and RDATEs all pass through here, so an EXDATE takes a day away
    // whichever way it came in.
    auto add = [&](const icaltimetype& t) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
        if (excluded.count(text) == 0) dates.insert(text);
    };
    if (rrule != nullptr) {
        icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        // UNTIL is in UTC for a zoned start; compare in the start's own terms.
        icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
        // The limit is exclusive: a start on 1 April 1996 is followed up to, but not including,
        // the same time on 1 April 2016. A rule that ends sooner stops the loop with a null time.
        icaltimetype limit = dtstart;
        limit.year += kYearsChecked;
        for (icaltimetype t = icalrecur_iterator_next(it);
             !icaltime_is_null_time(t) && icaltime_compare(t, limit) < 0;
             t = icalrecur_iterator_next(it))
            add(t);
        icalrecur_iterator_free(it);
    } else {
        // Without a rule the start is itself the first occurrence, and further dates can only come
        // from the RDATE lines below.
        add(dtstart);
    }
    // RDATEs are added whether or not there was a rule, so a recurrence written as single dates
    // compares just like one written as a rule.
    for (icalproperty* p = icalcomponent_get_first_property(item, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(item, ICAL_RDATE_PROPERTY))
        add(icalproperty_get_rdate(p).time);
    icalcomponent_free(root);
    return dates;
}

// The header places the start in a zone, or is empty for UTC and floating times. The start must
// carry a time part, since the test cuts it out at the last T.
struct Start {
    const char* dtstart;
    const char* header;
};

// The generated table: every form with several intervals, counts, end
// dates, positions and day lists, from starts on different week days and
// month positions, in UTC, floating and zoned time.
std::vector<std::string> Rules() {
    // Thirty bodies with seven endings each give 210 rules. Among them are awkward ones: day 31 in
    // months that lack it, a fifth Monday, an interval of 0, a count of 0, and a count well above
    // the small ones.
    std::vector<std::string> rules;
    const char* durations[] = {
        "", " #1", " #3", " #0", " #99", " 19970315T000000", " 20150101T000000Z"};
    const char* bodies[] = {
        "D1",
        "D2",
        "D7",
        "D0",
        "W1",
        "W1 MO",
        "W1 MO WE FR",
        "W2 TU TH",
        "W3 SU SA",
        "W1 TH",
        "MD1",
        "MD1 1 15",
        "MD2 31",
        "MD1 LD",
        "MD1 1-",
        "MD1 2- 10",
        "MD3 5 1- LD",
        "MP1",
        "MP1 1+ MO",
        "MP1 1- FR",
        "MP2 2+ 3+ TU",
        "MP1 5+ MO",
        "MP1 1+ 2- SU SA",
        "MP6 4+ WE",
        "YM1",
        "YM1 6 12",
        "YM2 1 2 3",
        "YD1",
        "YD1 1 100",
        "YD3 60 200 365",
    };
    for (const char* body : bodies)
        for (const char* d : durations) rules.push_back(std::string("RRULE:") + body + d);
    return rules;
}

// Five starts with 210 rules make 1050 cases. The starts include a late evening on the last of
// January, a leap day, and a day shortly after daylight time ends, where a wrong offset or month
// length would move dates.
TEST(ICalendarRecurrence, LibicalGivesTheEngineDatesForEveryRuleForm) {
    // The last start makes the checked span the next twenty years.
    const Start starts[] = {
        {"DTSTART:19960401T090000Z", ""},
        {"DTSTART:19960131T233000", ""},
        {"DTSTART:19960229T080000", "TZ:+01\r\n"},
        {"DTSTART:19961030T120000",
         "TZ:-05\r\nDAYLIGHT:TRUE;-04;19960407T020000;19961027T020000;EST;EDT\r\n"},
        {"DTSTART:20270105T073000", "TZ:+09\r\n"}};
    int compared = 0;
    for (const Start& start : starts) {
        for (const std::string& rule : Rules()) {
            SCOPED_TRACE(std::string(start.dtstart) + " " + rule);
            bool usable = false;
            std::set<std::string> engine = EngineDates(rule, start.dtstart, &usable);
            // The second date taken away by an EXDATE at the start's time of day.
            std::string exdate;
            // Done only when there is more than one date, so taking one away does not leave the
            // set empty and send the case down the branch for rules without dates.
            if (engine.size() > 1) {
                const std::string second = *std::next(engine.begin());
                // The last T is the one before the time, not one in the word DTSTART. A daily rule
                // from 19960401T090000Z thus gets EXDATE:19960402T090000Z, in the same time form
                // as the start.
                exdate = "EXDATE:" + second + std::strrchr(start.dtstart, 'T');
                // The engine call knew nothing of the EXDATE, so the expected set has to lose the
                // date by hand.
                engine.erase(second);
            }
            const std::string vcs =
                Calendar(Block("VEVENT", Lines({start.dtstart, rule}) +
                                             (exdate.empty() ? "" : exdate + "\r\n")),
                         vcal_test::kVersionLine + start.header);
            const Converted out = ToIcs(vcs);
            ASSERT_EQ(out.code, 0);
            // A rule the engine cannot use, or one that yields no date, must not stop the
            // conversion, but no RRULE may be written for it. There is nothing to compare then,
            // and the case is not counted.
            if (!usable || engine.empty()) {
                EXPECT_EQ(out.text.find("\r\nRRULE:"), std::string::npos);
                continue;
            }
            std::string failure;
            const std::set<std::string> theirs = LibicalDates(out.text, &failure);
            EXPECT_EQ(failure, "");
            // Collected by side, so that a failure shows whether dates were added or lost.
            std::string onlyTheirs, onlyEngine;
            for (const std::string& d : theirs)
                if (engine.count(d) == 0) onlyTheirs += " " + d;
            for (const std::string& d : engine)
                if (theirs.count(d) == 0) onlyEngine += " " + d;
            EXPECT_TRUE(onlyTheirs.empty() && onlyEngine.empty())
                << "libical only:" << onlyTheirs << "\nengine only:" << onlyEngine << "\n"
                << out.text;
            ++compared;
        }
    }
    // Guards against a test that passes by skipping: of the 1050 cases at most 149 may end in the
    // branch without dates.
    EXPECT_GT(compared, 900);
    std::printf("rule cases held against libical: %d\n", compared);
}

// The expected dates are those of the rule minus those of the EXRULE, both expanded by the engine
// from the same start. libical must arrive at the same set from the RRULE and EXDATE lines alone.
TEST(ICalendarRecurrence, ExruleBecomesTheExdatesItTakesAway) {
    const struct {
        const char* rule;
        const char* exrule;
    } pairs[] = {
        {"RRULE:D1 #30", "EXRULE:W1 SA SU #5"},
        {"RRULE:W1 MO WE FR #8", "EXRULE:MD1 1 2 3 4 5 6 7 #3"},
        {"RRULE:MP1 1+ 2+ MO #6", "EXRULE:YM1 2 #2"},
        {"RRULE:MD1 1 15 LD #12", "EXRULE:D7 #20"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p.rule) + " " + p.exrule);
        const std::string start = "DTSTART:19960401T090000";
        bool usable = false;
        std::set<std::string> engine = EngineDates(p.rule, start, &usable);
        // Checked before the next call overwrites the flag. Without it, an unusable rule would
        // leave an empty set to compare with.
        ASSERT_TRUE(usable);
        // Many dates of the EXRULE are not dates of the rule; erasing one that is absent changes
        // nothing.
        for (const std::string& d : EngineDates(p.exrule, start, &usable)) engine.erase(d);
        // The TZ line gives the start a zone, while the engine expanded it without one. Both name
        // local days, so the sets still agree.
        const Converted out = ToIcs(Calendar(Block("VEVENT", Lines({start, p.rule, p.exrule})),
                                             vcal_test::kVersionLine + "TZ:+02\r\n"));
        ASSERT_EQ(out.code, 0);
        EXPECT_EQ(out.text.find("EXRULE"), std::string::npos);
        std::string failure;
        // Compares both ways at once: a date left in by mistake fails just as one taken away too
        // many.
        EXPECT_EQ(LibicalDates(out.text, &failure), engine) << out.text;
        EXPECT_EQ(failure, "");
    }
}

// ---------------------------------------------------------------- back to vCalendar

struct BackCase {
    const char* id;
    std::string ics;                   // VCALENDAR body after VERSION and PRODID
    std::vector<std::string> present;  // lines of the vCalendar output
    std::vector<std::string> notes;    // words some note must hold
};

// The body has to end in CRLF, or END:VCALENDAR would be joined to its last line.
std::string ICalendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The change dates are given as yearly rules, while the DAYLIGHT line expected from them holds
// fixed moments. For an event in July 2024 the second Sunday in March is the 10th and the first
// Sunday in November is the 3rd, both at 02:00, and those are the moments the first row looks for.
const std::string kNewYork =
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
    "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
    "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
    "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n";

std::vector<BackCase> BackCases() {
    // One hour on Friday 5 January 2024, in UTC. The alarm row counts back from it: fifteen
    // minutes before 09:00 is the 08:45 in its DALARM line.
    const std::string times = "DTSTART:20240105T090000Z\r\nDTEND:20240105T100000Z\r\n";
    // In rule-forms, COUNT=4 becomes an end date: second Tuesdays and last Fridays give 9 and 26
    // January, then 13 and 23 February, so the rule ends on 23 February. The BYSETPOS rule, the
    // last weekday of a month, is written as the dates 31 January, 29 February and 29 March, with
    // the rule kept in an X line and a note made.
    return {
        {"zone-to-tz-daylight",
         kNewYork +
             "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20240101T000000Z\r\n"
             "DTSTART;TZID=America/New_York:20240705T090000\r\n"
             "DTEND;TZID=America/New_York:20240705T100000\r\nSUMMARY:Picnic\r\nEND:VEVENT\r\n",
         {"TZ:-05:00", "DAYLIGHT:TRUE;-04:00;20240310T020000;20241103T020000;EST;EDT",
          "DTSTART:20240705T090000", "DTEND:20240705T100000", "SUMMARY:Picnic"},
         {}},
        {"all-day",
         "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240107\r\n"
         "END:VEVENT\r\n",
         {"DTSTART:20240105T000000", "DTEND:20240107T000000", "X-VCAL-ALLDAY:TRUE"},
         {}},
        {"rule-forms",
         "BEGIN:VEVENT\r\nUID:c\r\n" + times +
             "RRULE:FREQ=MONTHLY;BYDAY=2TU,-1FR;COUNT=4\r\nEXDATE:20240109T090000Z\r\n"
             "END:VEVENT\r\n",
         {"RRULE:MP1 2+ TU 1- FR 20240223T090000Z", "EXDATE:20240109T090000Z"},
         {}},
        {"rule-without-basic-form",
         "BEGIN:VEVENT\r\nUID:d\r\n" + times +
             "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3\r\nEND:VEVENT\r\n",
         {"X-ICAL-RRULE:FREQ=MONTHLY;COUNT=3;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
          "RDATE:20240131T090000Z;20240229T090000Z;20240329T090000Z"},
         {"BYSETPOS"}},
        {"people-and-alarm",
         "BEGIN:VEVENT\r\nUID:e\r\n" + times +
             "ORGANIZER;CN=Boss:mailto:boss@host\r\n"
             "ATTENDEE;CN=Ann;ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=TRUE:mailto:ann@host\r\n"
             "STATUS:CONFIRMED\r\nCATEGORIES:WORK,TRAVEL\r\n"
             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\n"
             "END:VALARM\r\nEND:VEVENT\r\n",
         {"ATTENDEE;ROLE=ORGANIZER:Boss <boss@host>",
          "ATTENDEE;ROLE=ATTENDEE;EXPECT=REQUEST;STATUS=ACCEPTED;RSVP=YES:Ann <ann@host>",
          "STATUS:CONFIRMED", "CATEGORIES:TRAVEL", "X-VCAL-CATEGORIES:WORK",
          "DALARM:20240105T084500Z;;;Soon"},
         {}},
        // The viewer reads the kept words as they stand: plain UTF-8.
        {"categories-outside-the-table",
         "BEGIN:VEVENT\r\nUID:c2\r\n" + times + "CATEGORIES:MEETING,B\xC3\x9CRO\r\nEND:VEVENT\r\n",
         {"CATEGORIES:MEETING", "X-VCAL-CATEGORIES:B\xC3\x9CRO"},
         {}},
        {"losses-are-listed",
         "BEGIN:VJOURNAL\r\nUID:f\r\nSUMMARY:diary\r\nEND:VJOURNAL\r\n"
         "BEGIN:VEVENT\r\nUID:g\r\n" +
             times + "COMMENT:aside\r\nEND:VEVENT\r\n",
         {"UID:g"},
         {"VJOURNAL", "COMMENT"}},
        {"text-with-breaks",
         "BEGIN:VEVENT\r\nUID:h\r\n" + times +
             "DESCRIPTION:line one\\nline two\\, \\; \xC3\xA9\r\nEND:VEVENT\r\n",
         {"DESCRIPTION;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:line one=0D=0Aline two, \\; =C3=A9"},
         {}},
    };
}

// Besides the expected lines and notes, each output is fed back through the other converter, so a
// row also fails when the text has the right lines but cannot be read as vCalendar.
TEST(ICalendarReader, MapsWhatVCalendarHoldsAndListsTheRest) {
    for (const BackCase& c : BackCases()) {
        SCOPED_TRACE(c.id);
        const Converted out = ToVcs(ICalendar(c.ics));
        ASSERT_EQ(out.code, 0);
        for (const std::string& line : c.present)
            EXPECT_NE(out.text.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n"
                                                                                << out.text;
        for (const std::string& word : c.notes) {
            // One note holding the word is enough, whatever its place or other wording.
            bool found = false;
            for (const std::string& note : out.notes)
                found = found || note.find(word) != std::string::npos;
            EXPECT_TRUE(found) << word;
        }
        // What the reader writes, the engine's strict parser reads whole.
        const Converted again = ToIcs(out.text, true);
        EXPECT_EQ(again.code, 0);
        // Both directions must count the same items. An item that is only listed as a loss, such
        // as the journal, therefore cannot be counted as converted.
        EXPECT_EQ(again.items, out.items) << out.text;
        // A note with "line " in it is taken as a remark on a certain input line, which text
        // written by the reader itself must not cause.
        for (const std::string& note : again.notes)
            EXPECT_EQ(note.find("line "), std::string::npos) << note;
    }
}

// Most lines must return exactly as they went in, but some change form. The description gains a
// charset, and four Mondays from 1 April become a rule that ends on 22 April. UTC times stay UTC,
// the 17:00 due time stays local under the +02:00 zone, and the midnight-to-midnight event comes
// back with its midnights.
TEST(ICalendarReader, RoundTripKeepsItemsTimesAndTexts) {
    const std::string vcs = Calendar(
        Block("VEVENT", kTimes + Lines({"SUMMARY:Review, part 1", "LOCATION:Room 4",
                                        "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab",
                                        "CATEGORIES:MEETING;BUSINESS", "UID:r1", "RRULE:W1 MO #4",
                                        "PRIORITY:3", "CLASS:CONFIDENTIAL"})) +
            Block("VTODO",
                  Lines({"DUE:19960405T170000", "SUMMARY:Report", "STATUS:COMPLETED", "UID:r2"})) +
            Block("VEVENT", Lines({"DTSTART:19960410T000000", "DTEND:19960411T000000",
                                   "SUMMARY:Holiday", "UID:r3"})),
        vcal_test::kVersionLine + "TZ:+02:00\r\n");
    const Converted ics = ToIcs(vcs);
    ASSERT_EQ(ics.code, 0);
    const Converted back = ToVcs(ics.text);
    ASSERT_EQ(back.code, 0);
    // Events and to-dos are counted together: two of the first and one of the second.
    EXPECT_EQ(back.items, 3u);
    for (const char* line :
         {"DTSTART:19960401T090000Z", "DTEND:19960401T100000Z", "SUMMARY:Review, part 1",
          "LOCATION:Room 4", "DESCRIPTION;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab",
          "CATEGORIES:MEETING;BUSINESS", "UID:r1", "RRULE:W1 MO 19960422T090000Z", "PRIORITY:3",
          "CLASS:CONFIDENTIAL", "DUE:19960405T170000", "SUMMARY:Report", "STATUS:COMPLETED",
          "TZ:+02:00", "DTSTART:19960410T000000", "DTEND:19960411T000000"})
        EXPECT_NE(back.text.find(std::string("\r\n") + line + "\r\n"), std::string::npos)
            << line << "\n"
            << back.text;
}

// No row is expected to give a certain output, only an allowed one: either success with a text
// that starts as a calendar, or the code for a missing BEGIN:VCALENDAR. Any other code fails.
TEST(ICalendarReader, HostileInputGivesADefinedResult) {
    struct Case {
        const char* id;
        // A std::string rather than a char pointer, because the binary row starts with a NUL and
        // needs its length of 12 given explicitly.
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not-a-calendar", "hello\r\n"},
        {"binary", std::string("\0\xff\xfe BEGIN:\x01\x02", 12)},
        // libical names no kind for a component it does not know.
        {"unknown-component",
         "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VEV<NT\nDTSTART:19990618T090000\n"
         "END:VEVENT\nEND:VCALENDAR\n"},
        {"x-component", ICalendar("BEGIN:X-THING\r\nSUMMARY:a\r\nEND:X-THING\r\n")},
        {"cut-off", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:2024"},
        {"bad-values", ICalendar("BEGIN:VEVENT\r\nUID:x\r\nDTSTART;TZID=Nowhere:20240101T090000\r\n"
                                 "RRULE:FREQ=SECONDLY;COUNT=99999\r\nCATEGORIES:\r\nURL:\r\n"
                                 "ATTACH:\r\nBEGIN:VALARM\r\nTRIGGER:garbage\r\nEND:VALARM\r\n"
                                 "END:VEVENT\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Converted out = ToVcs(c.text);
        EXPECT_TRUE(out.code == 0 || out.code == VCAL_ERR_NO_BEGIN_VCALENDAR) << out.code;
        if (out.code == 0) {
            // Searching backwards from position 0 can match only at the front, so this tests that
            // the text starts with the calendar line.
            EXPECT_EQ(out.text.rfind("BEGIN:VCALENDAR\r\n", 0), 0u) << out.text;
        }
    }
}

// The version line decides, and only when it stands in the calendar itself ahead of any item.
// Letter case, bare line feeds, a byte order mark and UTF-16 must not change the answer.
TEST(ICalendarDetect, KnowsTheFormatByContentOnly) {
    struct Case {
        const char* id;
        // The UTF-16 row has a NUL in every character and so needs its length: 28 characters make
        // 56 octets. Its literal is split before the digits because \0 followed by 2 would be read
        // as one octal escape. The byte order mark is split from BEGIN for a like reason, as B
        // would extend the hex escape.
        std::string text;
        // VCAL_KIND_VCALENDAR is also the answer when there is no calendar at all, so it does not
        // prove that the text can be read.
        int32_t kind;
    } cases[] = {
        {"icalendar", "BEGIN:VCALENDAR\r\nPRODID:x\r\nVERSION:2.0\r\n", VCAL_KIND_ICALENDAR},
        {"lower-case-lf", "begin:vcalendar\nversion:2.0\n", VCAL_KIND_ICALENDAR},
        {"vcalendar", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n", VCAL_KIND_VCALENDAR},
        {"version-after-item", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nVERSION:2.0\r\n",
         VCAL_KIND_VCALENDAR},
        {"no-calendar", "VERSION:2.0\r\n", VCAL_KIND_VCALENDAR},
        {"bom",
         "\xEF\xBB\xBF"
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n",
         VCAL_KIND_ICALENDAR},
        {"utf16le",
         std::string("B\0E\0G\0I\0N\0:\0V\0C\0A\0L\0E\0N\0D\0A\0R\0\n\0V\0E\0R\0S\0I\0O\0N\0:\0"
                     "2\0.\0"
                     "0\0\n\0",
                     56),
         VCAL_KIND_ICALENDAR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vCal_DetectCalendar(c.text.data(), c.text.size()), c.kind) << c.id;
}

}  // namespace
