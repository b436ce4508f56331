// Date-time texts to Tarvapi minutes: accepted shapes, the time base, the
// UTC offset, and every failure with its code and log text in the order the
// faults are tested (a text with several faults reports the first).
#include "vcal/vcal_datetime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "errlog/errlog.h"
#include "support/capture_log.h"

namespace {

using vcal_test::ClearLog;
using vcal_test::LoggedReports;

// A value far above the largest result in the tables (57329279), so it cannot be mistaken for a
// converted time. It shows both a success that stored nothing and a failure that wrote to the
// output.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Minute 0 is 1991-01-01 00:00 UTC. For 19960401T120000Z, 1826 days lead to the start of 1996 and
// 91 more to 1 April; 1917 * 1440 + 720 gives 2761200.
TEST(ConvertDateStrToMinute, Conversions) {
    // Offsets are minutes east of UTC and are subtracted from a local time: noon at -300 is
    // 2761200 + 300 = 2761500, and 10:00 at +60 is 2630040 - 60 = 2629980. A text ending in Z
    // ignores them, and a null offset treats local time as UTC.
    constexpr int16_t kWest5h = -300;
    constexpr int16_t kEast1h = 60;
    struct Case {
        const char* id;
        const char* text;
        const int16_t* offset;
        uint32_t minutes;
    };
    // The Z counts only directly after the sixth time digit. In "T1000001" a seventh digit stands
    // there, so the time is local and the offset applies; what follows a valid Z is ignored. The
    // table is const and not constexpr because it holds addresses of local variables.
    const Case kCases[] = {
        {"utc", "19960401T120000Z", nullptr, 2761200},
        {"utc-ignores-offset", "19960401T120000Z", &kWest5h, 2761200},
        {"local-west", "19960401T120000", &kWest5h, 2761500},
        {"local-no-offset", "19960401T120000", nullptr, 2761200},
        {"leading-text", "DTSTART:19960401T120000Z", nullptr, 2761200},
        {"seconds-dropped", "19960401T120059Z", nullptr, 2761200},
        {"epoch", "19910101T000000Z", nullptr, 0},
        {"end-of-2036", "20361231T235900Z", nullptr, 24194879},
        {"last-minute", "20991231T235900Z", nullptr, 57329279},
        {"seven-time-digits-is-local", "19960101T1000001", &kEast1h, 2629980},
        {"lower-case-t-and-z", "19960101t100000z", &kEast1h, 2630040},
        {"trailing-text", "19960101T100000Z;19960102T100000Z", nullptr, 2630040},
        {"local-epoch-west", "19910101T000000", &kWest5h, 300},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        // The log is shared between cases, so it is emptied before each one; otherwise the check
        // for an empty log could see an earlier report.
        ClearLog();
        uint32_t minutes = kUntouched;
        ASSERT_EQ(vCal_ConvertDateStrToMinute(c.text, &minutes, nullptr, c.offset), 0);
        EXPECT_EQ(minutes, c.minutes);
        EXPECT_TRUE(LoggedReports().empty());
    }
}

// The shape is tested from left to right: "date 3" for fewer than eight date digits, "date 2" for
// no T right after them, "date 1" for fewer than six time digits. Only then do the values count,
// with the year before the hour, the hour before the minute, and both minute and month before the
// day.
TEST(ConvertDateStrToMinute, FailuresInTestOrder) {
    constexpr int16_t kEast1h = 60;
    struct Case {
        const char* id;
        const char* text;
        const int16_t* offset;
        int32_t code;
        const char* log;
    };
    // Rows with two faults pin the order. "18000101T10" has a bad year and a short time and must
    // report "date 1"; "19960230T106000Z" has minute 60 on 30 February and must report the minute.
    // In the last row 00:30 at +60 comes to 30 - 60 = -30 minutes, which is reported as a year
    // fault.
    const Case kCases[] = {
        {"null", nullptr, nullptr, VCAL_ERR_NULL_ARG, "vCal_ConvertDateStrToMinute (null pointer)"},
        {"empty", "", nullptr, VCAL_ERR_BAD_DATETIME, "vCal_ConvertDateStrToMinute (date 3)"},
        {"no-digit", "DTSTART:T", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 3)"},
        {"seven-date-digits", "1996011T100000Z", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 3)"},
        {"blank-for-t", "19960101 100000Z", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 2)"},
        {"ninth-date-digit", "199601011T100000Z", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 2)"},
        {"date-only", "19960101", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 2)"},
        {"four-time-digits", "19960101T1000Z", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 1)"},
        {"t-at-end", "19960101T", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 1)"},
        {"shape-before-year", "18000101T10", nullptr, VCAL_ERR_BAD_DATETIME,
         "vCal_ConvertDateStrToMinute (date 1)"},
        {"year-1990", "19901231T235959Z", nullptr, VCAL_ERR_YEAR_OUT_OF_RANGE,
         "vCal_ConvertDateStrToMinute (year)"},
        {"year-2100", "21000101T000000Z", nullptr, VCAL_ERR_YEAR_OUT_OF_RANGE,
         "vCal_ConvertDateStrToMinute (year)"},
        {"year-before-hour", "19900101T250000Z", nullptr, VCAL_ERR_YEAR_OUT_OF_RANGE,
         "vCal_ConvertDateStrToMinute (year)"},
        {"hour-24", "19960101T240000Z", nullptr, VCAL_ERR_BAD_HOUR,
         "vCal_ConvertDateStrToMinute (hour)"},
        {"hour-before-minute", "19960101T246000Z", nullptr, VCAL_ERR_BAD_HOUR,
         "vCal_ConvertDateStrToMinute (hour)"},
        {"minute-60", "19960101T106000Z", nullptr, VCAL_ERR_BAD_MINUTE,
         "vCal_ConvertDateStrToMinute (minute)"},
        {"minute-before-day", "19960230T106000Z", nullptr, VCAL_ERR_BAD_MINUTE,
         "vCal_ConvertDateStrToMinute (minute)"},
        {"feb-30", "19960230T100000Z", nullptr, VCAL_ERR_BAD_DAY,
         "vCal_ConvertDateStrToMinute (day)"},
        {"feb-29-common", "19970229T100000Z", nullptr, VCAL_ERR_BAD_DAY,
         "vCal_ConvertDateStrToMinute (day)"},
        {"day-0", "19960100T100000Z", nullptr, VCAL_ERR_BAD_DAY,
         "vCal_ConvertDateStrToMinute (day)"},
        {"day-32", "19960132T100000Z", nullptr, VCAL_ERR_BAD_DAY,
         "vCal_ConvertDateStrToMinute (day)"},
        {"month-13", "19961301T100000Z", nullptr, VCAL_ERR_BAD_MONTH,
         "vCal_ConvertDateStrToMinute (month)"},
        {"month-0", "19960001T100000Z", nullptr, VCAL_ERR_BAD_MONTH,
         "vCal_ConvertDateStrToMinute (month)"},
        {"month-before-day", "19961332T100000Z", nullptr, VCAL_ERR_BAD_MONTH,
         "vCal_ConvertDateStrToMinute (month)"},
        // A local time whose UTC instant lies before 1991 cannot be held by
        // the unsigned time base.
        {"local-before-epoch", "19910101T003000", &kEast1h, VCAL_ERR_YEAR_OUT_OF_RANGE,
         "vCal_ConvertDateStrToMinute (year)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        ClearLog();
        uint32_t minutes = kUntouched;
        ASSERT_EQ(vCal_ConvertDateStrToMinute(c.text, &minutes, "TRUE;-04;x;y;EST;EDT", c.offset),
                  c.code);
        // A failed conversion must leave the caller's variable as it was, so a caller may preset a
        // default.
        EXPECT_EQ(minutes, kUntouched);
        // One fault gives one report, not one for each check. The ASSERT also protects the [0]
        // accesses below from an empty log.
        ASSERT_EQ(LoggedReports().size(), 1u);
        EXPECT_EQ(LoggedReports()[0].logId, uint32_t{ERRLOG_ID_VCAL});
        EXPECT_EQ(LoggedReports()[0].code, c.code);
        EXPECT_EQ(LoggedReports()[0].text, c.log);
    }
    // The null output pointer needs its own call, as the table loop passes a real one each time.
    // Without clearing, the report of the last table row would still be counted.
    ClearLog();
    EXPECT_EQ(vCal_ConvertDateStrToMinute("19960401T120000Z", nullptr, nullptr, nullptr),
              VCAL_ERR_NULL_ARG);
    ASSERT_EQ(LoggedReports().size(), 1u);
    EXPECT_EQ(LoggedReports()[0].text, "vCal_ConvertDateStrToMinute (null pointer)");
}

// Every minute-of-day boundary maps onto consecutive minutes.
TEST(ConvertDateStrToMinute, DayBoundariesAreContinuous) {
    // 1996 is a leap year, so the first pair crosses day 366 (3156479 to 3156480) and the second
    // steps onto 29 February (2714399 to 2714400). A wrong day count for either would leave a gap
    // or an overlap of whole days.
    uint32_t last = 0, next = 0;
    ASSERT_EQ(vCal_ConvertDateStrToMinute("19961231T235900Z", &last, nullptr, nullptr), 0);
    ASSERT_EQ(vCal_ConvertDateStrToMinute("19970101T000000Z", &next, nullptr, nullptr), 0);
    EXPECT_EQ(next, last + 1);
    ASSERT_EQ(vCal_ConvertDateStrToMinute("19960228T235900Z", &last, nullptr, nullptr), 0);
    ASSERT_EQ(vCal_ConvertDateStrToMinute("19960229T000000Z", &next, nullptr, nullptr), 0);
    EXPECT_EQ(next, last + 1);
}

// Date-time values of real files: each converts or fails with one of the
// value codes, and a UTC time that converts agrees with the C library.
TEST(ConvertDateStrToMinute, CorpusDateValues) {
    namespace fs = std::filesystem;
    const fs::path corpus = VCAL_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const std::vector<std::string> kDateProperties = {
        "DTSTART", "DTEND", "DUE", "COMPLETED", "LAST-MODIFIED", "DCREATED", "CREATED"};
    // VCAL_ERR_NULL_ARG is left out on purpose: both pointers passed below are real, so that code
    // would be a fault here.
    const int32_t kValueCodes[] = {0,
                                   VCAL_ERR_BAD_DATETIME,
                                   VCAL_ERR_BAD_DAY,
                                   VCAL_ERR_BAD_HOUR,
                                   VCAL_ERR_BAD_MINUTE,
                                   VCAL_ERR_BAD_MONTH,
                                   VCAL_ERR_YEAR_OUT_OF_RANGE};
    int converted = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // getline splits at LF only, so the CR of a CRLF line end is still on the line and has
            // to be taken off before the value is cut out.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            // The name ends at the first semicolon or colon, so a property with parameters, such
            // as DTSTART;X=Y:..., is still found. The colon was checked above, so the search
            // always has a hit.
            std::string name = line.substr(0, line.find_first_of(";:"));
            bool isDate = false;
            for (const std::string& p : kDateProperties) isDate = isDate || name == p;
            if (!isDate) continue;
            SCOPED_TRACE(entry.path().filename().string() + ": " + line);
            const std::string value = line.substr(colon + 1);
            uint32_t minutes = 0;
            const int32_t code =
                vCal_ConvertDateStrToMinute(value.c_str(), &minutes, nullptr, nullptr);
            EXPECT_NE(std::find(std::begin(kValueCodes), std::end(kValueCodes), code),
                      std::end(kValueCodes));
            // Index 15 is the character right after the 15 of YYYYMMDDTHHMMSS. Only values with a
            // Z there are compared, and the size is tested first so that shorter ones are not
            // indexed past their end.
            if (code != 0 || value.size() < 16 || (value[15] != 'Z' && value[15] != 'z')) continue;
            // The seconds stay 0 from the initialiser, which matches the converter dropping them.
            std::tm tm{};
            tm.tm_year = std::atoi(value.substr(0, 4).c_str()) - 1900;
            tm.tm_mon = std::atoi(value.substr(4, 2).c_str()) - 1;
            tm.tm_mday = std::atoi(value.substr(6, 2).c_str());
            tm.tm_hour = std::atoi(value.substr(9, 2).c_str());
            tm.tm_min = std::atoi(value.substr(11, 2).c_str());
            // timegm reads the fields as UTC, where mktime would apply the zone of the machine.
            // The constant is 1991-01-01 in seconds since 1970: 7670 days * 86400 = 662688000.
            EXPECT_EQ(minutes, uint32_t((timegm(&tm) - 662688000) / 60));
            ++converted;
        }
    }
    // Without this the test would pass with nothing compared if no line matched the filters above.
    EXPECT_GT(converted, 0) << "the corpus holds UTC date-times";
}

