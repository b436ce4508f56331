// The repair pass: one row per kind of fault real files show (input, the
// lines the output must hold or must not hold, the note it gives), clean
// streams that pass byte for byte, and every corpus file against the
// table of items a person recognises in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvlib/kv_list.h"
#include "support/corpus_items.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_repair.h"
#include "support/calendar_text.h"
#include "support/records.h"

namespace {

namespace fs = std::filesystem;

// Owned copy of a repair result, so a test can go on reading it after the library's memory has
// been freed. Read note texts from noteTexts, never through the text pointers inside notes, as
// those come from the result that Repair frees before it returns.
struct Repaired {
    int32_t code = -1;
    std::string text;
    std::vector<vCal_RepairNote> notes;  // texts copied into noteTexts
    // Runs parallel to notes: noteTexts[i] is the text of notes[i].
    std::vector<std::string> noteTexts;
    // Counts whole items left out of the output. A line removed from an item that stays does not
    // show here but as a note with VCAL_REPAIR_DROPPED_LINE.
    uint64_t dropped = 0;
    bool unchanged = false;
};

// Runs the memory form of the repair and copies all that the tests look at before freeing it. The
// return code is handed on unchecked, so each test must compare code with VCAL_OK itself.
Repaired Repair(const std::string& input) {
    // The fields are read below whatever code comes back, so the helper counts on the call to set
    // them on return.
    vCal_RepairResult result;
    Repaired r;
    r.code = vCal_RepairMemory(input.data(), input.size(), &result);
    // The length is passed on instead of relying on a terminator, so a zero byte inside the text
    // would not cut the copy short. A null text leaves the string empty, since assign must not be
    // given a null pointer.
    if (result.text != nullptr) r.text.assign(result.text, result.length);
    for (size_t i = 0; i < result.noteCount; ++i) {
        r.notes.push_back(result.notes[i]);
        r.noteTexts.push_back(result.notes[i].text);
    }
    r.dropped = result.itemsDropped;
    r.unchanged = result.unchanged == 1;
    // Has to come after the copies above, as the text and the notes are read out of result.
    vCal_FreeRepairResult(&result);
    return r;
}

// What the strict parser says of a text: its code, its error messages and how many items it kept.
// Warnings are not recorded, because a stream with warnings still counts as clean here.
struct Strict {
    int32_t code = -1;
    std::string errors;
    vCal_StreamCounts counts{};
};

// Checks a text with the strict parser, which serves as an independent judge of what the repair
// wrote. The stream is only a pair of pointers to the first byte and one past the last, so text
// must stay alive and unmodified during the call.
Strict StrictCheck(const std::string& text) {
    vCal_MemoryStream source{text.data(), text.data() + text.size()};
    Strict s;
    // Both message pointers start as null, so the calls to free below do no harm when the parser
    // hands back no messages.
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    s.code = vCal_CheckStream(&source, vCal_MemoryNextByte, &errors, &warnings, nullptr, nullptr,
                              &versionFound, version, &s.counts);
    // Copied before the free, and only when there is a text, since a std::string cannot be built
    // from a null pointer.
    if (errors != nullptr) s.errors = errors;
    std::free(errors);
    std::free(warnings);
    return s;
}

// Splits at LF and takes off one CR, so LF and CRLF files give the same lines. Only one CR goes:
// "SUMMARY:a\r\r\n" would come back as "SUMMARY:a\r", which is how the cr-cr-lf row can tell that
// the doubled CR was really repaired. The line end at the close of the text adds no empty last
// line, so an empty entry means a real blank line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, not parts of them. A search for "DTSTART:x" is therefore not satisfied by
// "X-VCAL-DTSTART:x", and "EXDATE:20010103T100000Z" is not found in a merged line that holds it as
// its second date. The tables of present and absent lines depend on both.
bool HasLine(const std::string& text, const std::string& wanted) {
    const std::vector<std::string> lines = Lines(text);
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

using vcal_test::Calendar;

// Wraps property lines as an event. The lines bring their own line ends, so a caller must close
// the last one with CRLF too.
std::string Event(const std::string& lines) { return vcal_test::Block("VEVENT", lines); }

// What every repaired text must be: read by the strict parser without an
// error, and a fixed point of the repair.
void ExpectStrictFixedPoint(const std::string& repaired) {
    // The parser's messages and the whole text are printed on failure, as the return code alone
    // would not show which line was refused.
    const Strict strict = StrictCheck(repaired);
    EXPECT_EQ(strict.code, VCAL_OK) << strict.errors << "\n" << repaired;
    // The flag and the bytes are both checked: a repair that reported "unchanged" while altering
    // the text, or the reverse, fails one of the two.
    const Repaired again = Repair(repaired);
    EXPECT_TRUE(again.unchanged) << repaired;
    EXPECT_EQ(again.text, repaired);
}

struct Row {
    const char* id;
    std::string input;
    // Matched by HasLine, so a line must be given in full and without its line end.
    std::vector<std::string> present;  // exact lines of the output
    // Lines that must be gone, also matched in full. An entry of "" demands that the output has no
    // blank line.
    std::vector<std::string> absent;
    // Action and text must be met by the same note. Other notes may be present beside it.
    int32_t action;          // a note with this action ...
    // Null switches the note check off, and action is then not read, as in the cr-cr-lf,
    // iso-date-time and time-with-offset rows.
    const char* noteText;    // ... whose text holds this
    uint64_t events, todos;  // what the strict parser keeps of the output
};

// Date-only rows show that an end date is exclusive: 20010101 to 20010104 ends at 20010104T000000,
// but an end equal to the start moves on a day, to 20010102T000000, so that the event fills its
// day. A missing end works the same way, so 20010228 ends at 20010301T000000. Times carry over
// into the neighbouring day or year: 20011231T240000 becomes 20020101T000000, and 00:30 at +0100
// becomes 23:30Z on the day before.
TEST(RepairRows, EveryKindOfFaultGivesItsLinesAndNote) {
    // Years outside the window are moved to its nearest edge, 1981 to 1991 and 2105 to 2099, and
    // the original line stays under an X-VCAL- name. A leap day needs a year that has one, so
    // 19880229 goes to 1992, not 1991. An RDATE of 1900 is not moved but only kept aside.
    const std::string start = "DTSTART:20010101T100000Z\r\n";
    // A sound one-hour pair of times. Rows about other properties build on it, so that the times
    // themselves need no repair and add no notes of their own. Rows about a missing end use start
    // alone.
    const std::string times = start + "DTEND:20010101T110000Z\r\n";
    // Rules in iCalendar form are rewritten where vCalendar has an equal:
    // FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10 gives W2 MO WE #10, the last Friday -1FR gives
    // 1- FR, and a rule without an end gets #0, which repeats for ever. BYHOUR has no counterpart,
    // so that rule is kept whole as X-VCAL-RRULE. The other rows follow the same line: a value
    // that can be read is rewritten, one that cannot is put under an X-VCAL- name, and only lines
    // with nothing worth keeping are dropped.
    const std::vector<Row> rows = {
        {"blank-line-between-events",
         Calendar(Event(times + "SUMMARY:a\r\n") + "\r\n" + Event(times + "SUMMARY:b\r\n")),
         {"SUMMARY:a", "SUMMARY:b"},
         {""},
         VCAL_REPAIR_CHANGED,
         "empty line removed",
         1 + 1,
         0},
        {"cr-cr-lf",
         "BEGIN:VCALENDAR\r\r\nVERSION:1.0\r\r\nBEGIN:VEVENT\r\r\nSUMMARY:a\r\r\n" +
             std::string("DTSTART:20010101T100000Z\r\r\nDTEND:20010101T110000Z\r\r\n") +
             "END:VEVENT\r\r\nEND:VCALENDAR\r\r\n",
         {"SUMMARY:a"},
         {},
         0,
         nullptr,
         1,
         0},
        {"date-only-all-day",
         Calendar(Event("DTSTART:20010101\r\nDTEND:20010101\r\nSUMMARY:new year\r\n")),
         {"DTSTART:20010101T000000", "DTEND:20010102T000000", VCAL_REPAIR_ALLDAY_LINE},
         {},
         VCAL_REPAIR_CHANGED,
         "all-day",
         1,
         0},
        {"date-only-several-days",
         Calendar(Event("DTSTART:20010101\r\nDTEND:20010104\r\n")),
         {"DTSTART:20010101T000000", "DTEND:20010104T000000", VCAL_REPAIR_ALLDAY_LINE},
         {},
         VCAL_REPAIR_CHANGED,
         "all-day",
         1,
         0},
        {"date-only-without-end",
         Calendar(Event("DTSTART:20010228\r\n")),
         {"DTSTART:20010228T000000", "DTEND:20010301T000000", VCAL_REPAIR_ALLDAY_LINE},
         {},
         VCAL_REPAIR_CHANGED,
         "DTEND added",
         1,
         0},
        {"missing-dtend",
         Calendar(Event(start + "SUMMARY:reminder\r\n")),
         {"DTEND:20010101T100000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "ends when it starts",
         1,
         0},
        {"missing-dtstart",
         Calendar(Event("DTEND:20010101T110000Z\r\n")),
         {"DTSTART:20010101T110000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "starts when it ends",
         1,
         0},
        {"end-before-start",
         Calendar(Event("DTSTART:20010101T100000Z\r\nDTEND:20010101T090000Z\r\nRRULE:\r\n")),
         {"DTEND:20010101T100000Z"},
         {"DTEND:20010101T090000Z"},
         VCAL_REPAIR_CHANGED,
         "before DTSTART",
         1,
         0},
        {"byte-ff-inside-a-line",
         Calendar("BEGIN:VTODO\r\nSUMMARY:caf\xFF\r\nEND:VTODO\r\nBEGIN:VTODO\r\nSUMMARY:b\r\n"
                  "END:VTODO\r\n"),
         {"SUMMARY:caf\xEF\xBF\xBD", "SUMMARY:b"},
         {},
         VCAL_REPAIR_CHANGED,
         "0xFF",
         0,
         2},
        {"no-times-kept-as-todo",
         Calendar(Event("SUMMARY:undated\r\n")),
         {"BEGIN:VTODO", "SUMMARY:undated"},
         {"BEGIN:VEVENT"},
         VCAL_REPAIR_CHANGED,
         "to-do",
         0,
         1},
        {"hour-24",
         Calendar(Event("DTSTART:20011231T240000\r\nDTEND:20020101T010000\r\n")),
         {"DTSTART:20020101T000000"},
         {},
         VCAL_REPAIR_CHANGED,
         "hour 24",
         1,
         0},
        {"iso-date-time",
         Calendar(Event("DTSTART:2001-01-01T10:00:00Z\r\n" +
                        std::string("DTEND:2001-01-01T11:00:00Z\r\n"))),
         {"DTSTART:20010101T100000Z", "DTEND:20010101T110000Z"},
         {},
         0,
         nullptr,
         1,
         0},
        {"birthday-before-1991",
         Calendar(Event("DTSTART:19811227T230000Z\r\nDTEND:19811228T225900Z\r\n"
                        "RRULE:YM1 #0\r\nSUMMARY:John Doe\r\nAALARM:19811227T220000Z;;0;\r\n")),
         {"DTSTART:19911227T230000Z", "DTEND:19911228T225900Z", "RRULE:YM1 #0",
          "X-VCAL-DTSTART:19811227T230000Z", "X-VCAL-DTEND:19811228T225900Z",
          "X-VCAL-AALARM:19811227T220000Z;;0;"},
         {},
         VCAL_REPAIR_CHANGED,
         "year 1981",
         1,
         0},
        {"leap-day-before-1991",
         Calendar(Event("DTSTART:19880229\r\nRRULE:YM1 #0\r\n")),
         {"DTSTART:19920229T000000", "DTEND:19920301T000000"},
         {},
         VCAL_REPAIR_CHANGED,
         "moved to 1992",
         1,
         0},
        {"year-after-window",
         Calendar(Event("DTSTART:21050101T100000Z\r\n")),
         {"DTSTART:20990101T100000Z", "DTEND:20990101T100000Z", "X-VCAL-DTSTART:21050101T100000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "year 2105",
         1,
         0},
        {"rule-end-after-window",
         Calendar(Event(times + "RRULE:MP1 1+ TH 21001231T000000\r\n")),
         {"RRULE:MP1 1+ TH 20991231T000000", "X-VCAL-RRULE:MP1 1+ TH 21001231T000000"},
         {},
         VCAL_REPAIR_CHANGED,
         "end date",
         1,
         0},
        {"rule-end-without-date",
         Calendar(Event(times + "RRULE:MP1 5+ MO TU WE T090000Z\r\n")),
         {"RRULE:MP1 5+ MO TU WE"},
         {},
         VCAL_REPAIR_CHANGED,
         "names no date",
         1,
         0},
        {"rdate-before-1991-of-a-todo",
         Calendar("BEGIN:VTODO\r\nDUE:20050418T040000\r\nRDATE:19000425T120000\r\n"
                  "END:VTODO\r\n"),
         {"DUE:20050418T040000", "X-VCAL-RDATE:19000425T120000"},
         {"RDATE:19000425T120000"},
         VCAL_REPAIR_CHANGED,
         "kept as X-VCAL-RDATE:19000425T120000",
         0,
         1},
        {"unknown-categories",
         Calendar(Event(times + "CATEGORIES:Birthday;BUSINESS;X-Test\r\n")),
         {"CATEGORIES:BUSINESS", "X-VCAL-CATEGORIES:Birthday;X-Test"},
         {},
         VCAL_REPAIR_CHANGED,
         "X-VCAL-CATEGORIES",
         1,
         0},
        // The words kept aside are written decoded, as the viewer shows
        // that line as it stands.
        {"quoted-printable-categories",
         Calendar(Event(
             times + "CATEGORIES;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:MEETING;B=C3=9CRO\r\n")),
         {"CATEGORIES;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:MEETING",
          "X-VCAL-CATEGORIES:B\xC3\x9CRO"},
         {},
         VCAL_REPAIR_CHANGED,
         "X-VCAL-CATEGORIES",
         1,
         0},
        {"categories-with-commas",
         Calendar(Event(times + "CATEGORIES:Foo,Bar\r\n")),
         {"X-VCAL-CATEGORIES:Foo;Bar"},
         {"CATEGORIES:Foo,Bar"},
         VCAL_REPAIR_CHANGED,
         "X-VCAL-CATEGORIES",
         1,
         0},
        {"icalendar-rule-weekly",
         Calendar(Event(times + "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10\r\n")),
         {"RRULE:W2 MO WE #10"},
         {},
         VCAL_REPAIR_CHANGED,
         "iCalendar form",
         1,
         0},
        {"icalendar-rule-monthly-by-position",
         Calendar(Event(times + "RRULE:FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20011231\r\n")),
         {"RRULE:MP1 1- FR 20011231T000000"},
         {},
         VCAL_REPAIR_CHANGED,
         "iCalendar form",
         1,
         0},
        {"icalendar-rule-yearly-for-ever",
         Calendar(Event(times + "RRULE:FREQ=YEARLY\r\n")),
         {"RRULE:YM1 #0"},
         {},
         VCAL_REPAIR_CHANGED,
         "iCalendar form",
         1,
         0},
        {"icalendar-rule-beyond-vcalendar",
         Calendar(Event(times + "RRULE:FREQ=DAILY;BYHOUR=9,17\r\n")),
         {"X-VCAL-RRULE:FREQ=DAILY;BYHOUR=9,17"},
         {},
         VCAL_REPAIR_CHANGED,
         "X-VCAL-RRULE",
         1,
         0},
        {"time-with-offset",
         Calendar(Event("DTSTART:20010101T003000+0100\r\nDTEND:2001-01-01T10:00:00-05:00\r\n")),
         {"DTSTART:20001231T233000Z", "DTEND:20010101T150000Z"},
         {},
         0,
         nullptr,
         1,
         0},
        {"exdate-day-alone-takes-the-start-time",
         Calendar(Event(times + "RRULE:D1 #5\r\nEXDATE:20010103\r\nEXDATE:20010104\r\n")),
         {"EXDATE:20010103T100000Z;20010104T100000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "merged",
         1,
         0},
        {"weekdays-with-commas",
         Calendar(Event(times + "RRULE:W1 MO,WE #0\r\n")),
         {"RRULE:W1 MO WE #0"},
         {},
         VCAL_REPAIR_CHANGED,
         "RRULE",
         1,
         0},
        {"md-day-with-plus",
         Calendar(Event(times + "RRULE:MD1 13+ #5\r\n")),
         {"RRULE:MD1 13 #5"},
         {},
         VCAL_REPAIR_CHANGED,
         "\"+\"",
         1,
         0},
        {"md-from-the-end-kept-aside",
         Calendar(Event(times + "RRULE:MD1 1- #5\r\n")),
         {"X-VCAL-RRULE:MD1 1- #5"},
         {"RRULE:MD1 1- #5"},
         VCAL_REPAIR_CHANGED,
         "X-VCAL-RRULE",
         1,
         0},
        {"empty-aalarm",
         Calendar(Event(times + "AALARM:\r\nDALARM:\r\n")),
         {},
         {"AALARM:"},
         VCAL_REPAIR_DROPPED_LINE,
         "AALARM without a run time",
         1,
         0},
        {"alarm-empty-snooze-at-end",
         Calendar(Event(times + "AALARM:20010101T090000Z;\r\n")),
         {"AALARM:20010101T090000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "AALARM",
         1,
         0},
        {"empty-rrule",
         Calendar(Event(times + "RRULE:\r\n")),
         {},
         {"RRULE:"},
         VCAL_REPAIR_DROPPED_LINE,
         "empty RRULE",
         1,
         0},
        {"prodid-inside-event",
         Calendar(Event(times + "PRODID:-//phone//EN\r\n")),
         {"PRODID:-//phone//EN"},
         {},
         VCAL_REPAIR_CHANGED,
         "moved from the item",
         1,
         0},
        {"tz-inside-event",
         Calendar(Event(times + "TZ:+0000\r\n")),
         {"TZ:+00:00"},
         {},
         VCAL_REPAIR_CHANGED,
         "moved from the item",
         1,
         0},
        {"version-inside-event",
         "BEGIN:VCALENDAR\r\n" + Event("VERSION:1.0\r\n" + times + "RRULE:\r\n") +
             "END:VCALENDAR\r\n",
         {"VERSION:1.0"},
         {},
         VCAL_REPAIR_CHANGED,
         "moved from the item",
         1,
         0},
        {"second-exdate-merged",
         Calendar(Event(times + "RRULE:D1 #10\r\nEXDATE:20010102T100000Z\r\n"
                                "EXDATE:20010103T100000Z\r\n")),
         {"EXDATE:20010102T100000Z;20010103T100000Z"},
         {"EXDATE:20010103T100000Z"},
         VCAL_REPAIR_CHANGED,
         "merged",
         1,
         0},
        {"status-needs-action",
         Calendar("BEGIN:VTODO\r\nSTATUS:NEEDS_ACTION\r\nEND:VTODO\r\n"),
         {"STATUS:NEEDS ACTION"},
         {},
         VCAL_REPAIR_CHANGED,
         "NEEDS_ACTION",
         0,
         1},
        {"status-unknown-kept-aside",
         Calendar(Event(times + "STATUS:3\r\n")),
         {"X-VCAL-STATUS:3"},
         {"STATUS:3"},
         VCAL_REPAIR_CHANGED,
         "X-VCAL-STATUS",
         1,
         0},
        {"tz-without-colon",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:+0124\r\n" + Event(times) + "END:VCALENDAR\r\n",
         {"TZ:+01:24"},
         {},
         VCAL_REPAIR_CHANGED,
         "TZ",
         1,
         0},
        {"tz-name-dropped",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:CEST\r\n" + Event(times) + "END:VCALENDAR\r\n",
         {},
         {"TZ:CEST"},
         VCAL_REPAIR_DROPPED_LINE,
         "times stay local",
         1,
         0},
        {"version-not-1.0",
         "BEGIN:VCALENDAR\r\nVERSION:1.1.4\r\n" + Event(times) + "END:VCALENDAR\r\n",
         {"VERSION:1.0"},
         {"VERSION:1.1.4"},
         VCAL_REPAIR_CHANGED,
         "1.1.4",
         1,
         0},
        {"x-in-header",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nX-WR-CALNAME:home\r\n" + Event(times) +
             "END:VCALENDAR\r\n",
         {},
         {"X-WR-CALNAME:home"},
         VCAL_REPAIR_DROPPED_LINE,
         "X-WR-CALNAME",
         1,
         0},
        {"begin-with-trailing-colon",
         Calendar("BEGIN:VEVENT:\r\n" + start + "END:VEVENT:\r\n"),
         {"BEGIN:VEVENT", "END:VEVENT"},
         {"BEGIN:VEVENT:"},
         VCAL_REPAIR_CHANGED,
         "BEGIN:VEVENT:",
         1,
         0},
        {"no-calendar-around-event",
         Event(times + "SUMMARY:bare\r\n"),
         {"BEGIN:VCALENDAR", "VERSION:1.0", "SUMMARY:bare", "END:VCALENDAR"},
         {},
         VCAL_REPAIR_CHANGED,
         "BEGIN:VCALENDAR added",
         1,
         0},
        {"truncated",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n" + times + "SUMMARY:cut\r\nATT",
         {"SUMMARY:cut", "END:VEVENT", "END:VCALENDAR"},
         {},
         VCAL_REPAIR_DROPPED_LINE,
         "ATT",
         1,
         0},
        {"parameter-broken-across-lines",
         Calendar(
             Event(times + "ATTENDEE;ROLE=ATTENDEE;STATUS=NEEDS \r\nACTION;RSVP=YES:a@b.c\r\n")),
         {"ATTENDEE;ROLE=ATTENDEE;STATUS=NEEDS ACTION;RSVP=YES:a@b.c"},
         {},
         VCAL_REPAIR_CHANGED,
         "joined",
         1,
         0},
        {"valarm-skipped",
         Calendar(Event(times + "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n")),
         {"DTSTART:20010101T100000Z"},
         {"TRIGGER:-PT15M"},
         VCAL_REPAIR_DROPPED_LINE,
         "VALARM",
         1,
         0},
        {"unreadable-date-kept-aside",
         Calendar(Event(start + "DTEND:--------T------Z\r\n")),
         {"X-VCAL-DTEND:--------T------Z", "DTEND:20010101T100000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "no date-time",
         1,
         0},
        // The parser refuses a time line for a byte behind its name: the
        // line is kept aside and the time it gives written again, so the
        // item keeps its start, end or due time and is not left out.
        {"refused-dtend-written-again",
         Calendar(Event(start + "DTEND\x1a:20010101T110000Z\r\nSUMMARY:a\r\n")),
         {"DTEND:20010101T110000Z", "X-VCAL-DTEND\x1a:20010101T110000Z", "SUMMARY:a"},
         {},
         VCAL_REPAIR_CHANGED,
         "DTEND written again as DTEND:20010101T110000Z",
         1,
         0},
        {"refused-due-written-again",
         Calendar("BEGIN:VTODO\r\nDUE\x1a:20010101T110000Z\r\nSUMMARY:t\r\nEND:VTODO\r\n"),
         {"DUE:20010101T110000Z", "X-VCAL-DUE\x1a:20010101T110000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "DUE written again",
         0,
         1},
        {"second-dtstart-kept-aside",
         Calendar(Event(times + "DTSTART:20010101T120000Z\r\n")),
         {"DTSTART:20010101T100000Z", "X-VCAL-DTSTART:20010101T120000Z"},
         {},
         VCAL_REPAIR_CHANGED,
         "X-VCAL-DTSTART",
         1,
         0},
    };
    for (const Row& row : rows) {
        // Puts the row's id into each failure message below, the only hint to which row of the
        // loop failed.
        SCOPED_TRACE(row.id);
        const Repaired r = Repair(row.input);
        // A failed ASSERT leaves the whole test, so the rows after it are not run. The EXPECT
        // checks below let the loop go on and report several rows at once.
        ASSERT_EQ(r.code, VCAL_OK);
        // Each row holds a fault, so a text handed through untouched is a failure even if it
        // happens to contain the wanted lines.
        EXPECT_FALSE(r.unchanged);
        // Holds for the rows with VCAL_REPAIR_DROPPED_LINE too: the truncated row loses its line
        // "ATT" but keeps the event around it.
        EXPECT_EQ(r.dropped, 0u);
        for (const std::string& line : row.present)
            EXPECT_TRUE(HasLine(r.text, line)) << line << "\n" << r.text;
        // Needed beside the present lines, because a repair that added the good line and left the
        // bad one in place would pass without it.
        for (const std::string& line : row.absent) EXPECT_FALSE(HasLine(r.text, line)) << line;
        if (row.noteText != nullptr) {
            bool found = false;
            // The index is used for both vectors, as the action stands in notes and the copied
            // text in noteTexts.
            for (size_t i = 0; i < r.notes.size(); ++i)
                found = found || (r.notes[i].action == row.action &&
                                  r.noteTexts[i].find(row.noteText) != std::string::npos);
            EXPECT_TRUE(found) << "no note with \"" << row.noteText << "\"";
        }
        // Covers the notes that the row does not name: whatever the repair reports must come with
        // a text.
        for (size_t i = 0; i < r.notes.size(); ++i) EXPECT_FALSE(r.noteTexts[i].empty());
        const Strict strict = StrictCheck(r.text);
        // Counted by the strict parser from the output, so an item that the repair wrote but the
        // parser leaves out shows up as a wrong number.
        EXPECT_EQ(strict.counts.eventsKept, row.events);
        EXPECT_EQ(strict.counts.todosKept, row.todos);
        ExpectStrictFixedPoint(r.text);
    }
}

// Note lines refer to the input, not to the repaired text, where removed and added lines would
// shift the numbers.
TEST(RepairNotes, ComeInInputOrderWithTheirLines) {
    const std::string input = Calendar(Event("DTSTART:20010101\r\nSUMMARY:a\r\n") + "\r\n" +
                                       Event("STATUS:NEEDS_ACTION\r\nDTSTART:20010102T100000\r\n"));
    const Repaired r = Repair(input);
    // Without a note the loop below would have nothing to compare and would pass.
    ASSERT_FALSE(r.notes.empty());
    // Equal numbers are allowed, as one line may give more than one note. The order must only
    // never step back.
    for (size_t i = 1; i < r.notes.size(); ++i) EXPECT_LE(r.notes[i - 1].line, r.notes[i].line);
    // The blank line is line 7, the STATUS line 9.
    bool blank = false, status = false;
    for (const vCal_RepairNote& note : r.notes) {
        // Gathered with "or" over all notes, so further notes on the same lines, or on others, do
        // no harm.
        blank = blank || (note.line == 7 && note.action == VCAL_REPAIR_CHANGED);
        status = status || (note.line == 9 && note.action == VCAL_REPAIR_CHANGED);
    }
    EXPECT_TRUE(blank);
    EXPECT_TRUE(status);
}

TEST(RepairKeepAside, AValueNoRepairReadsKeepsItsTextUnderAnXName) {
    // DTSTART:x is no date: the line is kept as X-VCAL-DTSTART, and the
    // event, left with no time at all, is kept as a to-do.
    const Repaired r = Repair(Calendar(Event("SUMMARY:x\r\nDTSTART:x\r\n")));
    ASSERT_EQ(r.code, VCAL_OK);
    // Changing the kind of an item is not dropping it, so the count stays at zero.
    EXPECT_EQ(r.dropped, 0u);
    EXPECT_TRUE(HasLine(r.text, "X-VCAL-DTSTART:x"));
    EXPECT_TRUE(HasLine(r.text, "BEGIN:VTODO"));
    // Also shows that the line put aside is left alone by a second pass and is not read as a
    // DTSTART again.
    ExpectStrictFixedPoint(r.text);
}

// Guards the promise that a sound file is not touched: inputs are gathered first, two by hand and
// the rest from disk, with the strict parser as the filter, and then each must come back with the
// same bytes and no notes.
TEST(RepairPassThrough, CleanStreamsComeOutByteForByte) {
    std::vector<std::string> inputs = {
        Calendar(Event("DTSTART:20010101T100000Z\r\nDTEND:20010101T110000Z\r\n")),
        // LF line ends and a warning (unknown property) are clean too.
        "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nFOO:1\nEND:VTODO\nEND:VCALENDAR\n",
    };
    // Every fixture and real-world file the strict parser reads cleanly.
    size_t corpusFiles = 0;
    for (const char* dir : {VCAL_TEST_DATA_DIR, VCAL_CORPUS_DIR}) {
        // With an error code the filesystem calls report trouble without throwing, so a folder
        // that does not exist is passed over.
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
            // An exact comparison: a file ending in ".VCS" is not picked up.
            if (entry.path().extension() != ".vcs") continue;
            // Binary mode keeps CRLF as it is on platforms that translate line ends. Without it
            // the comparison byte for byte would not be made on the real file.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // Files with errors belong to the other tests. Warnings do not change the code checked
            // here, so files that only warn stay in.
            if (StrictCheck(text.str()).code != VCAL_OK) continue;
            inputs.push_back(text.str());
            // The comparison adds 0 or 1. One side is made a std::string so that the contents are
            // compared and not two pointers.
            corpusFiles += dir == std::string(VCAL_CORPUS_DIR);
        }
    }
    // Two inputs are written out above, so more than two means that at least one file was found on
    // disk.
    ASSERT_GT(inputs.size(), 2u);
    // The corpus is optional: clean files are demanded from it only where the folder exists.
    if (fs::is_directory(VCAL_CORPUS_DIR)) {
        EXPECT_GT(corpusFiles, 0u);
    }
    for (const std::string& input : inputs) {
        const Repaired r = Repair(input);
        ASSERT_EQ(r.code, VCAL_OK);
        // Flag, text and notes are three separate outputs of the repair, and each one has to say
        // that nothing happened.
        EXPECT_TRUE(r.unchanged);
        EXPECT_EQ(r.text, input);
        EXPECT_TRUE(r.notes.empty());
    }
}

// Inputs the fuzzer found and hand-made traps (tests/data/repair/), and the
// parser's regressions: each repaired text reads cleanly and stays as it is.
TEST(RepairHostile, EveryTrapGivesACleanFixedPoint) {
    // Counts the files that really went through the fixed-point check.
    size_t seen = 0;
    for (const char* folder : {"/repair", "/regress"}) {
        // Takes each entry of the folder whatever its extension and does not look into subfolders.
        // The form without an error code throws when the folder is missing, which fails the test.
        for (const auto& entry : fs::directory_iterator(std::string(VCAL_TEST_DATA_DIR) + folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            SCOPED_TRACE(entry.path().filename().string());
            const Repaired r = Repair(text.str());
            ASSERT_EQ(r.code, VCAL_OK);
            // An input with nothing worth keeping may come out empty. There is no calendar to
            // check then, and the file does not count as seen.
            if (r.text.empty()) continue;
            ExpectStrictFixedPoint(r.text);
            ++seen;
        }
    }
    // Fails when the folders are empty or when each repair gave an empty text, cases in which the
    // loop above would have checked nothing.
    EXPECT_GT(seen, 0u);
    // A property whose name starts like END is kept aside, and a VALARM
    // that is never closed ends at the END:VEVENT, so the to-do after it
    // is kept.
    std::ifstream in(std::string(VCAL_TEST_DATA_DIR) + "/repair/names-read-as-block-lines.vcs");
    std::ostringstream text;
    text << in.rdbuf();
    const Repaired r = Repair(text.str());
    // ENDDATE and BEGINNER start with the letters of END and BEGIN. Taken for block lines they
    // would close or open an item in the wrong place.
    EXPECT_TRUE(HasLine(r.text, "X-VCAL-ENDDATE:20010102"));
    EXPECT_TRUE(HasLine(r.text, "X-VCAL-BEGINNER:yes"));
    EXPECT_TRUE(HasLine(r.text, "SUMMARY:after"));
    // The alarm's own lines go with it. Its TRIGGER must not end up in the event around it.
    EXPECT_FALSE(HasLine(r.text, "TRIGGER:-PT5M"));
}

// The stream and memory forms are run on the same input and compared, then the argument checks and
// the empty input are tried on a result that is freed once at the end.
TEST(RepairInterface, StreamAndMemoryAgreeAndArgumentsAreChecked) {
    const std::string input = Calendar(Event("DTSTART:20010101\r\n"));
    // The stream form gets its bytes one by one from the callback and is told no length, while the
    // memory form knows the size from the start. Both must still give the same text and the same
    // number of notes.
    vCal_MemoryStream source{input.data(), input.data() + input.size()};
    vCal_RepairResult fromStream;
    ASSERT_EQ(vCal_RepairStream(&source, vCal_MemoryNextByte, &fromStream), VCAL_OK);
    const Repaired fromMemory = Repair(input);
    // Must be read before the free below, as the string is built from the result's own memory.
    EXPECT_EQ(std::string(fromStream.text, fromStream.length), fromMemory.text);
    EXPECT_EQ(fromStream.noteCount, fromMemory.notes.size());
    // A zero byte follows the text and is not counted in length, so C code can use the text as a
    // string.
    EXPECT_EQ(fromStream.text[fromStream.length], '\0');
    vCal_FreeRepairResult(&fromStream);
    // Freeing also resets the pointer, so no stale address is left in the struct.
    EXPECT_EQ(fromStream.text, nullptr);

    vCal_RepairResult result;
    // Null data is refused only because the size is 1. The same null with size 0 is accepted as
    // empty input further down.
    EXPECT_EQ(vCal_RepairMemory(nullptr, 1, &result), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_RepairMemory("x", 1, nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_RepairStream(nullptr, vCal_MemoryNextByte, &result), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_RepairStream(&source, nullptr, &result), VCAL_ERR_NULL_ARG);
    // Nothing to compare: the call has to return without a crash.
    vCal_FreeRepairResult(nullptr);
    // Empty input: nothing to repair, nothing to keep.
    ASSERT_EQ(vCal_RepairMemory(nullptr, 0, &result), VCAL_OK);
    EXPECT_EQ(result.length, 0u);
    vCal_FreeRepairResult(&result);
}

// Builds the UTF-16 form of a clean calendar by hand and expects the UTF-8 form back, so the
// encoding is the one thing the repair has to change.
TEST(RepairInput, Utf16IsReadAsUtf8WithANote) {
    const std::string utf8 = Calendar(Event("DTSTART:20010101T100000Z\r\n"
                                            "DTEND:20010101T110000Z\r\nSUMMARY:caf\xC3\xA9\r\n"));
    std::string utf16 = "\xFF\xFE";  // little-endian mark
    // Widens each character to two bytes, low byte first, to match the mark: "B" (0x42) becomes 42
    // 00.
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // In UTF-8 the letter is C3 A9: 3 * 64 + 0x29 = 233 = 0xE9, so its UTF-16 form is E9 00.
        // Only this one two-byte character is handled. Another one in the text would need its own
        // case.
        if (c == 0xC3) {  // the one non-ASCII character: U+00E9
            utf16 += '\xE9';
            // Appended as a character on purpose: the string literal "\0" would count as empty and
            // add nothing.
            utf16 += '\0';
            // Steps over the second byte, A9, which the two bytes just written already cover.
            ++i;
            continue;
        }
        utf16 += static_cast<char>(c);
        utf16 += '\0';
    }
    const Repaired r = Repair(utf16);
    ASSERT_EQ(r.code, VCAL_OK);
    // The calendar itself is clean, but the output bytes differ from the input, so the result must
    // not be flagged as unchanged.
    EXPECT_FALSE(r.unchanged);
    // Equal to the text without any mark, so the byte order mark must not be carried over either.
    EXPECT_EQ(r.text, utf8);
    // One note for the whole file, not one for each line that was converted.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.noteTexts[0].find("UTF-16"), std::string::npos);
}

// Every corpus file: the repaired text parses strictly without an error,
// a second repair changes nothing, and every item of the table is there
// with its kind and summary.
TEST(RepairCorpus, EveryFileKeepsEveryItemAPersonRecognises) {
    const std::vector<vcal_test::CorpusFile> table =
        vcal_test::ReadCorpusItems(vcal_test::CorpusItemsPath(VCAL_SOURCE_DIR));
    // Stands before the skip, so an unreadable or empty table is reported even where the corpus is
    // not installed.
    ASSERT_FALSE(table.empty());
    if (!fs::is_directory(VCAL_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    size_t files = 0;
    for (const vcal_test::CorpusFile& file : table) {
        SCOPED_TRACE(file.name);
        std::ifstream in(fs::path(VCAL_CORPUS_DIR) / file.name, std::ios::binary);
        // A missing file does not stop the run. The count at the end reports it after the files
        // that are there have been checked.
        if (!in) continue;
        ++files;
        std::ostringstream text;
        text << in.rdbuf();
        const Repaired r = Repair(text.str());
        ASSERT_EQ(r.code, VCAL_OK);
        // No item may be given up in real files, not even one that the repair could report
        // properly as dropped.
        EXPECT_EQ(r.dropped, 0u);
        ExpectStrictFixedPoint(r.text);

        // Points into r.text, which must stay unmodified while the parser reads from it.
        vCal_MemoryStream source{r.text.data(), r.text.data() + r.text.size()};
        PTreeHandle tree = nullptr;
        char* errors = nullptr;
        char* warnings = nullptr;
        int32_t versionFound = 0;
        char version[VCAL_PARSER_VERSION_SIZE] = {};
        ASSERT_EQ(vCal_ParseTreeFromStreamGet(&tree, &source, vCal_MemoryNextByte, &errors,
                                              &warnings, nullptr, nullptr, &versionFound, version,
                                              0),
                  VCAL_OK);
        std::free(errors);
        std::free(warnings);
        std::vector<vcal_test::CorpusItem> found;
        // Calendars form a linked list, as a file may hold more than one. Items of all of them are
        // gathered into one list for the comparison.
        for (const VCalendarNode* cal = tree->firstCalendar; cal != nullptr; cal = cal->next) {
            // Events and to-dos of one calendar are kept in two lists; the
            // table lists them in file order, which is the same order
            // within each kind.
            for (int kind = 0; kind < 2; ++kind) {
                // The two node types are unrelated, so the walk holds them as an untyped pointer
                // and kind tells which type it really is.
                const void* node = kind == 0 ? static_cast<const void*>(cal->events)
                                             : static_cast<const void*>(cal->todos);
                while (node != nullptr) {
                    PropertyParam record;
                    // Cleared for each node, so that a field the conversion does not fill reads as
                    // null and nothing is left from the item before.
                    std::memset(&record, 0, sizeof record);
                    // The conversion gets an untyped node and learns from this code what it points
                    // to: 2 goes with the events list and 3 with the to-dos. A code that does not
                    // match the node would have it read as the wrong struct.
                    const uint16_t type = kind == 0 ? 2 : 3;
                    ChangeFormatPTreeToCTime(node, type, &record, nullptr, 0);
                    vcal_test::CorpusItem item;
                    item.kind = kind == 0 ? 'E' : 'T';
                    // An item without a summary is compared as an empty string. Spaces at both
                    // ends are then taken off, tabs are not.
                    std::string summary = record.Summary != nullptr ? record.Summary : "";
                    while (!summary.empty() && summary.back() == ' ') summary.pop_back();
                    while (!summary.empty() && summary.front() == ' ') summary.erase(0, 1);
                    item.summary = summary;
                    found.push_back(item);
                    // Only after the summary has been copied. The node still belongs to the tree,
                    // so the step to the next one is sound.
                    vcal_test::ReleaseRecord(&record);
                    // The cast must follow kind, because next is reached through the real type of
                    // the node.
                    node =
                        kind == 0
                            ? static_cast<const void*>(static_cast<const VEventNode*>(node)->next)
                            : static_cast<const void*>(static_cast<const VTodoNode*>(node)->next);
                }
            }
        }
        // The nodes are walked up to here, so the tree can go only now. The items in found hold
        // their own copies.
        DestroyParseTree(&tree);
        // Compares the total first. A difference here ends the test with the file named by the
        // trace.
        ASSERT_EQ(found.size(), file.items.size());
        // Each kind is compared by itself, so an event that came out as a to-do fails even when
        // its summary is right.
        for (char kind : {'E', 'T'}) {
            std::vector<std::string> want, got;
            for (const auto& i : file.items)
                if (i.kind == kind) want.push_back(i.summary);
            for (const auto& i : found)
                if (i.kind == kind) got.push_back(i.summary);
            // Sorted on both sides, so the order of items is not tested but repeated summaries
            // are: two items named alike must be found twice.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << kind;
        }
    }
    // Fails when a file of the table could not be opened, so an incomplete corpus does not pass
    // unnoticed.
    EXPECT_EQ(files, table.size());
}

}  // namespace
