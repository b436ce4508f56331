// A fresh working folder per test for the log tests: every relative log
// path, "console.log" included, lands in it. Logging state is process-wide,
// so TearDown switches logging off and restores the filter and allocator.
#ifndef TESTS_ERRLOG_LOG_FIXTURE_H
#define TESTS_ERRLOG_LOG_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

class LogDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Contents of a file of the working folder ("" when missing).
    std::string Read(const std::string& name) const;
    std::vector<std::string> Lines(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Names of the files in the working folder, sorted.
    std::vector<std::string> Files() const;

    std::string dir_;

private:
    std::string oldDir_;
};

// Checks the dashed rule, the DATE line and the PID line of a record
// starting at lines[at].
void ExpectRecordHeader(const std::vector<std::string>& lines, size_t at = 0);

#endif
