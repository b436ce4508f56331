// The date-time check decides plain YYYYMMDDThhmmss[Z] tokens itself and
// leaves every other token to vCal_ConvertDateStrToMinute. Whichever way a
// token goes, the verdict and the message must be the conversion's: a
// generated grid of tokens around every field limit is checked against
// the conversion one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vcal/vcal_check.h"
#include "vcal/vcal_datetime.h"

namespace {

constexpr uint32_t kLine = 7;
const std::string kBadDateTime = " 7: Date or Time value is not valid";
const std::string kYearOutOfRange = " 7: year is outside of system range (1991-2099)";

// The message the check must give for a token the conversion refuses with
// code; "" when the conversion accepts it. Tokens of other lengths than
// 15 and 16 are refused before any conversion.
std::string ExpectedMessage(const std::string& token) {
    if (token.size() != 15 && token.size() != 16) return kBadDateTime;
    uint32_t minutes = 0;
    const int32_t code = vCal_ConvertDateStrToMinute(token.c_str(), &minutes, nullptr, nullptr);
    if (code == VCAL_OK) return "";
    return code == VCAL_ERR_YEAR_OUT_OF_RANGE ? kYearOutOfRange : kBadDateTime;
}

// Returns "" when the check accepts, else its message.
std::string Verify(const std::string& token, int32_t* result) {
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    *result = vCal_VerifyDateTimeString(token.c_str(), buffer, kLine);
    return *result == 1 ? "" : buffer;
}

TEST(CheckDatesFastTest, PlainTokensAgreeWithTheConversion) {
    const char* const years[] = {"1990", "1991", "1992", "2000", "2035", "2036",
                                 "2037", "2099", "2100", "0000", "9999"};
    const char* const days[] = {"00", "01", "28", "29", "30", "31", "32"};
    const char* const hours[] = {"00", "23", "24", "99"};
    const char* const minutes[] = {"00", "59", "60"};
    const char* const seconds[] = {"00", "59", "60", "99"};
    const char* const separators[] = {"T", "t"};
    const char* const suffixes[] = {"", "Z", "z"};
    size_t accepted = 0, refused = 0, yearRefused = 0;
    for (const char* year : years)
        for (int month = 0; month <= 13; ++month)
            for (const char* day : days)
                for (const char* separator : separators)
                    for (const char* hour : hours)
                        for (const char* minute : minutes)
                            for (const char* second : seconds)
                                for (const char* suffix : suffixes) {
                                    char mm[3] = {static_cast<char>('0' + month / 10),
                                                  static_cast<char>('0' + month % 10), '\0'};
                                    const std::string token = std::string(year) + mm + day +
                                                              separator + hour + minute + second +
                                                              suffix;
                                    const std::string expected = ExpectedMessage(token);
                                    int32_t result = -1;
                                    const std::string message = Verify(token, &result);
                                    ASSERT_EQ(result, expected.empty() ? 1 : 0) << token;
                                    ASSERT_EQ(message, expected) << token;
                                    if (expected.empty())
                                        ++accepted;
                                    else if (expected == kYearOutOfRange)
                                        ++yearRefused;
                                    else
                                        ++refused;
                                }
    // The grid reaches every verdict.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
    EXPECT_GT(yearRefused, 0u);
}

// Tokens off the plain shape still follow the conversion, including the
// leading text and the extra character it tolerates.
TEST(CheckDatesFastTest, OtherShapesFollowTheConversion) {
    struct Case {
        const char* id;
        const char* token;
        bool accepted;  // the expected verdict, as a cross-check of the table
    };
    const Case cases[] = {
        {"plain-utc", "19960401T083000Z", true},
        {"plain-local", "19960401T083000", true},
        {"leap-day", "19960229T000000Z", true},
        {"no-leap-day", "19970229T000000Z", false},
        {"century-leap", "20000229T235959", true},
        {"leading-letter", "X9960401T083000", false},
        {"leading-letter-utc", "A19960401T08300", false},
        {"leading-letters-full", "AB19960401T0830", false},
        {"seven-date-digits", "1996041T083000Z", false},
        {"seven-date-digits-local", "1996041T0830000", false},
        {"extra-digit", "19960401T0830000", true},
        {"other-suffix", "19960401T083000X", true},
        {"blank-suffix", "19960401T083000 ", true},
        {"blank-inside", "19960401T08 000Z", false},
        {"no-separator", "199604010830000", false},
        {"separator-late", "199604011T83000", false},
        {"year-early-other-shape", "X9900401T083000", false},
        {"year-early-extra", "19900401T0830001", false},
        {"sign", "+9960401T083000Z", false},
        {"too-short", "19960401T0830Z", false},
        {"too-long", "19960401T083000ZZ", false},
        {"empty", "", false},
        {"high-byte",
         "1996\xff"
         "401T083000Z",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string expected = ExpectedMessage(c.token);
        EXPECT_EQ(expected.empty(), c.accepted);
        int32_t result = -1;
        EXPECT_EQ(Verify(c.token, &result), expected);
        EXPECT_EQ(result, c.accepted ? 1 : 0);
    }
}

}  // namespace
