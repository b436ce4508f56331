// vcal list, expand and export convert and write out their items on several
// threads, a range of items at a time: what they print, on both streams,
// must be what one thread prints, whatever the number of threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/support/tool_run.h"

namespace {

using tooltest::RunTool;

// Far more items than one range holds, with something to say on standard
// error in many ranges: rules whose expansion fails (September 31), events
// that end before they start, to-dos, floating times in a calendar with a
// DAYLIGHT period, and a second calendar without a zone.
std::string ManyItems() {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:+01:00\r\n"
                       "DAYLIGHT:TRUE;+02;19970330T020000;19971026T030000;CET;CEST\r\n";
    char line[160];
    for (int i = 1; i <= 1500; ++i) {
        const int month = 1 + i % 12;
        const int day = 1 + i % 28;
        if (i % 11 == 0) {
            std::snprintf(line, sizeof line,
                          "BEGIN:VTODO\r\nSUMMARY:Task %d\r\nDUE:1997%02d%02dT170000\r\n"
                          "END:VTODO\r\n",
                          i, month, day);
        } else if (i % 97 == 0) {
            std::snprintf(line, sizeof line,
                          "BEGIN:VEVENT\r\nSUMMARY:Backwards %d\r\nDTSTART:19970501T120000\r\n"
                          "DTEND:19970501T110000\r\nEND:VEVENT\r\n",
                          i);
        } else if (i % 89 == 0) {
            std::snprintf(line, sizeof line,
                          "BEGIN:VEVENT\r\nSUMMARY:Late %d\r\nDTSTART:19970531T093000Z\r\n"
                          "DTEND:19970531T103000Z\r\nRRULE:YM1 5 9 #2\r\nEND:VEVENT\r\n",
                          i);
        } else {
            std::snprintf(
                line, sizeof line,
                "BEGIN:VEVENT\r\nSUMMARY:M\xC3\xB6te %d\r\nDTSTART:1997%02d%02dT%02d0000\r\n"
                "DTEND:1997%02d%02dT%02d3000\r\n%sEND:VEVENT\r\n",
                i, month, day, 8 + i % 9, month, day, 8 + i % 9,
                i % 7 == 0 ? "RRULE:D1 #3\r\n" : "");
        }
        text += line;
    }
    text += "END:VCALENDAR\r\nBEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int i = 1; i <= 400; ++i) {
        std::snprintf(line, sizeof line,
                      "BEGIN:VEVENT\r\nSUMMARY:Call %d\r\nDTSTART:1997%02d%02dT1%d0000Z\r\n"
                      "DTEND:1997%02d%02dT1%d3000Z\r\nEND:VEVENT\r\n",
                      i, 1 + i % 12, 1 + i % 27, i % 10, 1 + i % 12, 1 + i % 27, i % 10);
        text += line;
    }
    return text + "END:VCALENDAR\r\n";
}

tooltest::Run RunWithThreads(const char* threads, const std::vector<std::string>& args,
                             const std::string& input) {
    setenv("VCAL_THREADS", threads, 1);
    const bool fromStdin = args.back() == "-";
    tooltest::Run run = RunTool(args, fromStdin ? input : "", "Europe/Berlin");
    unsetenv("VCAL_THREADS");
    return run;
}

TEST(ToolThreads, OutputIsTheSameOnOneThreadAsOnMany) {
    const std::string input = ManyItems();
    const char* path = "threads-items.vcs";
    std::FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);

    const std::vector<std::vector<std::string>> commands = {
        {"list", "-"},
        {"list", "--json", "-"},
        {"list", "--from=1997-03-01", "--to=1997-09-01", "-"},
        {"list", "--format={start-iso} {title} {calendar}/{index}", "-"},
        // Two files: one agenda, their items taken in turns.
        {"list", path, path},
        {"list", "--json", path, path},
        {"expand", "-"},
        {"expand", "--json", "-"},
        {"expand", path, path},
        {"export", "-"},
    };
    for (const std::vector<std::string>& args : commands) {
        const std::string what = args[0] + " " + args[1];
        const tooltest::Run one = RunWithThreads("1", args, input);
        ASSERT_EQ(one.status, 1) << what << "\n" << one.err;  // items left out, rules cut
        EXPECT_NE(one.err.find("ends before it starts, left out"), std::string::npos) << what;
        for (const char* threads : {"2", "3", "8"}) {
            const tooltest::Run many = RunWithThreads(threads, args, input);
            EXPECT_EQ(many.status, one.status) << what << " on " << threads;
            EXPECT_TRUE(many.out == one.out) << what << " on " << threads << ": the output differs";
            EXPECT_EQ(many.err, one.err) << what << " on " << threads;
        }
    }
    std::remove(path);
}

// A file of 4 MB and more is read whole and its blocks parsed on several
// threads: the same items, messages and line numbers as one thread reads,
// also where the parse finds fault and the repaired text is parsed again.
TEST(ToolThreads, LargeFileParsedOnManyThreadsReadsAsOnOne) {
    std::string calendars;
    const std::string some = ManyItems();
    while (calendars.size() < (5u << 20)) calendars += some;
    // A line the parser has no name for, in the middle: the lenient read
    // repairs the whole file and parses it again.
    std::string faulty = calendars;
    const size_t middle = faulty.find("BEGIN:VEVENT", faulty.size() / 2);
    faulty.insert(middle, "NOT A PROPERTY\r\n");
    const struct {
        const char* path;
        const std::string* text;
    } files[] = {{"threads-large.vcs", &calendars}, {"threads-large-faulty.vcs", &faulty}};
    for (const auto& f : files) {
        std::FILE* file = std::fopen(f.path, "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(f.text->data(), 1, f.text->size(), file);
        std::fclose(file);
        for (const char* command : {"list", "expand", "export", "cat", "check"}) {
            std::vector<std::string> args = {command, f.path};
            if (std::string(command) == "list") args.insert(args.begin() + 1, "--json");
            const std::string what = std::string(command) + " " + f.path;
            const tooltest::Run one = RunWithThreads("1", args, "");
            EXPECT_FALSE(one.out.empty()) << what;
            for (const char* threads : {"3", "8"}) {
                const tooltest::Run many = RunWithThreads(threads, args, "");
                EXPECT_EQ(many.status, one.status) << what << " on " << threads;
                EXPECT_TRUE(many.out == one.out)
                    << what << " on " << threads << ": the output differs";
                EXPECT_EQ(many.err, one.err) << what << " on " << threads;
            }
        }
        std::remove(f.path);
    }
}

}  // namespace
