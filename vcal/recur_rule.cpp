// Rule dispatch and the parameters every form shares.
//
// A rule line is read in the basic vCalendar 1.0 grammar: frequency
// letters, interval digits, the form's list, then "#count" or an end date.
// Rules are expanded on calendar dates from the DTSTART date as written
// (no zone conversion). A rule that cannot be read is not a failure: the
// caller learns it from the usable flag and keeps the item without its
// recurrence. Every expansion is bounded: by the form's maximum count and
// by an end date at most ten years after the start (never after VCAL_RRULE_LAST_YEAR).
#include <cstring>

#include "vcal/chars.h"
#include "vcal/vcal_datetime.h"
#include "vcal/fail.h"
#include "vcal/recur_internal.h"
#include "vcal/vcal_tree.h"

namespace vcal_recur {

int32_t SkipInterval(const char* body) {
    int32_t pos = 0;
    while (IsDigit(body[pos])) ++pos;
    return pos;
}

int32_t DayOfYear(const KV_Date& date) {
    int32_t day = date.day;
    for (uint16_t month = 0; month < date.month; ++month) {
        uint16_t length = 0;
        if (KV_DateGetNumDaysInMonth(month, date.year, &length) != 0) return 0;
        day += length;
    }
    return day;
}

}  // namespace vcal_recur

using namespace vcal_recur;

namespace {

// December 31 in KV_Date's terms (months count from 0).
constexpr uint8_t kLastMonth = 11;
constexpr uint8_t kLastDayOfYear = 31;

using FormStep = int32_t (*)(HList*, const char*, const char*, int32_t*);

struct Form {
    const char* failText;  // logged by the dispatcher when the step fails
    FormStep step;
};

constexpr Form kDaily = {"vCal_GenerateDateFromRrule: GenerateDateFromDailyRule",
                         GenerateDateFromDailyRule};
constexpr Form kWeekly = {"vCal_GenerateDateFromRrule: GenerateDateFromWeeklyRule",
                          GenerateDateFromWeeklyRule};
constexpr Form kMonthlyByPos = {"vCal_GenerateDateFromRrule: GenerateDateFromMonthlybypos",
                                GenerateDateFromMonthlybypos};
constexpr Form kMonthlyByDay = {"vCal_GenerateDateFromRrule: GenerateDateFromMonthlybyday",
                                GenerateDateFromMonthlybyday};
constexpr Form kYearlyByMonth = {"vCal_GenerateDateFromRrule: GenerateDateFromYearlybymonth",
                                 GenerateDateFromYearlybymonth};
constexpr Form kYearlyByDay = {"vCal_GenerateDateFromRrule: GenerateDateFromYearlybyday",
                               GenerateDateFromYearlybyday};

using vcal_chars::Upper;

// Picks the form from the frequency letters at rule and sets *body to the
// text after them. Null for an unknown frequency.
const Form* SelectForm(const char* rule, const char** body) {
    *body = rule + 1;
    switch (Upper(rule[0])) {
    case 'D': return &kDaily;
    case 'W': return &kWeekly;
    case 'M':
    case 'Y': {
        // Only the second letter is tested: M followed by anything but P
        // is by day, Y followed by anything but M is by day. A rule that
        // ends after the first letter has an empty body.
        const char second = Upper(rule[1]);
        if (rule[1] != kNul) *body = rule + 2;
        if (Upper(rule[0]) == 'M') return second == 'P' ? &kMonthlyByPos : &kMonthlyByDay;
        return second == 'M' ? &kYearlyByMonth : &kYearlyByDay;
    }
    default: return nullptr;
    }
}

// The count written after "#", or 0 when there is none. *written tells
// whether a count was given at all.
uint32_t ReadCount(const char* body, uint32_t maxCount, bool* written) {
    *written = false;
    const char* hash = body;
    while (!IsLineEnd(*hash) && *hash != '#') ++hash;
    if (*hash != '#') return 0;
    const char* digits = hash + 1;
    int32_t length = 0;
    uint32_t value = 0;
    while (IsDigit(digits[length])) {
        if (length < kMaxCountDigits)
            value = value * 10 + static_cast<uint32_t>(digits[length] - '0');
        ++length;
    }
    if (length == 0) return 0;
    *written = true;
    if (length > kMaxCountDigits || value == 0 || value > maxCount) return maxCount;
    return value;
}

}  // namespace

extern "C" int32_t SetDateFromDateStr(const char* text, KV_Date* date) {
    if (text == nullptr || date == nullptr) return 0;
    constexpr int kDateDigits = 8;
    for (int i = 0; i < kDateDigits; ++i)
        if (!IsDigit(text[i])) return 0;
    auto number = [text](int from, int length) {
        uint16_t value = 0;
        for (int i = from; i < from + length; ++i)
            value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
        return value;
    };
    const uint16_t year = number(0, 4);
    const uint16_t month = number(4, 2);
    const uint16_t day = number(6, 2);
    // Month 0 wraps to 65535 and is refused like any month above 12.
    return KV_DateSet(date, day, static_cast<uint16_t>(month - 1), year) == 0 ? 1 : 0;
}

extern "C" int32_t FindUntilDateInRule(const char* body, char* buffer) {
    if (body == nullptr || buffer == nullptr) return 0;
    buffer[0] = kNul;
    int32_t pos = 0;
    for (;;) {
        // The position signs of a monthly rule ("1+", "2-") separate words
        // like blanks do, so an end date after them is still found.
        while (IsBlank(body[pos]) || body[pos] == '+' || body[pos] == '-') ++pos;
        if (!IsAlnum(body[pos])) return 0;  // line end, "#" or anything else
        const int32_t start = pos;
        while (IsAlnum(body[pos])) ++pos;
        const int32_t length = pos - start;
        if (length == kEndDateShort || length == kEndDateLong) {
            std::memcpy(buffer, body + start, static_cast<size_t>(length));
            buffer[length] = kNul;
            return 1;
        }
    }
}

