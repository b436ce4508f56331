// vcal list and vcal expand as an agenda: items of several files in time
// order, date ranges, zones of the system's database with their daylight
// saving, the --format template, the expansion limit and --until, and the
// one JSON shape of every command.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/support/tool_run.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using tooltest::DataFile;
using tooltest::Lines;
using tooltest::RunTool;

// agenda-a.vcs: a meeting in January and one in July (UTC, with
// locations), a to-do with a floating DUE and a description but no
// summary. agenda-b.vcs: a floating lunch and a daily rule without end.
const std::string kA = DataFile("agenda-a.vcs");
const std::string kB = DataFile("agenda-b.vcs");
const std::string kNone = "-              -                     ";

TEST(ToolAgenda, ListsEveryFileInTimeOrder) {
    struct Case {
        const char* id;
        std::vector<std::string> args;
        const char* tz;  // the user's zone
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Berlin is at +01:00 in winter and +02:00 in summer: every time is
        // shown with the offset of its own day. The floating lunch stays at
        // the wall time written; the to-do shows its description's first
        // line; the long location is cut to its column.
        {"two-files-berlin",
         {"list", kA, kB},
         "Europe/Berlin",
         {"event  2024-01-01 09:00  2024-01-01 09:30  " + kNone + "Daily forever",
          "event  2024-01-15 10:00  2024-01-15 11:00  -              Room 1                "
          "Winter meeting",
          "event  2024-02-01 12:00  2024-02-01 13:00  " + kNone + "Floating lunch",
          "todo   -                 2024-03-01 17:00  " + kNone + "Pay the rent",
          "event  2024-07-15 11:00  2024-07-15 12:00  -              Conference centre "
          "a\xE2\x80\xA6  Summer meeting"}},
        // --tz overrides the user's zone, by name or as an offset.
        {"zone-name-option",
         {"list", "--tz=America/New_York", kA},
         "UTC",
         {"event  2024-01-15 04:00  2024-01-15 05:00  -              Room 1                "
          "Winter meeting",
          "todo   -                 2024-03-01 17:00  " + kNone + "Pay the rent",
          "event  2024-07-15 05:00  2024-07-15 06:00  -              Conference centre "
          "a\xE2\x80\xA6  Summer meeting"}},
        // "local" is the user's zone again, whatever --tz said before it.
        {"local-after-a-name",
         {"list", "--tz=America/New_York", "--tz=local", kA},
         "Europe/Berlin",
         {"event  2024-01-15 10:00  2024-01-15 11:00  -              Room 1                "
          "Winter meeting",
          "todo   -                 2024-03-01 17:00  " + kNone + "Pay the rent",
          "event  2024-07-15 11:00  2024-07-15 12:00  -              Conference centre "
          "a\xE2\x80\xA6  Summer meeting"}},
        {"plus-fourteen",
         {"list", "--tz=+14:00", kA},
         "UTC",
         {"event  2024-01-15 23:00  2024-01-16 00:00  -              Room 1                "
          "Winter meeting",
          "todo   -                 2024-03-01 17:00  " + kNone + "Pay the rent",
          "event  2024-07-15 23:00  2024-07-16 00:00  -              Conference centre "
          "a\xE2\x80\xA6  Summer meeting"}},
        // A range keeps what overlaps it; a date alone in --to takes in the
        // whole day, so the to-do due at 17:00 on it is kept.
        {"range",
         {"list", "--from=2024-02-01", "--to=2024-03-01", kA, kB},
         "Europe/Berlin",
         {"event  2024-02-01 12:00  2024-02-01 13:00  " + kNone + "Floating lunch",
          "todo   -                 2024-03-01 17:00  " + kNone + "Pay the rent"}},
        {"range-with-times",
         {"list", "--from=2024-01-15T10:30", "--to=2024-01-15T10:45", kA, kB},
         "Europe/Berlin",
         {"event  2024-01-15 10:00  2024-01-15 11:00  -              Room 1                "
          "Winter meeting"}},
        {"format",
         {"list", "--format={start-iso}|{title}|{location}|{kind}", kA},
         "Europe/Berlin",
         {"2024-01-15T10:00:00+01:00|Winter meeting|Room 1|event", "|Pay the rent||todo",
          "2024-07-15T11:00:00+02:00|Summer meeting|Conference centre at the old harbour|event"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        tooltest::Run run = RunTool(c.args, "", c.tz);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Lines(run.out), c.lines);
    }
}

TEST(ToolAgenda, JsonTimesCarryTheOffsetOfTheirDay) {
    tooltest::Run run = RunTool({"list", "--json", "--tz=Europe/Berlin", kA});
    ASSERT_EQ(run.status, 0) << run.err;
    json list = json::parse(run.out);
    EXPECT_EQ(list["zone"], "Europe/Berlin");
    const json& items = list["files"][0]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["dtstart"]["local"], "2024-01-15T10:00:00+01:00");
    EXPECT_EQ(items[2]["dtstart"]["local"], "2024-07-15T11:00:00+02:00");
    // The floating due date is a Berlin wall time: 17:00 at +01:00.
    EXPECT_EQ(items[1]["due"]["utc"], "2024-03-01T16:00:00Z");
    EXPECT_TRUE(items[1]["summary"].is_null());
    EXPECT_EQ(items[1]["title"], "Pay the rent");
    // Text and JSON agree: "-" in a column is null here.
    EXPECT_TRUE(items[1]["category"].is_null());
    EXPECT_TRUE(items[1]["location"].is_null());
}

