/*
 * check_rules.cpp - the check of RRULE and EXRULE values.
 *
 * The grammar accepted is the basic vCalendar 1.0 rule: one frequency
 * with its interval, the frequency's modifiers, an optional "#" duration
 * and an optional end date. It is deliberately narrower than what the
 * recurrence expansion can compute: from-the-end day numbers ("1-") and
 * LD are refused here, so a parsed stream never hands them on.
 *
 * A run of digits longer than a modifier number may be can only be the
 * end date, which is how the modifiers end without a "#".
 */
#include <cstring>

#include "vcal/check_internal.h"
#include "vcal/vcal_datetime.h"

namespace {

using namespace vcal_check;

enum class Frequency { Daily, Weekly, MonthlyByPosition, MonthlyByDay, YearlyByMonth, YearlyByDay };

// Number modifiers: the widest number and its range; a longer digit run
// starts the end date.
struct NumberRange {
    int32_t maxDigits;
    int32_t low;
    int32_t high;
};

constexpr NumberRange kMonthDays = {2, 1, 31};
constexpr NumberRange kMonths = {2, 1, 12};
constexpr NumberRange kYearDays = {3, 1, 366};

constexpr int32_t kWeekdayLetters = 2;
constexpr char kOccurrenceFirst = '1';
constexpr char kOccurrenceLast = '5';
constexpr char kDurationMark = '#';
constexpr int32_t kEndDateDigits = 8;
constexpr int32_t kEndTimeDigits = 6;

// Reads the frequency at *pos; false when there is none.
bool ReadFrequency(const char* text, int32_t* pos, Frequency* frequency) {
    const char first = Upper(text[*pos]);
    const char second = first != kNul ? Upper(text[*pos + 1]) : kNul;
    int32_t length = 1;
    switch (first) {
    case 'D': *frequency = Frequency::Daily; break;
    case 'W': *frequency = Frequency::Weekly; break;
    case 'M':
        if (second != 'P' && second != 'D') return false;
        *frequency = second == 'P' ? Frequency::MonthlyByPosition : Frequency::MonthlyByDay;
        length = 2;
        break;
    case 'Y':
        if (second != 'M' && second != 'D') return false;
        *frequency = second == 'M' ? Frequency::YearlyByMonth : Frequency::YearlyByDay;
        length = 2;
        break;
    default: return false;
    }
    *pos += length;
    return true;
}

int32_t DigitRun(const char* text, int32_t pos) {
    int32_t n = 0;
    while (IsDigit(text[pos + n])) ++n;
    return n;
}

bool EndsModifiers(char c) { return c == kDurationMark || IsLineEnd(c); }

// MD, YM, YD: numbers within range separated by blanks.
bool SkipNumberModifiers(const char* text, int32_t* pos, const NumberRange& range) {
    for (;;) {
        *pos = SkipBlanks(text, *pos);
        if (EndsModifiers(text[*pos])) return true;
        const int32_t digits = DigitRun(text, *pos);
        if (digits == 0) return false;
        if (digits > range.maxDigits) return true;  // the end date begins here
        int32_t value = 0;
        for (int32_t i = 0; i < digits; ++i) value = value * 10 + (text[*pos + i] - '0');
        if (value < range.low || value > range.high) return false;
        *pos += digits;
    }
}

// MP: groups of occurrence, sign and weekday list.
bool SkipPositionModifiers(const char* text, int32_t* pos) {
    for (;;) {
        *pos = SkipBlanks(text, *pos);
        const char c = text[*pos];
        if (EndsModifiers(c)) return true;
        if (!IsDigit(c)) return false;
        if (IsDigit(text[*pos + 1])) return true;  // the end date begins here
        if (c < kOccurrenceFirst || c > kOccurrenceLast) return false;
        if (text[*pos + 1] != '+' && text[*pos + 1] != '-') return false;
        *pos += 2;
        if (vCal_VerifyWeekdayList(text, pos) == 0) return false;
    }
}

bool SkipModifiers(const char* text, int32_t* pos, Frequency frequency) {
    switch (frequency) {
    case Frequency::Daily: return true;
    case Frequency::Weekly: return vCal_VerifyWeekdayList(text, pos) == 1;
    case Frequency::MonthlyByPosition: return SkipPositionModifiers(text, pos);
    case Frequency::MonthlyByDay: return SkipNumberModifiers(text, pos, kMonthDays);
    case Frequency::YearlyByMonth: return SkipNumberModifiers(text, pos, kMonths);
    case Frequency::YearlyByDay: return SkipNumberModifiers(text, pos, kYearDays);
    }
    return false;
}

// Steps over YYYYMMDDThhmmss[Z] at *pos; false when the text has another shape.
bool SkipEndDate(const char* text, int32_t* pos) {
    if (DigitRun(text, *pos) != kEndDateDigits) return false;
    *pos += kEndDateDigits;
    if (Upper(text[*pos]) != 'T') return false;
    ++*pos;
    if (DigitRun(text, *pos) != kEndTimeDigits) return false;
    *pos += kEndTimeDigits;
    if (Upper(text[*pos]) == 'Z') ++*pos;
    return true;
}

}  // namespace

