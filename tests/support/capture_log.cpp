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

extern "C" void WriteErrLog(uint32_t logId, int32_t code, const char* message) {
    vcal_test::gReports.emplace_back(logId, code, message != nullptr ? message : "(null)");
}
