// Recurrence-rule check: accepted and rejected rules of every frequency,
// the weekday list and the rule end with its bounded end-date buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "vcal/vcal_check.h"
#include "vcal/vcal_messages.h"

namespace {

// Every call passes this number and LineMessage formats its expected text with it, so a checker
// that reports some other line fails the text comparison.
constexpr uint32_t kLine = 5;

// Gets the expected text from vCal_MakeErrMesg itself, so the tests pin the message number and the
// line, not the wording. Message 0 stands for an accepted rule and gives an empty string.
std::string LineMessage(int message) {
    if (message == 0) return {};
    char text[VCAL_MESSAGE_BUFFER_SIZE] = {};
    const uint32_t line = kLine;
    vCal_MakeErrMesg(text, message, &line, nullptr);
    return text;
}

TEST(VerifyRecurrenceRule, RulesOfEveryFrequency) {
    struct Rule {
        const char* id;
        const char* line;
        int accepted;
        int message;
    };
    // Accepted rows pair 1 with message 0, refused rows pair 0 with the number they must report.
    // Neighbouring values bracket a limit: year day 366 is accepted and 367 refused, month day 31
    // accepted and 32 refused.
    const Rule kRules[] = {
        {"daily-duration", "RRULE:D1 #10\r\n", 1, 0},
        {"daily", "RRULE:D1\r\n", 1, 0},
        {"weekly-end-date", "RRULE:W2 MO WE FR 19961231T000000\r\n", 1, 0},
        {"weekly-tabs-case", "RRULE:w1\tmo\tTu #2\r\n", 1, 0},
        {"weekly-no-days", "RRULE:W1 #3 19961231T000000Z\r\n", 1, 0},
        {"by-position", "RRULE:MP1 1+ MO 2- FR #3\r\n", 1, 0},
        {"by-position-no-days", "RRULE:MP1 1+\r\n", 1, 0},
        {"by-position-end-date", "RRULE:MP1 1+ TH 20101231T000000\r\n", 1, 0},
        {"by-day", "RRULE:MD1 1 15 31\r\n", 1, 0},
        {"by-day-end-date", "RRULE:MD2 1 19961231T000000Z\r\n", 1, 0},
        {"by-month", "RRULE:YM1 6 7 #5\r\n", 1, 0},
        {"by-month-forever", "RRULE:YM1 #0\r\n", 1, 0},
        {"by-year-day", "RRULE:YD1 1 100 366\r\n", 1, 0},
        {"parameters-and-blanks", "EXRULE;X=1:  D2   #0  \r\n", 1, 0},
        {"no-line-end", "RRULE:D1 #10", 1, 0},
        {"day-32", "RRULE:MD1 32\r\n", 0, 18},
        {"day-0", "RRULE:MD1 0\r\n", 0, 18},
        {"month-13", "RRULE:YM1 13\r\n", 0, 18},
        {"year-day-367", "RRULE:YD1 367\r\n", 0, 18},
        {"three-letters", "RRULE:W1 MON\r\n", 0, 18},
        {"one-letter", "RRULE:W1 M\r\n", 0, 18},
        {"not-a-day", "RRULE:W1 XX\r\n", 0, 18},
        {"occurrence-6", "RRULE:MP1 6+ MO\r\n", 0, 18},
        {"occurrence-0", "RRULE:MP1 0+ MO\r\n", 0, 18},
        {"no-sign", "RRULE:MP1 1 MO\r\n", 0, 18},
        {"from-the-end", "RRULE:MD1 1-\r\n", 0, 18},
        {"last-day", "RRULE:MD1 LD\r\n", 0, 18},
        {"unknown-frequency", "RRULE:X1\r\n", 0, 18},
        {"monthly-alone", "RRULE:M1\r\n", 0, 18},
        {"no-interval", "RRULE:D\r\n", 0, 18},
        {"empty", "RRULE:\r\n", 0, 18},
        {"daily-modifier", "RRULE:D1 MO\r\n", 0, 18},
        {"bare-hash", "RRULE:D1 #\r\n", 0, 18},
        {"hash-letter", "RRULE:D1 #x\r\n", 0, 18},
        {"hash-glued", "RRULE:D1 #10x\r\n", 0, 18},
        {"short-end-date", "RRULE:D1 19961231T0000\r\n", 0, 18},
        {"after-end-date", "RRULE:D1 19961231T000000 x\r\n", 0, 18},
        {"two-durations", "RRULE:D1 #2 #3\r\n", 0, 18},
        {"no-colon", "RRULE D1\r\n", 0, 17},
        // The end date has the right shape but is no date the system can hold.
        {"end-no-day", "RRULE:D1 #5 19960230T000000\r\n", 0, 2},
        {"end-range", "RRULE:MP1 1+ TH 21001231T000000\r\n", 0, 26},
    };
    for (const Rule& r : kRules) {
        SCOPED_TRACE(r.id);
        // Zeroed anew for each row, so an accepted rule must leave it empty and no text of an
        // earlier row can satisfy the comparison.
        char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
        EXPECT_EQ(vCal_VerifyRecurrenceRule(r.line, buffer, kLine), r.accepted);
        EXPECT_EQ(std::string(buffer), LineMessage(r.message));
    }
}

TEST(VerifyRecurrenceRule, LongModifierListsAreWalkedToTheEnd) {
    std::string rule = "RRULE:MD1";
    // The days cycle within 1 to 31 (i = 30 gives 31, i = 31 gives 1 again), so all 2000 modifiers
    // are valid.
    for (int i = 0; i < 2000; ++i) rule += " " + std::to_string(i % 31 + 1);
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    EXPECT_EQ(vCal_VerifyRecurrenceRule((rule + " #1\r\n").c_str(), buffer, kLine), 1);
    // The one bad day is item 2001, so the result can be 0 only if the walk gets past the 2000
    // good ones.
    EXPECT_EQ(vCal_VerifyRecurrenceRule((rule + " 32\r\n").c_str(), buffer, kLine), 0);
}

TEST(VerifyWeekdayList, StopsAtTheFirstNonLetter) {
    struct List {
        const char* text;
        int32_t start;
        int result;
        int32_t end;
    };
    // On success the end is where reading must resume: "MO 1" gives 3, past the blank and on the
    // digit, and "x SA#" entered at 1 gives 4, on the hash.
    constexpr List kLists[] = {
        {"  MO TU", 0, 1, 7}, {"MO 1", 0, 1, 3}, {"", 0, 1, 0},   {"x SA#", 1, 1, 4},
        {"MOX", 0, 0, 0},     {"M", 0, 0, 0},    {"ZZ", 0, 0, 0},
    };
    for (const List& l : kLists) {
        SCOPED_TRACE(l.text);
        int32_t pos = l.start;
        EXPECT_EQ(vCal_VerifyWeekdayList(l.text, &pos), l.result);
        // The end value 0 in the refused rows is a filler; the position after a refusal is not
        // compared.
        if (l.result == 1) {
            EXPECT_EQ(pos, l.end);
        }
    }
    int32_t pos = 0;
    EXPECT_EQ(vCal_VerifyWeekdayList(nullptr, &pos), 0);
    // "MO" is a valid list, so the refusal can come only from the null position.
    EXPECT_EQ(vCal_VerifyWeekdayList("MO", nullptr), 0);
}

// The end-date buffer sits before a guard so that a write past its 20
// bytes shows up even without a sanitizer.
struct GuardedEndDate {
    char date[VCAL_RULE_END_DATE_SIZE];
    // Two char arrays have no padding between them, so the first byte written past date lands in
    // guard[0].
    char guard[16];
};

TEST(VerifyRuleEnd, EndDateIsCopiedWithinItsBuffer) {
    struct End {
        const char* text;
        int result;
        const char* date;
    };
    // 15 characters plus 200 letters make 215 before the line end, far more than the buffer holds,
    // while the valid form with one Z needs 17 bytes with its 0 byte.
    const std::string overlong = "19961231T000000" + std::string(200, 'Z') + "\r\n";
    const std::string manyDigits = std::string(200, '1') + "\r\n";
    // Refused rows expect an empty date, even where a well-formed date comes before the text that
    // spoils the line.
    const End kEnds[] = {
        {"#10 19961231T000000Z\r\n", 1, "19961231T000000Z"},
        {"19961231t000000z  \r\n", 1, "19961231t000000z"},
        {"#0\r\n", 1, ""},
        {"", 1, ""},
        {overlong.c_str(), 0, ""},
        {manyDigits.c_str(), 0, ""},
        {"19961231T000000Z x\r\n", 0, ""},
        {"#", 0, ""},
        {"#3#4\r\n", 0, ""},
        {"x\r\n", 0, ""},
    };
    for (const End& e : kEnds) {
        SCOPED_TRACE(e.text);
        GuardedEndDate g;
        // The fill leaves no 0 byte in date, so an expected empty string is met only if the call
        // writes the terminator itself, on refusal too.
        std::memset(&g, 'g', sizeof g);
        EXPECT_EQ(vCal_VerifyRuleEnd(e.text, g.date), e.result);
        EXPECT_EQ(std::string(g.date), e.date);
        EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'g'));
    }
    char date[VCAL_RULE_END_DATE_SIZE];
    EXPECT_EQ(vCal_VerifyRuleEnd(nullptr, date), 0);
    // The empty text is accepted in the table above, so here the null buffer alone causes the
    // refusal.
    EXPECT_EQ(vCal_VerifyRuleEnd("", nullptr), 0);
}

}  // namespace
