// The error log's entry point taken over by the test program: a program
// that includes this header links its WriteErrLog instead of the error
// log's, so every report is kept for the test to read back and no log
// file is switched on. Include it from the test file only (one file per
// program): the definition below is what takes the entry point over, and
// it cannot live in the support archive, where it would also stand in for
// the error log in programs that call it without wanting the capture.
#ifndef VCAL_TESTS_SUPPORT_CAPTURE_LOG_H
#define VCAL_TESTS_SUPPORT_CAPTURE_LOG_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "errlog/errlog.h"

namespace vcal_test {

struct LogReport {
    // {code, text}: a report of the engine.
    LogReport(int32_t code, std::string text) : LogReport(ERRLOG_ID_VCAL, code, std::move(text)) {}
    LogReport(uint32_t logId, int32_t code, std::string text)
        : logId(logId), code(code), text(std::move(text)) {}

    uint32_t logId;
    int32_t code;
    std::string text;  // "(null)" for a null message

    bool operator==(const LogReport& o) const {
        return logId == o.logId && code == o.code && text == o.text;
    }
};
void PrintTo(const LogReport& r, std::ostream* os);

// Every report since the last ClearLog, oldest first.
std::vector<LogReport>& LoggedReports();
void ClearLog();

}  // namespace vcal_test

// (Not in capture_log.cpp itself, which goes into the archive.)
#ifndef VCAL_TEST_CAPTURE_LOG_ARCHIVE
extern "C" void WriteErrLog(uint32_t logId, int32_t code, const char* message) {
    vcal_test::LoggedReports().emplace_back(logId, code, message != nullptr ? message : "(null)");
}
#endif

#endif
