// The record itself: its lines, the system error line, the cut of an
// over-long message, the out-of-memory record, the suppression rules and
// the standard-error record.
#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"
#include "errlog/support/log_fixture.h"
#include "kvlib/clock.h"
#include "kvlib/kv_profile.h"
#include "vcal/vcal_codes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

namespace {

using LogRecord = LogDirTest;

// Put into gErrLogAlloc to act out a heap with nothing left.
void* FailingAlloc(size_t) { return nullptr; }

TEST_F(LogRecord, SystemErrorLineAndErrnoCleared) {
    ASSERT_EQ(EnableLogging(nullptr), 0);
    errno = ENOENT;
    WriteErrLog(ERRLOG_ID_VCAL, KV_PROFILE_ERR_OPEN, "KV_GetProfileStr: open");
    // Writing a record uses errno up: the number is printed and then cleared, so that the next
    // report does not repeat a stale system error.
    EXPECT_EQ(errno, 0);
    std::vector<std::string> lines = Lines("console.log");
    ASSERT_EQ(lines.size(), 5u);
    ExpectRecordHeader(lines);
    EXPECT_EQ(lines[3], "SYSTEM errno = 2 -> No such file or directory");
    EXPECT_EQ(lines[4], "KAVOREN ERRCODE Ox15201 -> KV_GetProfileStr: open");
}

TEST_F(LogRecord, NegativeCodeAsUnsignedHex) {
    ASSERT_EQ(EnableLogging(nullptr), 0);
    errno = 0;
    // The code is printed as its unsigned 32-bit pattern, so -1 becomes FFFFFFFF without a sign.
    WriteErrLog(ERRLOG_ID_VCAL, -1, "m");
    std::vector<std::string> lines = Lines("console.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "KAVOREN ERRCODE OxFFFFFFFF -> m");
}

TEST_F(LogRecord, LongMessageIsCutAndMarked) {
    ASSERT_EQ(EnableLogging(nullptr), 0);
    errno = 0;
    const std::string message(3000, 'm');
    WriteErrLog(ERRLOG_ID_VCAL, 1, message.c_str());
    std::string text = Read("console.log");
    // ERRLOG_RECORD_SIZE bounds the whole record, header and mark included. The message loses its
    // end and keeps its beginning, as the last check shows.
    EXPECT_EQ(text.size(), size_t{ERRLOG_RECORD_SIZE - 1});
    const std::string mark = ERRLOG_CUT_MARK;
    ASSERT_GE(text.size(), mark.size());
    EXPECT_EQ(text.substr(text.size() - mark.size()), mark);
    EXPECT_NE(text.find("KAVOREN ERRCODE Ox1 -> mmmm"), std::string::npos);
}

TEST_F(LogRecord, OutOfMemoryRecord) {
    ASSERT_EQ(EnableLogging(nullptr), 0);
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "engine.log"), 0);
    // Swapped in after EnableLogging and SetLog have succeeded, so that just the two reports run
    // without memory. The pointer is shared by the process and must be put back before the test
    // ends.
    gErrLogAlloc = FailingAlloc;
    WriteErrLog(ERRLOG_ID_VCAL, VCAL_ERR_NO_MEMORY, "vCal_X (malloc)");
    DumpErrLog(ERRLOG_ID_VCAL, "never %d", 1);
    gErrLogAlloc = std::malloc;
    // Without memory the route is not followed: both records land in console.log although the
    // engine's id has a file of its own.
    EXPECT_FALSE(Exists("engine.log"));
    std::vector<std::string> lines = Lines("console.log");
    ASSERT_EQ(lines.size(), 12u);
    // The day takes two columns with a space in front of a single digit, as in "Apr  1", and there
    // is no "DATE = " before it.
    static const std::regex kDate("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 123][0-9] "
                                  "[0-9:]{8} [0-9]{4}");
    const std::string pid = std::to_string(getpid());
    // The second record carries the dump's own allocation failure; the text "never 1" is lost.
    const char* codes[] = {"Ox17618", "Ox10105"};
    const char* messages[] = {"vCal_X (malloc)", "DumpErrLog: malloc"};
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        size_t at = r * 6;
        EXPECT_EQ(lines[at], std::string(79, '-'));
        EXPECT_EQ(lines[at + 1], "!! TARVEL: OUT OF MEMORY CONDITION !!");
        EXPECT_TRUE(std::regex_match(lines[at + 2], kDate)) << lines[at + 2];
        EXPECT_EQ(lines[at + 3], pid);
        EXPECT_EQ(lines[at + 4], codes[r]);
        EXPECT_EQ(lines[at + 5], messages[r]);
    }
}

