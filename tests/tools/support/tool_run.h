/*
 * tool_run.h - runs the built vcal tool as a separate process for the
 * tests of tests/tools, with a fixed time zone so its default offset does
 * not depend on the machine.
 */
#ifndef VCAL_TESTS_TOOLS_TOOL_RUN_H
#define VCAL_TESTS_TOOLS_TOOL_RUN_H

#include <string>
#include <vector>

namespace tooltest {

struct Run {
    int status = -1; /* exit status; -1 when the process did not exit normally */
    int signal = 0;  /* the signal that ended it, else 0 */
    std::string out; /* standard output */
    std::string err; /* standard error */
};

/* Exit status that a sanitizer report is turned into, so that it cannot
   pass for one of the tool's own statuses. */
constexpr int kSanitizerStatus = 86;

/* Runs VCAL_BINARY_DIR/tools/vcal with args, input on standard input, and
   TZ set to tz. */
Run RunTool(const std::vector<std::string>& args, const std::string& input = "",
            const std::string& tz = "UTC");

/* VCAL_TEST_DATA_DIR/tools/name */
std::string DataFile(const std::string& name);
/* The whole of a file (empty when it cannot be read). */
std::string ReadFile(const std::string& path);

/* The lines of text, without their line ends. */
std::vector<std::string> Lines(const std::string& text);

}  // namespace tooltest

#endif
