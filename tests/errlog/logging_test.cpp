// Switching logging on and off, changing the table, and where a report
// goes: by log id, by class and by level, with "console.log" as the
// fallback and the note naming files that did not open.
#include "errlog/errlog.h"
#include "errlog/support/log_fixture.h"
#include "vcal/vcal_codes.h"

#include <string>
#include <vector>

namespace {

// The host table the next EnableLogging(HostTable) hands over.
std::vector<uint32_t> gIds;
std::vector<int32_t> gEnabled;
// Holds the pointers, not the text, so the strings must outlive the table's use.
std::vector<const char*> gPaths;

// Lends out the storage of the three vectors, so the pointers hold only until the next
// SetHostTable. The count comes from gIds alone, which means that the three lists must have the
// same length.
void HostTable(const uint32_t** ids, const int32_t** enabled, const char* const** paths,
               uint32_t* count) {
    *ids = gIds.data();
    *enabled = gEnabled.data();
    *paths = gPaths.data();
    *count = uint32_t(gIds.size());
}

void SetHostTable(std::vector<uint32_t> ids, std::vector<int32_t> enabled,
                  std::vector<const char*> paths) {
    gIds = std::move(ids);
    gEnabled = std::move(enabled);
    gPaths = std::move(paths);
}

constexpr int32_t kCode = VCAL_ERR_NO_MEMORY;
constexpr const char* kMessage = "vCal_CreateVEventNode (malloc)";
// The code is printed in hexadecimal, 0x17618 being 95768, behind a prefix written with the letter
// O and not a zero.
const std::string kCodeLine = "KAVOREN ERRCODE Ox17618 -> vCal_CreateVEventNode (malloc)";

using LoggingSwitch = LogDirTest;
using LogRouting = LogDirTest;

TEST_F(LoggingSwitch, EnableFailuresLeaveLoggingOff) {
    struct Case {
        const char* id;
        std::vector<uint32_t> ids;
        std::vector<int32_t> enabled;
        std::vector<const char*> paths;
        int32_t rc;
    };
    // One bad entry refuses the whole table: in the first case 300 is a usable id, but the 200
    // behind it makes EnableLogging fail. An id counts as a duplicate even when one of its two
    // entries is switched off.
    const Case cases[] = {
        {"reserved-id", {300, 200}, {1, 1}, {"a.log", "b.log"}, ERRLOG_ERR_BAD_LOG_ID},
        {"built-in-id", {2}, {1}, {"a.log"}, ERRLOG_ERR_BAD_LOG_ID},
        {"duplicate-id", {300, 300}, {1, 0}, {"a.log", "b.log"}, ERRLOG_ERR_DUPLICATE_LOG_ID},
        {"not-boolean", {300}, {2}, {"a.log"}, ERRLOG_ERR_NOT_BOOLEAN},
        {"negative-flag", {300}, {-1}, {"a.log"}, ERRLOG_ERR_NOT_BOOLEAN},
        {"null-path", {300}, {1}, {nullptr}, ERRLOG_ERR_NO_FILE_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetHostTable(c.ids, c.enabled, c.paths);
        EXPECT_EQ(EnableLogging(HostTable), c.rc);
        // The setter's code shows that the failed call left logging off. The report that follows
        // must then leave no file, which is checked once after the loop.
        EXPECT_EQ(SetLogLevel(4), ERRLOG_ERR_NOT_ENABLED);
        WriteErrLog(ERRLOG_ID_VCAL, kCode, kMessage);
    }
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(LoggingSwitch, StatesAndSetterCodes) {
    EXPECT_EQ(DisableLogging(), ERRLOG_ERR_NOT_ENABLED);
    EXPECT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "x.log"), ERRLOG_ERR_NOT_ENABLED);
    EXPECT_EQ(SetLogLevel(7), ERRLOG_ERR_NOT_ENABLED);
    EXPECT_EQ(Files(), std::vector<std::string>{});

    // A non-zero errno would add a system error line to the first record and shift the line
    // numbers checked below.
    errno = 0;
    ASSERT_EQ(EnableLogging(nullptr), 0);
    EXPECT_EQ(EnableLogging(nullptr), ERRLOG_ERR_ALREADY_ENABLED);
    EXPECT_EQ(SetLog(7, 1, "x.log"), ERRLOG_ERR_BAD_LOG_ID);
    EXPECT_EQ(SetLog(300, 1, "x.log"), ERRLOG_ERR_BAD_LOG_ID);
    EXPECT_EQ(SetLogLevel(15), 0);
    EXPECT_EQ(DisableLogging(), 0);
    // Logging is off again, so this report must not add to console.log.
    WriteErrLog(ERRLOG_ID_VCAL, kCode, kMessage);

    // While on, the setters' own failures were reported under id 256,
    // which nothing routes by default: they fell back to console.log.
    std::vector<std::string> lines = Lines("console.log");
    // Three failed calls, four lines each: three of header and one with the code. The code lines
    // therefore stand at 3, 7 and 11. The successful SetLogLevel and DisableLogging write nothing.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[3], "KAVOREN ERRCODE Ox10102 -> EnableLogging: logging system already enabled");
    EXPECT_EQ(lines[7], "KAVOREN ERRCODE Ox10103 -> SetLog: unknown errlogid");
    EXPECT_EQ(lines[11], "KAVOREN ERRCODE Ox10103 -> SetLog: unknown errlogid");
}

TEST_F(LogRouting, DefaultGoesToConsoleLog) {
    ASSERT_EQ(EnableLogging(nullptr), 0);
    errno = 0;
    WriteErrLog(ERRLOG_ID_VCAL, kCode, kMessage);
    std::vector<std::string> lines = Lines("console.log");
    ASSERT_EQ(lines.size(), 4u);
    ExpectRecordHeader(lines);
    EXPECT_EQ(lines[3], kCodeLine);
    EXPECT_EQ(Files(), std::vector<std::string>{"console.log"});
}

TEST_F(LogRouting, SetLogPathOnly) {
    ASSERT_EQ(EnableLogging(nullptr), 0);
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "engine.log"), 0);
    errno = 0;
    WriteErrLog(ERRLOG_ID_VCAL, kCode, kMessage);
    // A null message does not drop the report: the code is kept and a fixed text takes the
    // message's place.
    WriteErrLog(ERRLOG_ID_VCAL, kCode, nullptr);
    std::vector<std::string> lines = Lines("engine.log");
    ASSERT_EQ(lines.size(), 8u);
    ExpectRecordHeader(lines, 4);
    EXPECT_EQ(lines[3], kCodeLine);
    EXPECT_EQ(lines[7], "KAVOREN ERRCODE Ox17618 -> WriteErrLog: errmesg is NULL");
    EXPECT_EQ(Files(), std::vector<std::string>{"engine.log"});

    // A value other than 0 or 1 keeps the flag, a null path keeps the path.
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 5, nullptr), 0);
    // Flag and path are both unchanged, so a third record joins the file: 12 lines.
    WriteErrLog(ERRLOG_ID_VCAL, kCode, kMessage);
    EXPECT_EQ(Lines("engine.log").size(), 12u);
    // With the flag at 0 the path no longer counts. The report falls back to console.log and
    // engine.log stays at 12 lines.
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 0, nullptr), 0);
    WriteErrLog(ERRLOG_ID_VCAL, kCode, kMessage);
    EXPECT_EQ(Lines("engine.log").size(), 12u);
    EXPECT_TRUE(Exists("console.log"));
}

