// The vcal tool's command line: exit statuses, help, version and the
// messages for bad options and unreadable files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/support/tool_run.h"

namespace {

using tooltest::DataFile;
using tooltest::RunTool;

// Each test runs the tool through RunTool and judges it from outside, by exit status and by what
// it wrote to its two output streams. The exit statuses are held in one table whose rows share a
// few input files; the help, version and option tests mostly compare two spellings of one request
// and expect identical output. No test depends on another having run first.
constexpr int kOk = 0;
// The input could be read, but its content gives a negative answer: errors found by check, items
// dropped under --strict, no calendar, or no item selected.
constexpr int kContent = 1;
// The request could not be carried out: a bad option or command, a missing FILE, an unreadable
// file, or input that is not text.
constexpr int kUnusable = 2;

// One row of the table: a command line, its input, and the outcome expected.
struct StatusCase {
    const char* id;
    std::vector<std::string> args;
    // A std::string rather than a C string, so that a row can hold 0x00 bytes; such a row must
    // give the length itself, as cat-not-text does with 4.
    std::string input;  // standard input
    int status;
    const char* err;  // expected in standard error ("" = no expectation)
};

// Clean means that check gives status 0 for it; rows that test options use this file so that a
// failure can come only from the option.
const std::string kClean = DataFile("recur.vcs");
const std::string kErrors = DataFile("errors.vcs");
// Must not exist in the data directory: the unreadable rows rely on opening it to fail.
const std::string kMissing = DataFile("no-such-file.vcs");
constexpr const char kNoCalendar[] = "just some text\n";

// With several files the worst status wins, wherever it occurs: errors, missing, clean gives 2,
// not the 1 of the first file or the 0 of the last.
TEST(ToolExitStatus, ByCaseOfUse) {
    // Rows near a limit separate malformed values from impossible ones: +01:5 is a bad zone, while
    // +14:30 is well formed but no such zone. 1996-02-30 is a bad date even though 1996 is a leap
    // year.
    const StatusCase cases[] = {
        {"check-clean", {"check", kClean}, "", kOk, ""},
        {"check-errors", {"check", kErrors}, "", kContent, ""},
        {"check-unreadable", {"check", kMissing}, "", kUnusable, "cannot read: No such file"},
        {"check-unreadable-wins", {"check", kErrors, kMissing, kClean}, "", kUnusable, ""},
        {"check-directory", {"check", VCAL_TEST_DATA_DIR}, "", kUnusable, "cannot read"},
        {"check-stdin", {"check", "-"}, "BEGIN:VCALENDAR\nVERSION:1.0\nEND:VCALENDAR\n", kOk, ""},
        {"check-no-calendar", {"check", "-"}, kNoCalendar, kContent, ""},
        {"check-no-file", {"check"}, "", kUnusable, "a FILE is needed"},
        {"list-clean", {"list", kClean}, "", kOk, ""},
        {"list-dropped-items", {"list", "--strict", kErrors}, "", kContent, "see 'vcal check'"},
        // Read leniently, the event without DTEND is repaired and listed.
        {"list-repaired-items", {"list", kErrors}, "", kOk, "1 repair made before reading"},
        {"list-no-calendar", {"list", "-"}, kNoCalendar, kContent, "no BEGIN:VCALENDAR line"},
        {"list-unreadable", {"list", kMissing}, "", kUnusable, "cannot read"},
        {"list-two-files", {"list", kClean, kClean}, "", kOk, ""},
        {"list-one-unreadable", {"list", kClean, kMissing}, "", kUnusable, "cannot read"},
        {"list-no-file", {"list"}, "", kUnusable, "a FILE is needed"},
        {"cat-two-files", {"cat", kClean, kClean}, "", kUnusable, "only one FILE"},
        {"list-unknown-option",
         {"list", "--bogus", kClean},
         "",
         kUnusable,
         "unknown option '--bogus'"},
        {"list-unknown-short", {"list", "-x", kClean}, "", kUnusable, "unknown option '-x'"},
        {"list-tz-without-value", {"list", kClean, "--tz"}, "", kUnusable, "'--tz' needs a value"},
        {"list-tz-too-far-east", {"list", "--tz=+14:30", kClean}, "", kUnusable, "no such zone"},
        {"list-tz-too-far-west", {"list", "--tz=-12:30", kClean}, "", kUnusable, "no such zone"},
        {"list-tz-bad-minutes", {"list", "--tz=+01:5", kClean}, "", kUnusable, "bad zone"},
        {"list-tz-unknown-name",
         {"list", "--tz=Mars/Olympus", kClean},
         "",
         kUnusable,
         "no such zone 'Mars/Olympus'"},
        {"list-tz-path", {"list", "--tz=../../etc/passwd", kClean}, "", kUnusable, "no such zone"},
        {"list-bad-from", {"list", "--from=1996-02-30", kClean}, "", kUnusable, "bad date"},
        {"list-to-before-from",
         {"list", "--from=1996-05-01", "--to=1996-04-01", kClean},
         "",
         kUnusable,
         "--to must come after --from"},
        {"list-bad-format",
         {"list", "--format={nope}", kClean},
         "",
         kUnusable,
         "unknown field '{nope}'"},
        {"list-lone-brace", {"list", "--format={kind", kClean}, "", kUnusable, "without its"},
        {"cat-not-text", {"cat", "-"}, std::string("\0\0\0\0", 4), kUnusable, "not a text file"},
        {"expand-version-2",
         {"expand", "--strict", "-"},
         "BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n",
         kContent,
         "VERSION is not 1.0"},
        {"cat-clean", {"cat", kClean}, "", kOk, ""},
        {"cat-nothing-selected", {"cat", "--match=zzz", kClean}, "", kContent, "no item selected"},
        {"export-clean", {"export", kClean}, "", kOk, ""},
        {"export-nothing",
         {"export", "--strict", "--todos", DataFile("errors.vcs")},
         "",
         kContent,
         ""},
        {"no-command", {}, "", kUnusable, "Usage: vcal"},
        {"unknown-command", {"show", kClean}, "", kUnusable, "unknown command 'show'"},
        {"unknown-tool-option", {"--frobnicate"}, "", kUnusable, "unknown option"},
        {"help-unknown-command", {"help", "show"}, "", kUnusable, "unknown command"},
    };
    for (const StatusCase& c : cases) {
        // Names the row in a failure; the checks below do not stop the loop, so one run reports
        // every failing row.
        SCOPED_TRACE(c.id);
        tooltest::Run run = RunTool(c.args, c.input);
        // Checked apart from the status, so that a crash is reported as one.
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty c.err is found at position 0 of any text, so rows without an expectation pass
        // here.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(ToolHelp, ToolAndEveryCommandDescribeThemselves) {
    tooltest::Run tool = RunTool({"--help"});
    EXPECT_EQ(tool.status, kOk);
    for (const char* command : {"check", "list", "expand", "cat", "export"}) {
        SCOPED_TRACE(command);
        // The two spaces before and the one after match the command's own entry in the list, not
        // the word inside a sentence.
        EXPECT_NE(tool.out.find(std::string("  ") + command + " "), std::string::npos);
        tooltest::Run help = RunTool({command, "--help"});
        EXPECT_EQ(help.status, kOk);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the usage line must come first.
        EXPECT_EQ(help.out.rfind(std::string("Usage: vcal ") + command, 0), 0u) << help.out;
        EXPECT_EQ(RunTool({"help", command}).out, help.out);
    }
}

// Only the prefix is fixed, so a new version number does not break the test.
TEST(ToolHelp, VersionNamesTheTool) {
    tooltest::Run run = RunTool({"--version"});
    EXPECT_EQ(run.status, kOk);
    EXPECT_EQ(run.out.rfind("vcal ", 0), 0u);
    EXPECT_EQ(RunTool({"-V"}).out, run.out);
}

TEST(ToolOptions, OptionsMayFollowTheFileAndDoubleDashEndsThem) {
    tooltest::Run before = RunTool({"list", "--tz=+02:00", kClean});
    // Differs from the first run in three ways at once: option after the file, short name with a
    // separate value, and offset without a colon.
    tooltest::Run after = RunTool({"list", kClean, "-t", "+0200"});
    EXPECT_EQ(before.status, kOk);
    EXPECT_EQ(after.out, before.out);
    // After "--" a leading dash is a file name, not an option.
    tooltest::Run dashed = RunTool({"list", "--", "--tz"});
    EXPECT_EQ(dashed.status, kUnusable);
    // The status alone proves nothing, since --tz taken as an option without a value also gives 2;
    // only the message shows that it was opened as a file.
    EXPECT_NE(dashed.err.find("--tz: cannot read"), std::string::npos) << dashed.err;
}

}  // namespace
