// Reporting with logging off, the filter switch and the errno helpers.
#include "errlog/errlog.h"
#include "vcal/vcal_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

// Checks the parts of the error log that need no log files: reports made while logging is off, the
// filter switch, the errno helpers and the version text. Logging is not switched on here, so the
// two reports must return without touching errno, even with a null message.
TEST(WriteErrLog, LoggingOffTouchesNothing) {
    errno = 1234;
    WriteErrLog(ERRLOG_ID_VCAL, VCAL_ERR_NO_MEMORY, nullptr);
    WriteErrLog(ERRLOG_ID_VCAL, VCAL_ERR_NULL_ARG, "vCal_Something (arg)");
    EXPECT_EQ(errno, 1234);
}

TEST(FilterWriteErrLog, SetGetAndUnknownOperation) {
    int32_t one = 1, v = 0;
    EXPECT_EQ(FilterWriteErrLog(ERRLOG_FILTER_SET, &one), 0);
    EXPECT_EQ(FilterWriteErrLog(ERRLOG_FILTER_GET, &v), 1);
    EXPECT_EQ(v, 1);
    v = 77;
    // An unknown operation is handed back as the result and leaves the caller's value alone.
    EXPECT_EQ(FilterWriteErrLog(2, &v), 2);
    EXPECT_EQ(v, 77);
    int32_t zero = 0;
    // The setting outlasts the test, so it is switched off again.
    FilterWriteErrLog(ERRLOG_FILTER_SET, &zero);
}

TEST(ErrnoText, BoundsAndSystemText) {
    EXPECT_STREQ(kv_errnogetstr(0), "");
    EXPECT_STREQ(kv_errnogetstr(-5), "");
    EXPECT_STREQ(kv_errnogetstr(1 << 20), "");
    EXPECT_STREQ(kv_errnogetstr(ENOENT), "No such file or directory");
    EXPECT_LE(std::strlen(kv_errnogetstr(EINVAL)), size_t{ERRLOG_ERRNO_TEXT_MAX});
    EXPECT_EQ(kv_errnoset(EPERM), EPERM);
    EXPECT_EQ(kv_errnoget(), EPERM);
}

TEST(ErrLogVersion, FillsEightBytes) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(errlog_KvVersionGet(buf), buf);
    // Eight bytes compare the seven characters and the 0 byte behind them.
    EXPECT_EQ(std::memcmp(buf, "A.01.02", 8), 0);
    EXPECT_EQ(errlog_KvVersionGet(nullptr), nullptr);
}