TEST_F(LogRouting, HostIdByLevel) {
    struct Case {
        const char* id;
        uint32_t logId;
        int32_t level;
        std::vector<std::string> files;
    };
    // A registered, enabled host id goes to its own file at any level shown. Bit 4 adds the
    // engine's file and bit 2 a shared one, low.log for 300 and high.log for 0x1000000; bit 8 adds
    // nothing. Level 6 is 4 + 2, so 0x1000000 reaches engine.log and high.log. Ids 2 and 3 show
    // that the level does not add every file to the built-in ids. The names are in sorted order
    // for the comparison with Files().
    const Case cases[] = {
        {"default-level", 300, 4, {"engine.log", "host.log"}},
        {"level-bits-masked", 300, 8, {"host.log"}},
        {"shared-low", 300, 2, {"host.log", "low.log"}},
        {"all-bits", 300, 15, {"engine.log", "host.log", "low.log"}},
        {"shared-high", 0x1000000, 6, {"engine.log", "high.log"}},
        {"unregistered-host", 301, 2, {"low.log"}},
        {"id-3-own-and-engine", 3, 6, {"engine.log", "low.log"}},
        {"id-2-own-only", 2, 7, {"engine.log"}},
    };
    // The second entry is switched off, so big.log must not appear although 0x1000000 is reported.
    SetHostTable({300, 0x1000000}, {1, 0}, {"host.log", "big.log"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(EnableLogging(HostTable), 0);
        ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "engine.log"), 0);
        ASSERT_EQ(SetLog(ERRLOG_ID_SHARED_LOW, 1, "low.log"), 0);
        ASSERT_EQ(SetLog(ERRLOG_ID_SHARED_HIGH, 1, "high.log"), 0);
        ASSERT_EQ(SetLogLevel(c.level), 0);
        WriteErrLog(c.logId, kCode, kMessage);
        EXPECT_EQ(Files(), c.files);
        for (const std::string& f : c.files) {
            // Four lines mean that each file got the record once, even where two routes could lead
            // to it.
            EXPECT_EQ(Lines(f).size(), 4u) << f;
            // Files() lists the whole directory, so leftovers would count in the next case.
            std::remove(f.c_str());
        }
        // Without this the next pass would get the already-enabled code from EnableLogging.
        ASSERT_EQ(DisableLogging(), 0);
    }
}

