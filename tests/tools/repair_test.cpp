// vcal repair and the lenient read of the other commands: the repaired
// calendar on standard output reads cleanly, every repair is named on
// standard error, a clean file comes out byte for byte, and over the
// real-world corpus `vcal repair` and `vcal list` give every item the
// corpus table lists.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/corpus_items.h"
#include "tools/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tooltest::RunTool;

const std::string kDamaged =
    "BEGIN:VCALENDAR\nVERSION:1.0\n\nBEGIN:VEVENT\nDTSTART:20010101\nSUMMARY:new year\n"
    "END:VEVENT\n\nBEGIN:VEVENT\nDTSTART:20010102T100000Z\nSUMMARY:call back\n"
    "CATEGORIES:PHONE CALL;Work\nEND:VEVENT\nEND:VCALENDAR\n";

const std::string kClean =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:20010101T100000Z\r\n"
    "DTEND:20010101T110000Z\r\nSUMMARY:clean\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

TEST(ToolRepair, WritesACalendarTheStrictParserReadsAndNamesEveryRepair) {
    const tooltest::Run run = RunTool({"repair", "-"}, kDamaged);
    ASSERT_EQ(run.status, 0) << run.err;
    // Every note names the input and its line.
    const std::vector<std::string> notes = tooltest::Lines(run.err);
    ASSERT_FALSE(notes.empty());
    for (const std::string& note : notes) EXPECT_EQ(note.rfind("-:", 0), 0u) << note;
    EXPECT_NE(run.err.find("-:3: repaired: empty line removed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("all-day"), std::string::npos);
    EXPECT_NE(run.err.find("X-VCAL-CATEGORIES"), std::string::npos);

    const tooltest::Run check = RunTool({"check", "-"}, run.out);
    EXPECT_EQ(check.status, 0) << check.out;
    const tooltest::Run again = RunTool({"repair", "-"}, run.out);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err, "");
}

TEST(ToolRepair, CleanFileOutputFileQuietAndUnreadableInput) {
    const tooltest::Run clean = RunTool({"repair", "-"}, kClean);
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, kClean);
    EXPECT_EQ(clean.err, "");

    const fs::path out =
        fs::temp_directory_path() / ("vcal-repair-test-" + std::to_string(::getpid()) + ".vcs");
    const tooltest::Run written = RunTool({"repair", "-q", "-o", out.string(), "-"}, kDamaged);
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");
    EXPECT_NE(tooltest::ReadFile(out.string()).find("X-VCAL-ALLDAY:TRUE"), std::string::npos);
    fs::remove(out);

    const tooltest::Run missing = RunTool({"repair", "/nonexistent/file.vcs"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("/nonexistent/file.vcs"), std::string::npos);
    EXPECT_EQ(RunTool({"repair"}).status, 2);
}

TEST(ToolRepair, ListReadsLenientlyUnlessStrict) {
    // The strict parser drops both events (a date without time, no DTEND);
    // the lenient read lists both.
    const tooltest::Run lenient = RunTool({"list", "-"}, kDamaged);
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_NE(lenient.out.find("new year"), std::string::npos);
    EXPECT_NE(lenient.out.find("call back"), std::string::npos);
    EXPECT_NE(lenient.err.find("repairs made before reading"), std::string::npos);
    const tooltest::Run strict = RunTool({"list", "--strict", "-"}, kDamaged);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out.find("new year"), std::string::npos);
}

// The kind and summary of every item of a `vcal list --json` report, sorted.
std::vector<std::string> ListedItems(const std::string& out) {
    std::vector<std::string> got;
    const json report = json::parse(out);
    for (const json& f : report["files"]) {
        for (const json& item : f["items"]) {
            std::string summary = item["summary"].is_string() ? item["summary"] : "";
            while (!summary.empty() && summary.back() == ' ') summary.pop_back();
            while (!summary.empty() && summary.front() == ' ') summary.erase(0, 1);
            got.push_back(std::string(item["kind"] == "todo" ? "T" : "E") + ":" + summary);
        }
    }
    std::sort(got.begin(), got.end());
    return got;
}

// Every corpus file is in the table, and for each: `vcal repair` gives a
// calendar that `vcal check` passes, that a second repair leaves byte for
// byte as it is and that lists every item of the table when read
// strictly; `vcal list` (reading leniently) lists every item too, of its
// kind, with its summary.
TEST(ToolRepair, EveryCorpusItemIsListed) {
    const std::vector<vcal_test::CorpusFile> table =
        vcal_test::ReadCorpusItems(vcal_test::CorpusItemsPath(VCAL_SOURCE_DIR));
    ASSERT_FALSE(table.empty());
    if (!fs::is_directory(VCAL_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    std::vector<std::string> inTable, inCorpus;
    for (const vcal_test::CorpusFile& file : table) inTable.push_back(file.name);
    for (const auto& entry : fs::directory_iterator(VCAL_CORPUS_DIR))
        if (entry.path().extension() == ".vcs") inCorpus.push_back(entry.path().filename());
    std::sort(inTable.begin(), inTable.end());
    std::sort(inCorpus.begin(), inCorpus.end());
    EXPECT_EQ(inTable, inCorpus) << "tests/data/corpus-items.txt lists the corpus's files";

    for (const vcal_test::CorpusFile& file : table) {
        SCOPED_TRACE(file.name);
        const std::string path = (fs::path(VCAL_CORPUS_DIR) / file.name).string();
        if (!fs::exists(path)) continue;  // named above
        std::vector<std::string> want;
        for (const auto& item : file.items)
            want.push_back(std::string(1, item.kind) + ":" + item.summary);
        std::sort(want.begin(), want.end());

        const tooltest::Run repaired = RunTool({"repair", "-q", path});
        EXPECT_EQ(repaired.status, 0) << repaired.err;
        EXPECT_EQ(RunTool({"check", "-q", "-"}, repaired.out).status, 0);
        const tooltest::Run again = RunTool({"repair", "-"}, repaired.out);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, repaired.out);
        EXPECT_EQ(again.err, "");
        const tooltest::Run strict = RunTool({"list", "--strict", "--json", "-"}, repaired.out);
        ASSERT_EQ(strict.status, 0) << strict.err;
        EXPECT_EQ(ListedItems(strict.out), want);

        const tooltest::Run list = RunTool({"list", "--json", path});
        ASSERT_NE(list.status, 2) << list.err;
        EXPECT_EQ(ListedItems(list.out), want);
    }
}

}  // namespace
