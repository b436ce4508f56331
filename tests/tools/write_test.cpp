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