static_assert(static_cast<int>(VCAL_RRULE_LAST_YEAR) == static_cast<int>(VCAL_LAST_YEAR),
              "recurrence ends at the last year of date-time values");

extern "C" int32_t CopyStartIntoEndPlus10Years(const KV_Date* start, KV_Date* end) {
    if (start == nullptr || end == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "CopyStartIntoEndPlus10Years (null pointer)");
    uint32_t year = static_cast<uint32_t>(start->year) + VCAL_RRULE_DEFAULT_YEARS;
    uint8_t day = 1;
    uint8_t month = start->month;
    if (year > VCAL_RRULE_LAST_YEAR) {
        // Near the last year the time base holds, the first of the start's
        // month would end a rule that starts late in that year before its
        // own start; it runs to the year's last day instead.
        year = VCAL_RRULE_LAST_YEAR;
        day = kLastDayOfYear;
        month = kLastMonth;
    }
    const int32_t code = KV_DateSet(end, day, month, static_cast<uint16_t>(year));
    if (code != 0) return Fail(code, "CopyStartIntoEndPlus10Years: KV_DateSet");
    return 0;
}

extern "C" int32_t vCal_PopulateRecurparam(const char* body, RecurParam* param,
                                           const char* dtstartToken, int32_t* usable,
                                           uint32_t* count, uint32_t maxCount) {
    if (body == nullptr || param == nullptr || dtstartToken == nullptr || usable == nullptr ||
        count == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_PopulateRecurparam (null pointer)");
    *usable = 1;

    uint32_t interval = 0;
    int32_t digits = 0;
    for (; IsDigit(body[digits]); ++digits) {
        if (digits == kMaxIntervalDigits) {
            *usable = 0;
            return 0;
        }
        interval = interval * 10 + static_cast<uint32_t>(body[digits] - '0');
    }
    // A rule without interval (or with interval 0) would name the same
    // period over and over; it is read as every period.
    if (interval == 0) interval = 1;

    bool countWritten = false;
    uint32_t ruleCount = ReadCount(body, maxCount, &countWritten);

    KV_Date start;
    if (!SetDateFromDateStr(dtstartToken, &start)) {
        *usable = 0;
        return 0;
    }

    KV_Date end;
    bool haveEnd = false;
    bool endWritten = false;  // an end date not before the start was given
    char until[kEndDateBufferSize];
    KV_Date untilDate;
    if (FindUntilDateInRule(body, until) && SetDateFromDateStr(until, &untilDate)) {
        int16_t order = 0;
        const int32_t code = KV_DateCompare(&untilDate, &start, &order);
        if (code != 0) return Fail(code, "vCal_PopulateRecurparam: KV_DateCompare");
        if (order >= 0) {
            endWritten = true;
            if (untilDate.year - start.year <= VCAL_RRULE_DEFAULT_YEARS) {
                end = untilDate;
                haveEnd = true;
            }
        }
    }
    if (!haveEnd) {
        const int32_t code = CopyStartIntoEndPlus10Years(&start, &end);
        if (code != 0) return Fail(code, "vCal_PopulateRecurparam: CopyStartIntoEndPlus10Years");
    }
    if (!countWritten)
        ruleCount = endWritten ? maxCount : static_cast<uint32_t>(VCAL_RRULE_DEFAULT_COUNT);
    if (ruleCount > maxCount) ruleCount = maxCount;

    param->interval = static_cast<uint16_t>(interval);
    param->start = start;
    param->end = end;
    param->includeList = nullptr;
    param->excludedWeekDays = nullptr;
    param->exceptionDates = nullptr;
    *count = ruleCount;
    return 0;
}

extern "C" int32_t vCal_GenerateDateFromRrule(HList* dates, const char* ruleLine,
                                              const char* dtstartLine, int32_t* usable) {
    if (dates == nullptr || usable == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_GenerateDateFromRrule (null pointer)");
    *dates = nullptr;
    *usable = 1;
    if (ruleLine == nullptr || dtstartLine == nullptr) {
        *usable = 0;
        return Fail(VCAL_ERR_NULL_ARG, "vCal_GenerateDateFromRrule (null pointer)");
    }

    const char* startColon = std::strchr(dtstartLine, ':');
    const char* ruleColon = std::strchr(ruleLine, ':');
    if (startColon == nullptr || ruleColon == nullptr) {
        *usable = 0;
        return 0;
    }
    char token[kDateTokenSize];
    int32_t pos = static_cast<int32_t>(startColon - dtstartLine) + 1;
    vCal_GetOneDateFromLine(token, dtstartLine, &pos);

    const char* rule = ruleColon + 1;
    while (IsBlank(*rule)) ++rule;
    const char* body = nullptr;
    const Form* form = SelectForm(rule, &body);
    if (form == nullptr) {
        *usable = 0;
        return 0;
    }

    int32_t code = form->step(dates, body, token, usable);
    if (code != 0) Fail(code, form->failText);
    if ((code != 0 || *usable == 0) && *dates != nullptr) {
        const int32_t destroyed = KV_ListDestroy(dates);
        if (destroyed != 0 && code == 0)
            code = Fail(destroyed, "vCal_GenerateDateFromRrule: KV_ListDestroy");
        *dates = nullptr;
    }
    return code;
}
