// Yearly rules. The generator is not used: for count years from the
// start's year (the interval added each time) the flagged days of the year
// or months are produced in increasing order and put at the head of the
// output list, so the list reads from the last date back to the first. A
// date after the end date finishes the year it falls in and ends the
// expansion.
#include <cstring>

#include "vcal/recur_internal.h"

using namespace vcal_recur;

namespace {

constexpr uint32_t kLastYear = 0xFFFF;  // years are 16-bit in a KV_Date

struct YearTexts {
    const char* compareFail;
    const char* addFail;
};

// Puts date at the head of out when it lies in the rule's range; a date
// after the end sets *pastEnd.
int32_t AddPlaced(HList out, const KV_Date& date, uint16_t id, const RecurParam& param,
                  const YearTexts& texts, bool* pastEnd) {
    Placement placement = Placement::Inside;
    int32_t code = PlaceDate(date, param, &placement);
    if (code != 0) return Fail(code, texts.compareFail);
    if (placement == Placement::After) *pastEnd = true;
    if (placement != Placement::Inside) return 0;
    code = KV_ListAddTo(out, &id, &date);
    if (code != 0) return Fail(code, texts.addFail);
    return 0;
}

// Year j of the expansion, false when it no longer fits a KV_Date.
bool YearOf(const RecurParam& param, uint32_t j, uint16_t* year) {
    const uint32_t value = param.start.year + j * param.interval;
    if (value > kLastYear) return false;
    *year = static_cast<uint16_t>(value);
    return true;
}

constexpr YearTexts kByDayTexts = {"GenerateDateFromYearlybyday: KV_DateCompare",
                                   "GenerateDateFromYearlybyday: KV_ListAddTo"};
constexpr YearTexts kByMonthTexts = {"GenerateDateFromYearlybymonth: KV_DateCompare",
                                     "GenerateDateFromYearlybymonth: KV_ListAddTo"};

}  // namespace

int32_t vcal_recur::PlaceDate(const KV_Date& date, const RecurParam& param, Placement* placement) {
    int16_t afterStart = 0;
    int16_t afterEnd = 0;
    int32_t code = KV_DateCompare(&date, &param.start, &afterStart);
    if (code == 0) code = KV_DateCompare(&date, &param.end, &afterEnd);
    *placement = afterStart < 0 ? Placement::Before
                 : afterEnd > 0 ? Placement::After
                                : Placement::Inside;
    return code;
}

extern "C" int32_t GetNumberList(uint8_t* flags, int32_t slots, const char* body) {
    std::memset(flags, 0, static_cast<size_t>(slots));
    constexpr int kMaxDigits = 3;
    int32_t result = 0;
    int32_t pos = SkipInterval(body);
    while (!IsLineEnd(body[pos]) && body[pos] != '#') {
        while (body[pos] == ' ') ++pos;
        int32_t n = 0;
        int32_t digits = 0;
        for (; digits < kMaxDigits && IsDigit(body[pos]); ++digits, ++pos)
            n = n * 10 + (body[pos] - '0');
        if (digits > 0) {
            if (!IsAlnum(body[pos]) && n >= 1 && n <= slots) {
                flags[n - 1] = 1;
                result = 1;
            }
        } else if (!IsAlnum(body[pos]) && !IsLineEnd(body[pos]) && body[pos] != '#') {
            // A stray separator: the flags stay, but the list so far no
            // longer counts as a selection of its own.
            ++pos;
            result = 0;
        }
        while (IsAlnum(body[pos])) ++pos;
    }
    return result;
}

extern "C" int32_t GenerateDateFromYearlybyday(HList* out, const char* body,
                                               const char* dtstartToken, int32_t* usable) {
    RecurParam param{};
    uint32_t count = 0;
    int32_t code =
        vCal_PopulateRecurparam(body, &param, dtstartToken, usable, &count, VCAL_RRULE_MAX_YEARLY);
    if (code != 0) return Fail(code, "GenerateDateFromYearlybyday: vCal_PopulateRecurparam");
    if (*usable == 0) return 0;
    KV_Date newYear;
    code = KV_DateSet(&newYear, 1, KV_DATE_JANUARY, param.start.year);
    if (code != 0) return Fail(code, "GenerateDateFromYearlybyday: KV_DateSet");

    uint8_t flags[kYearDaySlots];
    if (!GetNumberList(flags, kYearDaySlots, body)) flags[DayOfYear(param.start) - 1] = 1;

    code = KV_ListCreate(out, kSlotIdSize, kDateDataSize, KV_LIST_ORDINARY, nullptr, nullptr);
    if (code != 0) return Fail(code, "GenerateDateFromYearlybyday: KV_ListCreate");

    bool pastEnd = false;
    for (uint32_t j = 0; j < count && !pastEnd && code == 0; ++j) {
        uint16_t year = 0;
        if (!YearOf(param, j, &year)) break;
        code = KV_DateSet(&newYear, 1, KV_DATE_JANUARY, year);
        if (code != 0) {
            Fail(code, "GenerateDateFromYearlybyday: KV_DateSet");
            break;
        }
        for (int32_t slot = 0; slot < kYearDaySlots && code == 0; ++slot) {
            if (!flags[slot]) continue;
            // Day 366 of a common year is 1 January of the next one.
            KV_Date date = newYear;
            code = KV_DateOffset(&date, static_cast<int16_t>(slot));
            if (code != 0) {
                Fail(code, "GenerateDateFromYearlybyday: KV_DateOffset");
                break;
            }
            code = AddPlaced(*out, date, static_cast<uint16_t>(slot), param, kByDayTexts, &pastEnd);
        }
    }
    if (code != 0) KV_ListDestroy(out);
    return code;
}

extern "C" int32_t GenerateDateFromYearlybymonth(HList* out, const char* body,
                                                 const char* dtstartToken, int32_t* usable) {
    RecurParam param{};
    uint32_t count = 0;
    int32_t code =
        vCal_PopulateRecurparam(body, &param, dtstartToken, usable, &count, VCAL_RRULE_MAX_YEARLY);
    if (code != 0) return Fail(code, "GenerateDateFromYearlybymonth: vCal_PopulateRecurparam");
    if (*usable == 0) return 0;

    uint8_t flags[kYearMonthSlots];
    if (!GetNumberList(flags, kYearMonthSlots, body)) flags[param.start.month] = 1;

    code = KV_ListCreate(out, kSlotIdSize, kDateDataSize, KV_LIST_ORDINARY, nullptr, nullptr);
    if (code != 0) return Fail(code, "GenerateDateFromYearlybymonth: KV_ListCreate");

    bool pastEnd = false;
    for (uint32_t j = 0; j < count && !pastEnd && code == 0; ++j) {
        uint16_t year = 0;
        if (!YearOf(param, j, &year)) break;
        for (uint16_t month = 0; month < kYearMonthSlots && code == 0; ++month) {
            if (!flags[month]) continue;
            KV_Date date;
            // A month without the start's day (31 February) ends the rule.
            code = KV_DateSet(&date, param.start.day, month, year);
            if (code != 0) {
                Fail(code, nullptr);
                break;
            }
            code = AddPlaced(*out, date, month, param, kByMonthTexts, &pastEnd);
        }
    }
    if (code != 0) KV_ListDestroy(out);
    return code;
}
