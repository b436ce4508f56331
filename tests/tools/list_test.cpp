// vcal list and vcal expand: the items and occurrences the query interface
// gives, in text and in JSON, at the chosen offset.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/support/tool_run.h"

namespace {

using nlohmann::json;
using tooltest::DataFile;
using tooltest::Lines;
using tooltest::RunTool;

// items.vcs: a UTC event, a floating-time event, an event that ends before
// it starts (refused by the query walk), a to-do, and a second calendar
// with TZ:-05:00 holding a floating-time event.
TEST(ToolList, TextColumnsAtTheChosenOffset) {
    struct Case {
        const char* id;
        std::vector<std::string> args;
        const char* tz;  // the machine's zone
        std::vector<std::string> lines;
    };
    // In time order across the two calendars; the event that ends before
    // it starts is not listed, and standard error and the status say so.
    const Case cases[] = {
        {"utc-machine",
         {"list", DataFile("items.vcs")},
         "UTC",
         {"event  1996-04-01 12:00  1996-04-01 13:30  other          -                     Utc "
          "meeting",
          "event  1996-04-01 17:00  1996-04-01 18:00  -              -                     New "
          "York lunch",
          "event  1996-04-02 09:00  1996-04-02 10:00  holiday        -                     "
          "Floating breakfast",
          "todo   -                 1996-04-05 17:00  away           -                     "
          "Report"}},
        // A time without zone stays as written; zoned times move.
        {"tz-option",
         {"list", "--tz=+02:00", DataFile("items.vcs")},
         "UTC",
         {"event  1996-04-01 14:00  1996-04-01 15:30  other          -                     Utc "
          "meeting",
          "event  1996-04-01 19:00  1996-04-01 20:00  -              -                     New "
          "York lunch",
          "event  1996-04-02 09:00  1996-04-02 10:00  holiday        -                     "
          "Floating breakfast",
          "todo   -                 1996-04-05 19:00  away           -                     "
          "Report"}},
        // Without --tz the user's zone is the default (fixed-offset zone so
        // the test does not depend on the date it runs). The floating
        // breakfast at 09:00 there is 14:00 UTC: after the New York lunch.
        {"machine-zone",
         {"list", DataFile("items.vcs")},
         "XST+05",
         {"event  1996-04-01 07:00  1996-04-01 08:30  other          -                     Utc "
          "meeting",
          "event  1996-04-01 12:00  1996-04-01 13:00  -              -                     New "
          "York lunch",
          "event  1996-04-02 09:00  1996-04-02 10:00  holiday        -                     "
          "Floating breakfast",
          "todo   -                 1996-04-05 12:00  away           -                     "
          "Report"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        tooltest::Run run = RunTool(c.args, "", c.tz);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("calendar 1, event 3: ends before it starts, left out"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(Lines(run.out), c.lines);
    }
}

TEST(ToolList, JsonHoldsTheRecordFields) {
    tooltest::Run run = RunTool({"list", "--json", "--tz=-05:00", DataFile("items.vcs")});
    ASSERT_EQ(run.status, 1) << run.err;  // the event that ends before it starts is left out
    json list = json::parse(run.out);
    EXPECT_EQ(list["zone"], "-05:00");
    EXPECT_EQ(list["version"], 1);
    EXPECT_EQ(list["command"], "list");
    const json& items = list["files"][0]["items"];
    ASSERT_EQ(items.size(), 4u);

    const json& meeting = items[0];
    EXPECT_EQ(meeting["kind"], "event");
    EXPECT_EQ(meeting["calendar"], 1);
    EXPECT_EQ(meeting["index"], 1);
    EXPECT_EQ(meeting["summary"], "Utc meeting");
    EXPECT_EQ(meeting["uid"], "utc-meeting@example");
    EXPECT_EQ(meeting["class"], "PRIVATE");
    EXPECT_EQ(meeting["priority"], 0);  // PRIORITY:1 of an event counts from 0
    EXPECT_EQ(meeting["dtstart"], (json{{"minutes", 2761200},
                                        {"utc", "1996-04-01T12:00:00Z"},
                                        {"local", "1996-04-01T07:00:00-05:00"}}));
    EXPECT_TRUE(meeting["due"].is_null());
    EXPECT_EQ(meeting["properties"],
              (json{"CATEGORIES", "CLASS", "DTSTART", "PRIORITY", "SUMMARY", "UID", "DTEND"}));

    // In time order: the New York lunch (17:00 UTC) comes before the
    // floating breakfast of the next day.
    const json& breakfast = items[2];
    EXPECT_EQ(breakfast["description"], "Line1\nLine2");  // quoted-printable decoded
    EXPECT_EQ(breakfast["category"], "holiday");
    EXPECT_EQ(breakfast["dtstart"]["utc"], "1996-04-02T14:00:00Z");  // 09:00 at -05:00
    EXPECT_TRUE(breakfast["priority"].is_null());

    const json& report = items[3];
    EXPECT_EQ(report["kind"], "todo");
    EXPECT_EQ(report["index"], 1);
    EXPECT_EQ(report["status"], "NEEDS ACTION");
    EXPECT_EQ(report["category"], "away");
    EXPECT_TRUE(report["dtstart"].is_null());

    const json& lunch = items[1];
    EXPECT_EQ(lunch["calendar"], 2);
    EXPECT_EQ(lunch["dtstart"]["utc"], "1996-04-01T17:00:00Z");  // the calendar's TZ wins
}

TEST(ToolList, AnItemThatCannotBeConvertedCostsOnlyItself) {
    // A bad DCREATED is only a warning to the parser, but the record
    // conversion fails on it; the items after it are still listed.
    const std::string input =
        "BEGIN:VCALENDAR\nVERSION:1.0\n"
        "BEGIN:VEVENT\nDTSTART:19960401T120000Z\nDTEND:19960401T130000Z\nSUMMARY:one\nEND:VEVENT\n"
        "BEGIN:VEVENT\nDTSTART:19960402T120000Z\nDCREATED:19960230T000000Z\n"
        "DTEND:19960402T130000Z\nSUMMARY:two\nEND:VEVENT\n"
        "BEGIN:VEVENT\nDTSTART:19960403T120000Z\nDTEND:19960403T130000Z\nSUMMARY:three\nEND:"
        "VEVENT\n"
        "BEGIN:VTODO\nSUMMARY:four\nEND:VTODO\nEND:VCALENDAR\n";
    tooltest::Run run = RunTool({"list", "--json", "-"}, input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vcal: -: calendar 1, event 2: cannot convert (day out of range), skipped\n");
    json items = json::parse(run.out)["files"][0]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["summary"], "one");
    EXPECT_EQ(items[1]["summary"], "three");
    EXPECT_EQ(items[1]["index"], 3);
    EXPECT_EQ(items[2]["summary"], "four");
}

TEST(ToolList, CalendarZoneTheWalkCannotReadIsLeftOut) {
    struct Case {
        const char* id;
        const char* zone;  // calendar lines before the to-do
        int status;
        // universal time of DUE:19960401T120000: in the calendar's zone, at
        // the offset of the DAYLIGHT period it falls in; else at --tz=+01:00
        const char* due;
        const char* err;
    };
    const Case cases[] = {
        // Phones write DAYLIGHT without zone names; the walk reads it.
        {"daylight-without-names", "TZ:+02\nDAYLIGHT:TRUE;+01;19960331T010000;19961027T020000;;\n",
         0, "1996-04-01T11:00:00Z", ""},
        {"tz-without-digits", "TZ:CEST\n", 1, "1996-04-01T11:00:00Z",
         "calendar 1: TZ unusable (a property without a usable value), times without zone "
         "taken at +01:00"},
        {"usable", "TZ:+02\nDAYLIGHT:TRUE;+03;19960331T010000;19961027T020000;EST;EDT\n", 0,
         "1996-04-01T09:00:00Z", ""},
        // Outside the period the TZ stands.
        {"after-the-period", "TZ:+02\nDAYLIGHT:TRUE;+03;19950402T010000;19951029T020000;EST;EDT\n",
         0, "1996-04-01T10:00:00Z", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string input = std::string("BEGIN:VCALENDAR\nVERSION:1.0\n") + c.zone +
                            "BEGIN:VTODO\nDUE:19960401T120000\nEND:VTODO\nEND:VCALENDAR\n";
        // The walk's own reading of the calendar's zone: no repair first.
        tooltest::Run run = RunTool({"list", "--strict", "--json", "--tz=+01:00", "-"}, input);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        json items = json::parse(run.out)["files"][0]["items"];
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]["due"]["utc"], c.due);
    }
}

// Phones write one DAYLIGHT line per year: a time without zone takes the
// offset of the period its own year names, in the agenda and in what
// export writes, as the viewer shows it.
TEST(ToolList, FloatingTimesTakeTheDaylightPeriodOfTheirYear) {
    const std::string input =
        "BEGIN:VCALENDAR\nVERSION:1.0\nTZ:+01\n"
        "DAYLIGHT:TRUE;+02;20230326T010000;20231029T010000;CET;CEST\n"
        "DAYLIGHT:TRUE;+02;20240331T010000;20241027T010000;CET;CEST\n"
        "BEGIN:VEVENT\nSUMMARY:summer 2023\nDTSTART:20230715T100000\nDTEND:20230715T110000\n"
        "END:VEVENT\n"
        "BEGIN:VEVENT\nSUMMARY:winter\nDTSTART:20240115T100000\nDTEND:20240115T110000\n"
        "END:VEVENT\n"
        "BEGIN:VEVENT\nSUMMARY:summer 2024\nDTSTART:20240715T100000\nDTEND:20240715T110000\n"
        "END:VEVENT\nEND:VCALENDAR\n";
    const char* utc[] = {"2023-07-15T08:00:00Z", "2024-01-15T09:00:00Z", "2024-07-15T08:00:00Z"};
    for (const char* mode : {"--strict", "--tz=UTC"}) {
        SCOPED_TRACE(mode);
        tooltest::Run run = RunTool({"list", "--json", mode, "-"}, input);
        json items = json::parse(run.out)["files"][0]["items"];
        ASSERT_EQ(items.size(), 3u) << run.err;
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]["dtstart"]["utc"], utc[i]);
    }
    tooltest::Run exported = RunTool({"export", "-"}, input);
    for (const char* line : {"DTSTART:20230715T080000Z", "DTSTART:20240115T090000Z",
                             "DTSTART:20240715T080000Z", "DTEND:20240715T090000Z"})
        EXPECT_NE(exported.out.find(line), std::string::npos) << line << "\n" << exported.out;
}

TEST(ToolList, TextsCannotSteerTheTerminal) {
    const std::string input = "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\n"
                              "SUMMARY;ENCODING=QUOTED-PRINTABLE:a\x1B[2Jb=0Ac\x07\n"
                              "END:VTODO\nEND:VCALENDAR\n";
    tooltest::Run run = RunTool({"list", "-"}, input);
    ASSERT_EQ(Lines(run.out).size(), 1u);
    EXPECT_NE(run.out.find("a?[2Jb c?\n"), std::string::npos) << run.out;
}

TEST(ToolList, JsonReadsTextsThatAreNotUtf8AsLatin1) {
    const std::string input =
        "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:Caf\xE9 \xC3\xA9\nEND:VTODO\n"
        "BEGIN:VTODO\nSUMMARY:Caf\xC3\xA9\nEND:VTODO\nEND:VCALENDAR\n";
    tooltest::Run run = RunTool({"list", "--json", "-"}, input);
    json items = json::parse(run.out)["files"][0]["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["summary"], "Caf\xC3\xA9 \xC3\x83\xC2\xA9");
    EXPECT_EQ(items[1]["summary"], "Caf\xC3\xA9");
}

// recur.vcs: a daily rule of five with one EXDATE and two RDATEs (one on a
// day the rule also gives), an event that does not recur, and a weekly
// to-do on two week days.
// The last minute of the years date-time values hold is listed and
// written back as it stands; a year after them is moved into them by the
// lenient read, with the date as written kept beside it, and left out by
// the strict one, which says so in its status.
TEST(ToolList, TheLastYearOfTheWindow) {
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n";
    const std::string last = head + "DTSTART:20991231T235900Z\r\nDTEND:20991231T235900Z\r\n" +
                             "SUMMARY:last\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const tooltest::Run list = RunTool({"list", "--json", "-"}, last);
    ASSERT_EQ(list.status, 0) << list.err;
    const json item = json::parse(list.out)["files"][0]["items"][0];
    EXPECT_EQ(item["dtstart"]["utc"], "2099-12-31T23:59:00Z");
    const tooltest::Run exported = RunTool({"export", "-"}, last);
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::vector<std::string> lines = Lines(exported.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DTSTART:20991231T235900Z"), lines.end());

    const std::string after = head + "DTSTART:21000101T100000Z\r\nDTEND:21000101T110000Z\r\n" +
                              "SUMMARY:after\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const tooltest::Run lenient = RunTool({"cat", "-"}, after);
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_NE(lenient.out.find("DTSTART:20990101T100000Z\r\n"), std::string::npos) << lenient.out;
    EXPECT_NE(lenient.out.find("X-VCAL-DTSTART:21000101T100000Z\r\n"), std::string::npos);
    EXPECT_NE(lenient.err.find("1 repair made before reading"), std::string::npos) << lenient.err;
    const tooltest::Run strict = RunTool({"list", "--strict", "-"}, after);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out.find("after"), std::string::npos);
}

TEST(ToolExpand, OccurrencesInTimeOrderWithoutRepeats) {
    tooltest::Run run = RunTool({"expand", DataFile("recur.vcs")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string none = "-              -                     ";
    const std::vector<std::string> expected = {
        "event  1996-04-01 09:00  1996-04-01 10:00  " + none + "Daily stand-up",
        "todo   1996-04-01 18:00  1996-04-01 19:00  " + none + "Mondays and Wednesdays",
        "event  1996-04-02 09:00  1996-04-02 10:00  " + none + "Daily stand-up",
        "todo   1996-04-03 18:00  1996-04-03 19:00  " + none + "Mondays and Wednesdays",
        "event  1996-04-04 09:00  1996-04-04 10:00  " + none + "Daily stand-up",
        "event  1996-04-05 09:00  1996-04-05 10:00  " + none + "Daily stand-up",
        "todo   1996-04-08 18:00  1996-04-08 19:00  " + none + "Mondays and Wednesdays",
        "event  1996-04-10 09:00  1996-04-10 10:00  " + none + "Daily stand-up",
        "todo   1996-04-10 18:00  1996-04-10 19:00  " + none + "Mondays and Wednesdays",
    };
    EXPECT_EQ(Lines(run.out), expected);
}

TEST(ToolExpand, JsonGivesRecordAndOccurrences) {
    tooltest::Run run = RunTool({"expand", "--json", "--tz=+01:00", DataFile("recur.vcs")});
    ASSERT_EQ(run.status, 0) << run.err;
    json items = json::parse(run.out)["files"][0]["items"];
    ASSERT_EQ(items.size(), 2u);
    const json& daily = items[0];
    EXPECT_EQ(daily["summary"], "Daily stand-up");
    EXPECT_EQ(daily["rruleDates"],
              (json{"1996-04-01", "1996-04-02", "1996-04-03", "1996-04-04", "1996-04-05"}));
    ASSERT_EQ(daily["exdate"].size(), 1u);
    EXPECT_EQ(daily["exdate"][0]["utc"], "1996-04-03T09:00:00Z");
    ASSERT_EQ(daily["rdate"].size(), 2u);
    const json& occurrences = daily["occurrences"];
    ASSERT_EQ(occurrences.size(), 5u);
    EXPECT_EQ(occurrences[0], (json{{"start",
                                     {{"minutes", 2761020},
                                      {"utc", "1996-04-01T09:00:00Z"},
                                      {"local", "1996-04-01T10:00:00+01:00"}}},
                                    {"end",
                                     {{"minutes", 2761080},
                                      {"utc", "1996-04-01T10:00:00Z"},
                                      {"local", "1996-04-01T11:00:00+01:00"}}},
                                    {"duration", 60},
                                    {"place", 0}}));
    EXPECT_EQ(occurrences[4]["start"]["utc"], "1996-04-10T09:00:00Z");
    // A to-do without DTEND lasts the default hour.
    EXPECT_EQ(items[1]["occurrences"][0]["duration"], 60);
}

}  // namespace