// Sunday is 0 and Saturday 6, in either case of letters. Only the first two characters are read,
// so "MOX" is Monday.
TEST(IsDayOfWeek, TwoLetterCodes) {
    struct Case {
        const char* id;
        const char* text;
        int found;
        uint16_t weekDay;
    };
    constexpr Case kCases[] = {
        {"su", "SU", 1, 0},       {"mo", "MO", 1, 1},
        {"tu-lower", "tu", 1, 2}, {"we-mixed", "wE", 1, 3},
        {"th", "TH", 1, 4},       {"fr", "FR", 1, 5},
        {"sa", "SA", 1, 6},       {"only-two-read", "MOX", 1, 1},
        {"xy", "XY", 0, 99},      {"one-letter", "T", 0, 99},
        {"empty", "", 0, 99},     {"reversed", "US", 0, 99},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        // Presetting 99 instead of 0 matters, since 0 is a valid result (Sunday); it shows that a
        // failed lookup leaves the output alone.
        uint16_t weekDay = 99;
        EXPECT_EQ(isDayOfWeek(c.text, &weekDay), c.found);
        EXPECT_EQ(weekDay, c.weekDay);
    }
    uint16_t weekDay = 99;
    EXPECT_EQ(isDayOfWeek(nullptr, &weekDay), 0);
    EXPECT_EQ(isDayOfWeek("SU", nullptr), 0);
}

}  // namespace
