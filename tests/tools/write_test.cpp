// vcal cat and vcal export: the written text reads back to the same items,
// and the selections write only what they choose.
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

const std::string kSample = std::string(VCAL_TEST_DATA_DIR) + "/sample.vcs";

// The items without the name of the file they came from, so a file and the
// same text on standard input compare equal. items.vcs holds an event that
// ends before it starts, which list leaves out with status 1.
json ListItems(const std::vector<std::string>& args, const std::string& input = "") {
    tooltest::Run run = RunTool(args, input);
    const bool leftOut = run.err.find("ends before it starts, left out") != std::string::npos;
    EXPECT_EQ(run.status, leftOut ? 1 : 0) << run.err;
    json items = json::parse(run.out)["files"][0]["items"];
    for (json& item : items) item.erase("file");
    return items;
}

std::vector<std::string> Summaries(const json& items) {
    std::vector<std::string> out;
    for (const json& item : items)
        out.push_back(item["kind"].get<std::string>() + " " + item["summary"].get<std::string>());
    return out;
}

TEST(ToolCat, WrittenTextReadsBackToTheSameItems) {
    for (const std::string& file : {kSample, DataFile("items.vcs"), DataFile("recur.vcs")}) {
        SCOPED_TRACE(file);
        tooltest::Run cat = RunTool({"cat", file});
        ASSERT_EQ(cat.status, 0) << cat.err;
        EXPECT_EQ(ListItems({"list", "--json", "-"}, cat.out), ListItems({"list", "--json", file}));
        // The engine's reading of it is clean: no empty lines, no second
        // PRODID, every line ends in CR LF.
        tooltest::Run check = RunTool({"check", "-"}, cat.out);
        EXPECT_EQ(check.status, 0);
        EXPECT_NE(check.out.find("0 errors, 0 warnings"), std::string::npos) << check.out;
        EXPECT_EQ(cat.out.find("\r\n\r\n"), std::string::npos);
        EXPECT_EQ(std::count(cat.out.begin(), cat.out.end(), '\n'),
                  std::count(cat.out.begin(), cat.out.end(), '\r'));
        EXPECT_EQ(cat.out.rfind("BEGIN:VCALENDAR\r\nPRODID:-//Corvanta Calendar\r\n", 0), 0u);
    }
}

// What cat writes, cat writes again byte for byte, and it reads back to
// the same records, in both readings. The inputs are lines that once came
// back changed: a folded line behind an empty line (written on its own
// line, the next read took it for a fold of the line before and the UID
// was lost) and a quoted-printable "=" right before a 0x00 byte (the
// written line ended in a soft break that swallowed the CLASS line).
TEST(ToolCat, CatOfCatIsCat) {
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n"
                             "DTSTART:19960401T100000Z\r\nDTEND:19960401T110000Z\r\n";
    const std::string tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
    struct Case {
        const char* id;
        std::string input;
        const char* kept;  // a line cat's output must hold
    };
    const Case cases[] = {
        {"fold-behind-empty-line", head + "SUMMARY:a\r\n\r\n UID:123\r\n" + tail, "UID:123"},
        {"qp-equals-then-nul",
         head + std::string("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:abc=\0", 43) +
             "\r\nCLASS:PUBLIC\r\n" + tail,
         "CLASS:PUBLIC"},
        {"qp-equals-nul-fixture",
         tooltest::ReadFile(std::string(VCAL_TEST_DATA_DIR) + "/regress/stream-qp-equals-nul.vcs"),
         nullptr},
        {"sample", tooltest::ReadFile(kSample), nullptr},
    };
    // The records without the flag of a fault the first reading met (the
    // empty line): the written text has none.
    const auto records = [](const std::vector<std::string>& args, const std::string& text) {
        json items = ListItems(args, text);
        for (json& item : items) item.erase("invalidPropertySeen");
        return items;
    };
    for (const Case& c : cases) {
        for (const bool strict : {true, false}) {
            SCOPED_TRACE(std::string(c.id) + (strict ? " strict" : " lenient"));
            ASSERT_FALSE(c.input.empty());
            std::vector<std::string> cat = {"cat", "-"}, list = {"list", "--json", "-"};
            if (strict) {
                cat.insert(cat.begin() + 1, "--strict");
                list.insert(list.begin() + 1, "--strict");
            }
            const tooltest::Run first = RunTool(cat, c.input);
            ASSERT_EQ(first.status, 0) << first.err;
            const tooltest::Run second = RunTool(cat, first.out);
            ASSERT_EQ(second.status, 0) << second.err;
            EXPECT_EQ(second.out, first.out);
            if (c.kept != nullptr) {
                const std::vector<std::string> lines = Lines(first.out);
                EXPECT_NE(std::find(lines.begin(), lines.end(), c.kept), lines.end()) << first.out;
            }
            EXPECT_EQ(records(list, first.out), records(list, c.input));
        }
    }
}

