// vcal check: the parser's messages in file order with the file name in
// front, the summary of what was kept and dropped, and its JSON form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
    const std::vector<std::string> expected = {
        file + ": Warning, line 7: unknown property",
        file + ": Error, line 12: end date and time is missing; can't create VEVENT",
        file + ": Warning, line 16: duplicate property",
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
          "-: 1 calendar; events: 0 kept, 0 dropped; to-dos: 1 kept, 0 dropped; 0 errors, 1 warning"}},
        {"unclosed",
         "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:x\nEND:VTODO\n",
         {"-: the input ends inside a VCALENDAR (no END:VCALENDAR)",
          "-: 1 calendar; events: 0 kept, 0 dropped; to-dos: 1 kept, 0 dropped; 0 errors, 0 warnings"}},
        {"nothing",
         "",
         {"-: no BEGIN:VCALENDAR line",
          "-: nothing kept (no BEGIN:VCALENDAR line); 0 errors, 0 warnings"}},
        {"stop-byte",
         "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:caf\xFF\nEND:VTODO\nEND:VCALENDAR\n",
         {"-: Note, line 4: byte 0xFF ends the input here; the rest is not read",
          "-: the input ends inside a VCALENDAR (no END:VCALENDAR)",
          "-: 1 calendar; events: 0 kept, 0 dropped; to-dos: 0 kept, 0 dropped; 0 errors, 0 warnings"}},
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
    json report = json::parse(run.out);
    ASSERT_EQ(report.size(), 2u);
    const json& errors = report[0];
    EXPECT_EQ(errors["status"], 1);
    EXPECT_EQ(errors["code"], 95772);
    EXPECT_EQ(errors["version"], "1.0");
    EXPECT_EQ(errors["events"], (json{{"kept", 1}, {"dropped", 1}}));
    EXPECT_EQ(errors["todos"], (json{{"kept", 1}, {"dropped", 0}}));
    ASSERT_EQ(errors["errors"].size(), 1u);
    EXPECT_EQ(errors["errors"][0]["line"], 12);
    ASSERT_EQ(errors["warnings"].size(), 2u);
    EXPECT_EQ(errors["warnings"][1]["text"], "Warning, line 16: duplicate property");
    EXPECT_EQ(report[1]["status"], 2);
    EXPECT_EQ(report[1]["readError"], "No such file or directory");
}

}  // namespace
