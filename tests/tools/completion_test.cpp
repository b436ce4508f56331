// The bash completion of vcal, run in a bash of its own: commands, each
// command's options, zone names after --tz, and calendar files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/support/tool_run.h"

namespace {

const std::string kScript = std::string(VCAL_SOURCE_DIR) + "/tools/vcal.bash-completion";

// The words bash would offer for the command line words (the last one is
// the word being completed), one per line.
std::string Complete(const std::vector<std::string>& words) {
    std::string script = "source '" + kScript + "'\nCOMP_WORDS=(";
    for (const std::string& word : words) script += " '" + word + "'";
    script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_vcal\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    char path[] = "/tmp/vcal-completion-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    const bool written =
        write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(fd);
    std::string out;
    if (written) {
        const std::string command =
            "cd '" + std::string(VCAL_TEST_DATA_DIR) + "/tools' && bash '" + path + "' 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, got);
            pclose(pipe);
        }
    }
    unlink(path);
    return out;
}

TEST(ToolCompletion, OffersWhatEachPlaceTakes) {
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    struct Case {
        const char* id;
        std::vector<std::string> words;
        std::vector<std::string> offered;  // each must be among the words offered
        std::vector<std::string> absent;   // none of these may be
    };
    const Case cases[] = {
        {"commands", {"vcal", "e"}, {"expand", "export"}, {"list"}},
        {"list-options", {"vcal", "list", "--f"}, {"--from=", "--format="}, {"--until="}},
        {"expand-options", {"vcal", "expand", "--u"}, {"--until="}, {}},
        {"zone-after-option", {"vcal", "list", "--tz", "Europe/Ber"}, {"Europe/Berlin"}, {}},
        {"zone-in-option", {"vcal", "list", "--tz=America/New_"}, {"America/New_York"}, {}},
        {"files", {"vcal", "list", "agenda-"}, {"agenda-a.vcs", "agenda-b.vcs"}, {}},
        {"help-topics", {"vcal", "help", "c"}, {"check", "cat", "convert"}, {"help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<std::string> words = tooltest::Lines(Complete(c.words));
        for (const std::string& want : c.offered)
            EXPECT_NE(std::find(words.begin(), words.end(), want), words.end()) << want;
        for (const std::string& not_wanted : c.absent)
            EXPECT_EQ(std::find(words.begin(), words.end(), not_wanted), words.end()) << not_wanted;
    }
}

}  // namespace
