// Every command over the third-party files of the shared corpus: no crash,
// statuses that agree with what the parser kept, output that reads back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/support/tool_run.h"

namespace {

using nlohmann::json;
using tooltest::RunTool;

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(VCAL_CORPUS_DIR, error)) {
        if (entry.path().extension() == ".vcs") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void ExpectCleanExit(const tooltest::Run& run, const char* command) {
    SCOPED_TRACE(command);
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
}

// The strict reading of every command agrees with what check says; the
// lenient reading is held to the corpus table in repair_test.cpp.
TEST(ToolCorpus, EveryCommandOnEveryFile) {
    std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << VCAL_CORPUS_DIR;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        tooltest::Run check = RunTool({"check", "--json", file});
        ExpectCleanExit(check, "check");
        json report = json::parse(check.out)["files"][0];
        bool tree = report["tree"].get<bool>();
        bool errors = !report["errors"].empty() || report["code"] != 0;
        EXPECT_EQ(check.status, errors ? 1 : 0);
        EXPECT_EQ(RunTool({"check", file}).status, check.status);

        tooltest::Run list = RunTool({"list", "--strict", "--json", file});
        ExpectCleanExit(list, "list");
        if (!tree) {
            EXPECT_EQ(list.status, 1);
            EXPECT_TRUE(json::parse(list.out)["files"][0]["items"].empty());
            continue;
        }
        json items = json::parse(list.out)["files"][0]["items"];
        size_t kept =
            report["events"]["kept"].get<size_t>() + report["todos"]["kept"].get<size_t>();
        EXPECT_LE(items.size(), kept);  // the walk may refuse some

        tooltest::Run expand = RunTool({"expand", "--strict", "--json", file});
        ExpectCleanExit(expand, "expand");
        EXPECT_TRUE(json::accept(expand.out));
        ExpectCleanExit(RunTool({"list", "--strict", file}), "list text");
        ExpectCleanExit(RunTool({"expand", "--strict", file}), "expand text");

        // What the writer writes reads back to every item the parser kept.
        tooltest::Run cat = RunTool({"cat", "--strict", file});
        ExpectCleanExit(cat, "cat");
        if (report["calendars"]["kept"] != 0) {
            json again = json::parse(RunTool({"check", "--json", "-"}, cat.out).out)["files"][0];
            EXPECT_EQ(again["events"], (json{{"kept", report["events"]["kept"]}, {"dropped", 0}}));
            EXPECT_EQ(again["todos"], (json{{"kept", report["todos"]["kept"]}, {"dropped", 0}}));
            EXPECT_TRUE(again["errors"].empty()) << again.dump();
        }

        // The export reads back to as many items as it was given.
        tooltest::Run exported = RunTool({"export", "--strict", file});
        ExpectCleanExit(exported, "export");
        if (!items.empty()) {
            tooltest::Run relisted = RunTool({"list", "--json", "-"}, exported.out);
            EXPECT_EQ(json::parse(relisted.out)["files"][0]["items"].size(), items.size())
                << exported.out;
        }
    }
}

}  // namespace
