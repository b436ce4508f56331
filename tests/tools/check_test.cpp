// vcal check: the parser's messages in file order with the file name in
// front, the summary of what was kept and dropped, and its JSON form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/support/tool_run.h"

namespace {

using nlohmann::json;
using tooltest::DataFile;
using tooltest::Lines;
using tooltest::RunTool;

TEST(ToolCheck, MessagesInFileOrderThenSummary) {
    // Warnings on lines 7 and 16 and an error on line 12 come from two
    // separate parser texts; they are shown merged by line.
    const std::string file = DataFile("errors.vcs");
    tooltest::Run run = RunTool({"check", file});
    EXPECT_EQ(run.status, 1);
    // Each message quotes its line and marks what it is about: the name of
    // an unknown or repeated property, the whole line for block structure.
    const std::vector<std::string> expected = {
        file + ": Warning, line 7: unknown property",
        "    7 | FOO:1",
        "      | ^~~",
        file + ": Error, line 12: end date and time is missing; can't create VEVENT",
        "   12 | END:VEVENT",
        "      | ^~~~~~~~~~",
        file + ": Warning, line 16: duplicate property",
        "   16 | X-B:2",
        "      | ^~~",
        // A file with errors: the repairs `vcal repair` would make follow.
        file + ": Repair, line 12: repaired: DTEND added: without an end the item ends when it "
               "starts",
        file + ": 'vcal repair' would make 1 repair and keep every item",
        file + ": 1 calendar; events: 1 kept, 1 dropped; to-dos: 1 kept, 0 dropped; "
               "1 error, 2 warnings",
    };
    EXPECT_EQ(Lines(run.out), expected);
    EXPECT_EQ(run.err, "");
}

TEST(ToolCheck, QuietKeepsOnlyTheSummaries) {
    tooltest::Run run = RunTool({"check", "-q", DataFile("errors.vcs"), DataFile("recur.vcs")});
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("errors.vcs: 1 calendar; events: 1 kept, 1 dropped"),
              std::string::npos);
    EXPECT_NE(lines[1].find("recur.vcs: 1 calendar; events: 2 kept, 0 dropped; to-dos: 1 kept"),
              std::string::npos);
}