TEST_F(LogRecord, FilterSuppressesNetworkNoise) {
    struct Case {
        const char* id;
        int32_t code;
        int number;
        const char* message;
        bool written;
    };
    // With the filter on, a report is dropped when code and errno match as a pair: 70659 with
    // EPIPE, or 70658 with ETIMEDOUT or ECONNRESET. EPIPE with 70658 is written. With errno 0,
    // code 70658 is dropped for the five chain messages, compared in full: a trailing " 2" is
    // enough to have the report written.
    const Case cases[] = {
        {"broken-pipe", 70659, EPIPE, "SocketWrite", false},
        {"write-other-errno", 70659, ENOENT, "SocketWrite", true},
        {"time-out", 70658, ETIMEDOUT, "SocketRead", false},
        {"reset", 70658, ECONNRESET, "SocketRead", false},
        {"read-other-errno", 70658, EPIPE, "SocketRead", true},
        {"chain-1", 70658, 0, "ReadTrHeader: EOF returned by SocketRead", false},
        {"chain-2", 70658, 0, "GetTrRequest: ReadTrHeader", false},
        {"chain-3", 70658, 0, "TarvTrEngine: GetTrRequest", false},
        {"chain-4", 70658, 0, "TrSysDaemon: TrEngine", false},
        {"chain-5", 70658, 0, "tarvengd: TrSysDaemon", false},
        {"chain-prefix-only", 70658, 0, "GetTrRequest: ReadTrHeader 2", true},
        {"chain-other-code", 70659, 0, "GetTrRequest: ReadTrHeader", true},
        {"engine-code", VCAL_ERR_NO_MEMORY, EPIPE, "vCal_X (malloc)", true},
    };
    ASSERT_EQ(EnableLogging(nullptr), 0);
    // The filter is shared by the process, so ending with 0 also leaves it off for later tests.
    for (int32_t filter : {1, 0}) {
        FilterWriteErrLog(ERRLOG_FILTER_SET, &filter);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.id) + (filter ? " filtered" : " unfiltered"));
            std::remove("console.log");
            // Must follow the remove, which sets errno itself when there is no file to delete.
            errno = c.number;
            WriteErrLog(ERRLOG_ID_VCAL, c.code, c.message);
            // Saved at once, because looking for the file below may change errno.
            int after = errno;
            bool written = c.written || filter == 0;
            EXPECT_EQ(Exists("console.log"), written);
            EXPECT_EQ(after, written ? 0 : c.number);  // a dropped report leaves errno alone
        }
    }
}

TEST_F(LogRecord, WriteStderrWithLoggingOff) {
    int saved = dup(STDERR_FILENO);
    int fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
    // Set last, since the redirection calls above may overwrite errno.
    errno = EACCES;
    WriteStderr(ERRLOG_ERR_NO_MEMORY, "SetLog: malloc");
    int after = errno;
    WriteStderr(1, nullptr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(after, 0);
    std::vector<std::string> lines = Lines("stderr.txt");
    ASSERT_EQ(lines.size(), 9u);
    ExpectRecordHeader(lines);
    EXPECT_EQ(lines[3], "SYSTEM errno = 13 -> Permission denied");
    EXPECT_EQ(lines[4], "KAVOREN ERRCODE Ox10105 -> SetLog: malloc");
    ExpectRecordHeader(lines, 5);
    EXPECT_EQ(lines[8], "KAVOREN ERRCODE Ox1 -> WriteErrLog: errmesg is NULL");
    EXPECT_EQ(Files(), std::vector<std::string>{"stderr.txt"});
}

// The DATE line at pinned instants and zones, in ctime()'s layout
// whatever the locale; a clock that fails, or a year past four digits,
// gives the fixed text instead.
TEST_F(LogRecord, DateLineIsTheClocksInstant) {
    struct Case {
        const char* id;
        const char* zone;
        time_t now;
        const char* date;
    };
    // Static, so that the lambda given to SetTimeSource can read it without a capture.
    static time_t gNow = 0;
    // A POSIX zone string counts westward, so JST-9 is nine hours ahead of UTC: 15 hours after
    // noon is 03:00 UTC, shown as 12:00 on 2 April. In July the third zone is on summer time, four
    // hours behind, which turns 12:00 UTC into 08:00. The last instant is the first second of the
    // year 10000.
    const Case cases[] = {
        {"utc", "UTC0", 828360000, "DATE = Mon Apr  1 12:00:00 1996"},
        {"east-next-day", "JST-9", 828360000 + 15 * 3600, "DATE = Tue Apr  2 12:00:00 1996"},
        {"west-summer-time", "EST5EDT,M4.1.0,M10.5.0", 868017600,
         "DATE = Fri Jul  4 08:00:00 1997"},
        {"two-digit-day", "UTC0", 852379200 + 10 * 86400, "DATE = Tue Jan 14 12:00:00 1997"},
        {"clock-fails", "UTC0", time_t(-1), "DATE = !! TARVEL: DATE UNAVAILABLE !!"},
        {"year-10000", "UTC0", 253402300800, "DATE = !! TARVEL: DATE UNAVAILABLE !!"},
    };
    const char* oldZone = std::getenv("TZ");
    // Copied, because setenv in the loop may invalidate the pointer that getenv returned.
    const std::string savedZone = oldZone != nullptr ? oldZone : "";
    kv_clock::SetTimeSource([] { return gNow; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        setenv("TZ", c.zone, 1);
        // Makes the C library take over the zone just set.
        tzset();
        gNow = c.now;
        ASSERT_EQ(EnableLogging(nullptr), 0);
        WriteErrLog(ERRLOG_ID_VCAL, 1, "m");
        DisableLogging();
        std::vector<std::string> lines = Lines("console.log");
        std::remove("console.log");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.date);
    }
    // The time source and TZ reach beyond this test, so both are put back. A TZ that was not set
    // is removed again, because an empty value is not the same as none.
    kv_clock::SetTimeSource(nullptr);
    if (oldZone != nullptr) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