extern "C" int32_t vCal_VerifyWeekdayList(const char* text, int32_t* pos) {
    if (text == nullptr || pos == nullptr) return 0;
    for (;;) {
        *pos = SkipBlanks(text, *pos);
        if (!IsLetter(text[*pos])) return 1;
        uint16_t day = 0;
        if (!IsLetter(text[*pos + 1]) || IsLetter(text[*pos + kWeekdayLetters]) ||
            isDayOfWeek(text + *pos, &day) == 0)
            return 0;
        *pos += kWeekdayLetters;
    }
}

extern "C" int32_t vCal_VerifyRuleEnd(const char* text, char* endDate) {
    if (text == nullptr || endDate == nullptr) return 0;
    std::memset(endDate, 0, VCAL_RULE_END_DATE_SIZE);
    int32_t pos = 0;
    if (text[pos] == kDurationMark) {
        ++pos;
        const int32_t digits = DigitRun(text, pos);
        if (digits == 0) return 0;
        pos += digits;
        if (!IsBlank(text[pos]) && !IsLineEnd(text[pos])) return 0;
        pos = SkipBlanks(text, pos);
    }
    if (IsDigit(text[pos])) {
        const int32_t start = pos;
        if (!SkipEndDate(text, &pos)) return 0;
        // The shape bounds the copy: at most 16 characters of the 20 bytes.
        std::memcpy(endDate, text + start, static_cast<size_t>(pos - start));
        pos = SkipBlanks(text, pos);
        if (!IsLineEnd(text[pos])) {
            std::memset(endDate, 0, VCAL_RULE_END_DATE_SIZE);
            return 0;
        }
    }
    return IsLineEnd(text[pos]) ? 1 : 0;
}

extern "C" int32_t vCal_VerifyRecurrenceRule(const char* line, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = 0;
    while (line[pos] != kColon && !IsLineEnd(line[pos])) ++pos;
    if (line[pos] != kColon) return Reject(buffer, VCAL_MSG_MISSING_COLON, lineNumber);
    pos = SkipBlanks(line, pos + 1);

    char endDate[VCAL_RULE_END_DATE_SIZE] = {};
    Frequency frequency = Frequency::Daily;
    if (!ReadFrequency(line, &pos, &frequency))
        return Reject(buffer, VCAL_MSG_BAD_RULE, lineNumber);
    const int32_t interval = DigitRun(line, pos);
    if (interval == 0) return Reject(buffer, VCAL_MSG_BAD_RULE, lineNumber);
    pos += interval;
    if (!SkipModifiers(line, &pos, frequency)) return Reject(buffer, VCAL_MSG_BAD_RULE, lineNumber);
    pos = SkipBlanks(line, pos);
    if (vCal_VerifyRuleEnd(line + pos, endDate) == 0)
        return Reject(buffer, VCAL_MSG_BAD_RULE, lineNumber);

    // The shape of the end date is known; whether the date exists is not.
    if (std::strlen(endDate) > static_cast<size_t>(kEndDateDigits + kEndTimeDigits))
        return vCal_VerifyDateTimeString(endDate, buffer, lineNumber);
    return 1;
}