TEST_F(LogRouting, DisableResetsTheLevel) {
    SetHostTable({300}, {1}, {"host.log"});
    ASSERT_EQ(EnableLogging(HostTable), 0);
    // Level 0 has no bit 4, so had it survived the restart, the report for 300 would reach
    // host.log alone. Finding engine.log as well shows that the default level is back.
    ASSERT_EQ(SetLogLevel(0), 0);
    ASSERT_EQ(DisableLogging(), 0);
    ASSERT_EQ(EnableLogging(HostTable), 0);
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "engine.log"), 0);
    WriteErrLog(300, kCode, kMessage);
    EXPECT_EQ(Files(), (std::vector<std::string>{"engine.log", "host.log"}));
}

TEST_F(LogRouting, UnopenedFilesAreNoted) {
    const std::string longPath = "missing/" + std::string(121, 'p');  // 129 characters
    SetHostTable({300}, {1}, {"missing/host.log"});
    ASSERT_EQ(EnableLogging(HostTable), 0);
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, longPath.c_str()), 0);
    errno = 0;
    WriteErrLog(300, kCode, kMessage);
    std::vector<std::string> lines = Lines("console.log");
    // Three header lines, one note for each of the two files that failed, and the code line.
    ASSERT_EQ(lines.size(), 6u);
    ExpectRecordHeader(lines);
    EXPECT_EQ(lines[3], "UNABLE TO OPEN LOG FILE -> \"missing/host.log\"");
    // The path of 129 characters is replaced by a fixed text, while the short one above is printed
    // in full.
    EXPECT_EQ(lines[4], "                        -> name too long to print");
    EXPECT_EQ(lines[5], kCodeLine);

    // One file opens: the record goes there, with the note, and not to
    // console.log.
    std::remove("console.log");
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "engine.log"), 0);
    WriteErrLog(300, kCode, kMessage);
    lines = Lines("engine.log");
    // One note fewer than before, since only the host's file still fails to open.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "UNABLE TO OPEN LOG FILE -> \"missing/host.log\"");
    EXPECT_FALSE(Exists("console.log"));
}

TEST_F(LogRouting, ReservedIdIsAListError) {
    ASSERT_EQ(EnableLogging(nullptr), 0);
    ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "engine.log"), 0);
    errno = 0;
    // Id 7 belongs to no log, so the report does not follow the engine's route. It is still kept,
    // in console.log, with an extra line in front of the code.
    WriteErrLog(7, kCode, kMessage);
    std::vector<std::string> lines = Lines("console.log");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "LIST SYSTEM ERROR");
    EXPECT_EQ(lines[4], kCodeLine);
    EXPECT_FALSE(Exists("engine.log"));
}

}  // namespace