TEST(ToolCheck, StandardInputAndStructuralFailuresAreNamed) {
    struct Case {
        const char* id;
        const char* input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no-version",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:x\nEND:VTODO\nEND:VCALENDAR\n",
         {"-: Warning: \"VERSION\" property is missing",
          "-: 1 calendar; events: 0 kept, 0 dropped; to-dos: 1 kept, 0 dropped; 0 errors, 1 "
          "warning"}},
        {"unclosed",
         "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:x\nEND:VTODO\n",
         {"-: Note, line 5: the input ends here, inside BEGIN:VCALENDAR of line 1: it looks cut "
          "off; what the open blocks held is not kept",
          "-: the input ends inside a VCALENDAR (no END:VCALENDAR)",
          "-: Repair, line 5: repaired: END:VCALENDAR added: the input ends inside the calendar",
          "-: 'vcal repair' would make 1 repair and keep every item",
          "-: 1 calendar; events: 0 kept, 0 dropped; to-dos: 1 kept, 0 dropped; 0 errors, 0 "
          "warnings; the input looks cut off"}},
        {"nothing",
         "",
         {"-: no BEGIN:VCALENDAR line",
          "-: 'vcal repair' finds no calendar and no item it could keep",
          "-: nothing kept (no BEGIN:VCALENDAR line); 0 errors, 0 warnings"}},
        {"stop-byte",
         "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:caf\xFF\nEND:VTODO\nEND:VCALENDAR\n",
         {"-: Note, line 4: byte 0xFF ends the input here; the rest is not read",
          "-: the input ends inside a VCALENDAR (no END:VCALENDAR)",
          "-: Repair, line 4: repaired: byte 0xFF read as U+FFFD: the reader would end the line "
          "or the input there",
          "-: 'vcal repair' would make 1 repair and keep every item",
          "-: 1 calendar; events: 0 kept, 0 dropped; to-dos: 0 kept, 0 dropped; 0 errors, 0 "
          "warnings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        tooltest::Run run = RunTool({"check", "-"}, c.input);
        EXPECT_EQ(Lines(run.out), c.lines);
    }
}

TEST(ToolCheck, JsonCarriesCountsAndMessagesPerFile) {
    tooltest::Run run =
        RunTool({"check", "--json", DataFile("errors.vcs"), DataFile("no-such-file.vcs")});
    EXPECT_EQ(run.status, 2);
    json whole = json::parse(run.out);
    EXPECT_EQ(whole["version"], 1);
    EXPECT_EQ(whole["command"], "check");
    EXPECT_TRUE(whole["zone"].is_null());
    const json& report = whole["files"];
    ASSERT_EQ(report.size(), 2u);
    const json& errors = report[0];
    EXPECT_EQ(errors["status"], 1);
    EXPECT_EQ(errors["code"], 95772);
    EXPECT_EQ(errors["vcalendarVersion"], "1.0");
    EXPECT_EQ(errors["readError"], nullptr);
    EXPECT_EQ(errors["events"], (json{{"kept", 1}, {"dropped", 1}}));
    EXPECT_EQ(errors["todos"], (json{{"kept", 1}, {"dropped", 0}}));
    ASSERT_EQ(errors["errors"].size(), 1u);
    EXPECT_EQ(errors["errors"][0]["line"], 12);
    ASSERT_EQ(errors["warnings"].size(), 2u);
    EXPECT_EQ(errors["warnings"][1]["text"], "Warning, line 16: duplicate property");
    EXPECT_EQ(report[1]["status"], 2);
    EXPECT_EQ(report[1]["readError"], "No such file or directory");
}

// The input is read in pieces of a few hundred KiB, so a large input is
// checked across many of them: the counts must be exact beyond the tree's
// 16-bit counters, and a 0x00 or 0xFF byte far into the input must be
// reported on its own line whether the input is a file (counted again
// afterwards) or a pipe (counted on the way).
TEST(ToolCheck, LargeInputGivesOneAnswerFromFileAndPipe) {
    constexpr int kEvents = 70000;
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int i = 0; i < kEvents; ++i) {
        text += "BEGIN:VEVENT\r\nDTSTART:19960101T120000Z\r\nDTEND:19960101T130000Z\r\n";
        // One event, far past the first piece, carries a 0x00 byte inside a
        // line: the line ends there, and the rest of it is read as a line of
        // its own (an unknown property).
        text +=
            i == kEvents / 2 ? std::string("SUMMARY:a\0b\r\n", 14) : std::string("SUMMARY:a\r\n");
        text += "END:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    const size_t nulAt = text.find('\0');
    const long nulLine =
        1 + std::count(text.begin(), text.begin() + static_cast<long>(nulAt), '\n');
    text += "\xFFtrailing text";
    const long endLine = 1 + std::count(text.begin(), text.end(), '\n');

    char path[] = "/tmp/vcal-check-large-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    const std::string summary =
        "1 calendar; events: 70000 kept, 0 dropped; to-dos: 0 kept, 0 dropped; "
        "0 errors, 1 warning";
    const std::vector<std::string> tail = {
        "Note, line " + std::to_string(endLine) +
            ": byte 0xFF ends the input here; the rest is not read",
        "Note, line " + std::to_string(nulLine) +
            ": byte 0x00 ends the line here (and the input, at a line start)",
        summary,
    };
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        const std::string name = pipe ? "-" : std::string(path);
        tooltest::Run run = pipe ? RunTool({"check", "-"}, text) : RunTool({"check", path});
        EXPECT_EQ(run.status, 0);
        std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0],
                  name + ": Warning, line " + std::to_string(nulLine) + ": unknown property");
        // The line is quoted as it stands in the file, its 0x00 byte made visible.
        EXPECT_EQ(lines[1].substr(lines[1].find(" | ")), " | SUMMARY:a^@b");
        for (size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(lines[i + 3], name + ": " + tail[i]);
    }
    std::remove(path);
}

TEST(ToolCheck, UnreadableInputIsNamed) {
    tooltest::Run run = RunTool({"check", "/"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("/: cannot read: Is a directory"), std::string::npos) << run.err;
}

}  // namespace
