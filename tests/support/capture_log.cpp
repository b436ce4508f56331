/*
 * Keeps the captured reports in one program-wide vector, handed out by reference; the macro must
 * be defined before the include.
 */
#define VCAL_TEST_CAPTURE_LOG_ARCHIVE
#include "support/capture_log.h"

namespace vcal_test {

namespace {

std::vector<LogReport> gReports;

}  // namespace

void PrintTo(const LogReport& r, std::ostream* os) {
    *os << r.logId << "/" << r.code << " \"" << r.text << "\"";
}

std::vector<LogReport>& LoggedReports() { return gReports; }

void ClearLog() { gReports.clear(); }

}  // namespace vcal_test