TEST(ToolAgenda, ExpandSaysWhereItsLimitStoppedARule) {
    tooltest::Run limited = RunTool({"expand", kB});
    EXPECT_EQ(limited.status, 0) << limited.err;
    std::vector<std::string> lines = Lines(limited.out);
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[0], "event  2024-01-01 08:00  2024-01-01 08:30  " + kNone + "Daily forever");
    EXPECT_EQ(lines[59], "event  2024-02-29 08:00  2024-02-29 08:30  " + kNone + "Daily forever");
    EXPECT_EQ(limited.err,
              "vcal: " + kB +
                  ": calendar 1, event 2 (Daily forever): the rule goes on; expansion "
                  "stopped at its limit of 60 occurrences (--until DATE gives more)\n");
    json expanded = json::parse(RunTool({"expand", "--json", kB}).out);
    EXPECT_EQ(expanded["files"][0]["items"][0]["expansionLimit"], 60);

    // --until goes past the limit, up to and including the day given.
    tooltest::Run until = RunTool({"expand", "--until=2024-04-01", kB});
    EXPECT_EQ(until.status, 0);
    EXPECT_EQ(until.err, "");
    lines = Lines(until.out);
    ASSERT_EQ(lines.size(), 92u);
    EXPECT_EQ(lines[91], "event  2024-04-01 08:00  2024-04-01 08:30  " + kNone + "Daily forever");

    // A rule with its own count within the limit names none.
    tooltest::Run counted = RunTool({"expand", DataFile("recur.vcs")});
    EXPECT_EQ(counted.err, "");
}

TEST(ToolAgenda, EveryCommandGivesOneJsonShape) {
    const std::string missing = DataFile("no-such-file.vcs");
    for (const char* command : {"check", "list", "expand"}) {
        SCOPED_TRACE(command);
        tooltest::Run run = RunTool({command, "--json", kA, missing});
        EXPECT_EQ(run.status, 2);
        // Laid out exactly as nlohmann-json lays it out, keys in order.
        ordered_json ordered = ordered_json::parse(run.out);
        EXPECT_EQ(ordered.dump(2) + "\n", run.out);
        json whole = json::parse(run.out);
        EXPECT_EQ(whole["version"], 1);
        EXPECT_EQ(whole["command"], command);
        ASSERT_EQ(whole["files"].size(), 2u);
        for (const json& file : whole["files"]) {
            for (const char* key : {"file", "readError", "result", "tree", "status"})
                EXPECT_TRUE(file.contains(key)) << key << " in " << file.dump();
        }
        EXPECT_EQ(whole["files"][0]["file"], kA);
        EXPECT_EQ(whole["files"][0]["status"], 0);
        EXPECT_EQ(whole["files"][0]["readError"], nullptr);
        EXPECT_EQ(whole["files"][1]["status"], 2);
        EXPECT_EQ(whole["files"][1]["readError"], "No such file or directory");
    }
}

// check quotes the line of each message, as a compiler does, with a marker
// under what the message is about, control characters made visible and
// the line cut to the width of the terminal (here COLUMNS).
TEST(ToolAgenda, CheckQuotesAndMarksTheLine) {
    const std::string longValue = "DTSTART:" + std::string(60, '9');
    const std::string input = "BEGIN:VCALENDAR\nVERSION:1.0\n\nBEGIN:VEVENT\nDTSTART:1996040X\n"
                              "DTEND:19960401T130000Z\nFOO\x01"
                              "BAR:1\nEND:VEVENT\nBEGIN:VEVENT\n" +
                              longValue + "\nDTEND:19960401T130000Z\nEND:VEVENT\nEND:VCALENDAR\n";
    setenv("COLUMNS", "40", 1);
    tooltest::Run run = RunTool({"check", "-"}, input);
    unsetenv("COLUMNS");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.out);
    struct Case {
        const char* id;
        std::string message;  // the message line the quote follows
        std::string quoted;
        std::string marker;
    };
    const Case cases[] = {
        {"empty-line", "-: Warning, line 3: unknown property", "    3 | ",
         "      | ^ an empty line"},
        {"value", "-: Error, line 5: Date or Time value is not valid", "    5 | DTSTART:1996040X",
         "      |         ^~~~~~~~"},
        {"name-with-control", "-: Warning, line 7: unknown property", "    7 | FOO^ABAR:1",
         "      | ^~~~~~~~"},
        {"cut-to-width", "-: Error, line 10: Date or Time value is not valid",
         "   10 | DTSTART:" + std::string(22, '9') + "\xE2\x80\xA6",
         "      |         ^" + std::string(22, '~')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto at = std::find(lines.begin(), lines.end(), c.message);
        ASSERT_NE(at, lines.end()) << run.out;
        ASSERT_GE(lines.end() - at, 3);
        EXPECT_EQ(at[1], c.quoted);
        EXPECT_EQ(at[2], c.marker);
    }
}