TEST(ToolCat, RawKeepsTheWritersBytes) {
    tooltest::Run raw = RunTool({"cat", "--raw", kSample});
    ASSERT_EQ(raw.status, 0);
    std::vector<std::string> lines = Lines(raw.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "BEGIN:VCALENDAR");
    EXPECT_EQ(lines[1], "PRODID:-//Corvanta Calendar");
    EXPECT_EQ(lines[2], "PRODID:-//vcal project//sample calendar//EN");
    EXPECT_EQ(lines[3], "");  // the writer's line end after a stored line
    EXPECT_EQ(lines[4], "VERSION:1.0");
}

TEST(ToolCat, SelectionsWriteOnlyTheChosenItems) {
    struct Case {
        const char* id;
        std::vector<std::string> options;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"todos", {"--todos"}, {"todo Mondays and Wednesdays"}},
        {"events", {"--events"}, {"event Daily stand-up", "event Once"}},
        {"match-any-case", {"--match=STAND"}, {"event Daily stand-up"}},
        {"match-and-kind", {"--todos", "-m", "stand"}, {}},
        {"both-kinds",
         {"--events", "--todos", "-m", "d"},
         {"event Daily stand-up", "todo Mondays and Wednesdays"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (const char* command : {"cat", "export"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> args{command};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(DataFile("recur.vcs"));
            tooltest::Run run = RunTool(args);
            if (c.items.empty()) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.out, "");
                continue;
            }
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(Summaries(ListItems({"list", "--json", "-"}, run.out)), c.items);
        }
    }
}

// Fields that the item export writes back; RRULE and RDATE are not among
// them, and a floating time comes back as universal time.
json Exported(const json& item) {
    json out;
    for (const char* key :
         {"kind", "summary", "description", "location", "uid", "category", "class", "priority",
          "status", "dtstart", "dtend", "due", "aalarm", "exdate"}) {
        out[key] = item[key];
    }
    return out;
}

std::vector<json> Sorted(const json& items) {
    std::vector<json> out;
    for (const json& item : items) out.push_back(Exported(item));
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) {
        return a["kind"].get<std::string>() + a["summary"].get<std::string>() <
               b["kind"].get<std::string>() + b["summary"].get<std::string>();
    });
    return out;
}

TEST(ToolExport, RecordsWrittenBackReadToTheSameValues) {
    for (const std::string& file : {kSample, DataFile("items.vcs")}) {
        SCOPED_TRACE(file);
        tooltest::Run exported = RunTool({"export", "--tz=+03:00", file});
        const bool leftOut =
            exported.err.find("ends before it starts, left out") != std::string::npos;
        ASSERT_EQ(exported.status, leftOut ? 1 : 0) << exported.err;
        EXPECT_EQ(exported.out.find("\r\n\r\n"), std::string::npos);
        // Every time was written in universal time, so the offset used to
        // read the copy does not matter any more.
        json again = ListItems({"list", "--json", "--tz=-07:00", "-"}, exported.out);
        json original = ListItems({"list", "--json", "--tz=+03:00", file});
        ASSERT_EQ(again.size(), original.size());
        std::vector<json> a = Sorted(again);
        std::vector<json> b = Sorted(original);
        for (size_t i = 0; i < a.size(); ++i) {
            for (const char* key : {"dtstart", "dtend", "due", "aalarm"}) {
                if (!b[i][key].is_null()) b[i][key]["local"] = a[i][key]["local"];
            }
        }
        EXPECT_EQ(a, b);
    }
}

TEST(ToolExport, OneCalendarInUniversalTime) {
    tooltest::Run run = RunTool({"export", "--tz=+02:00", DataFile("items.vcs")});
    ASSERT_EQ(run.status, 1) << run.err;  // the event that ends before it starts is left out
    std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN:VCALENDAR"), 1);
    // The floating 09:00 breakfast at +02:00, and the New York lunch at the
    // calendar's own -05:00.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DTSTART:19960402T070000Z"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DTSTART:19960401T170000Z"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "UID:utc-meeting@example"), lines.end());
}

}  // namespace