// When the parse stops early or the input is cut off, notes and the
// summary say what the counts cannot show.
TEST(ToolAgenda, CheckSaysWhatWasNeverReadOrCutOff) {
    struct Case {
        const char* id;
        std::string input;
        std::string note;
        std::string summary;
    };
    const std::string event = "BEGIN:VEVENT\nDTSTART:19960401T120000Z\nDTEND:19960401T130000Z\n"
                              "SUMMARY:a\nEND:VEVENT\n";
    const Case cases[] = {
        {"stopped",
         "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VEVENT\nEND:VTODO\n" + event +
             "BEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR\n",
         "-: Note, line 4: reading stopped here; 8 lines after it never read, with 2 events and "
         "to-dos in them",
         "-: 0 calendars; events: 0 kept, 0 dropped; to-dos: 0 kept, 0 dropped; 2 errors, 0 "
         "warnings; 2 events and to-dos never read"},
        {"cut-off", "BEGIN:VCALENDAR\nVERSION:1.0\n" + event + "BEGIN:VEVENT\nSUMMARY:b",
         "-: Note, line 9: the input ends here, inside BEGIN:VEVENT of line 8, BEGIN:VCALENDAR of "
         "line 1, in a line without its line end: it looks cut off; what the open blocks held is "
         "not kept",
         "-: 1 calendar; events: 1 kept, 0 dropped; to-dos: 0 kept, 0 dropped; 0 errors, 0 "
         "warnings; the input looks cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        tooltest::Run run = RunTool({"check", "-"}, c.input);
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> lines = Lines(run.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.note), lines.end()) << run.out;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.summary);
        // The quiet form keeps the summary, with the same ending.
        EXPECT_EQ(Lines(RunTool({"check", "-q", "-"}, c.input).out).back(), c.summary);
    }
}

// The export is written item by item: still one calendar, its events
// (of every calendar of the input) before its to-dos, closed once.
TEST(ToolAgenda, ExportWrittenItemByItemIsOneCalendar) {
    tooltest::Run run = RunTool({"export", "--strict", DataFile("items.vcs")});
    ASSERT_EQ(run.status, 1) << run.err;  // the event that ends before it starts
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN:VCALENDAR"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "END:VCALENDAR"), 1);
    EXPECT_EQ(lines.back(), "END:VCALENDAR");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN:VEVENT"), 3);
    const auto lastEvent = std::find(lines.rbegin(), lines.rend(), "BEGIN:VEVENT");
    const auto firstTodo = std::find(lines.begin(), lines.end(), "BEGIN:VTODO");
    ASSERT_NE(firstTodo, lines.end());
    EXPECT_LT(lastEvent.base() - lines.begin(), firstTodo - lines.begin());
    tooltest::Run again = RunTool({"check", "-q", "-"}, run.out);
    EXPECT_EQ(again.status, 0) << again.out;
}

// Input that cannot be vCalendar text, or does not fit in memory, ends the
// command with a message and status 2 quickly, never with an abort, and
// reading stops where the parser stops. Run under an address-space limit,
// which the sanitizers' shadow memory does not allow.
TEST(ToolAgenda, HugeInputEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#else
    const char* const kManyEvents =
        "{ printf 'BEGIN:VCALENDAR\\r\\nVERSION:1.0\\r\\n'; yes | head -n 3000000 | "
        "sed 's/.*/BEGIN:VEVENT\\r\\nDTSTART:20010101T100000Z\\r\\nDTEND:20010101T110000Z\\r\\n"
        "SUMMARY:s\\r\\nEND:VEVENT\\r/'; printf 'END:VCALENDAR\\r\\n'; }";
    struct Case {
        const char* id;
        const char* input;  // shell pipeline writing the input
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"zeros", "head -c 3000000000 /dev/zero", "cat", "cannot read: not a text file"},
        {"zeros-json", "head -c 3000000000 /dev/zero", "list --json", "not a text file"},
        {"endless-line", "head -c 3000000000 /dev/zero | tr '\\000' a", "list", "out of memory"},
        {"endless-line-export", "head -c 3000000000 /dev/zero | tr '\\000' a", "export",
         "out of memory"},
        {"endless-line-expand", "head -c 3000000000 /dev/zero | tr '\\000' a", "expand",
         "out of memory"},
        {"endless-line-json", "head -c 3000000000 /dev/zero | tr '\\000' a", "list --json",
         "out of memory"},
        // A calendar of three million events: its tree does not fit.
        {"many-events-cat", kManyEvents, "cat", "out of memory"},
        {"many-events-export", kManyEvents, "export", "out of memory"},
    };
    const std::string tool = std::string(VCAL_BINARY_DIR) + "/tools/vcal";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string script = std::string("ulimit -v 250000; ") + c.input + " | " + tool +
                                   " " + c.command + " - 2>&1 >/dev/null; echo \"status $?\"";
        FILE* pipe = popen(script.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, got);
        pclose(pipe);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("status 2"), std::string::npos) << out;
    }
#endif
}

}  // namespace
