/*
 * date.cpp - calendar dates: validation, comparison, day numbers and
 * stepping.
 *
 * Every step goes through one signed 32-bit day count (the "serial": the
 * DayId extended beyond its 16 bits, 1 January 1991 = 1), so moving by any
 * number of days is one conversion there and back instead of a walk through
 * the months, and is exact across the whole year range 0..65535. The 16-bit
 * DayId is only handed out where it fits; outside that the caller gets
 * KV_DATE_ERR_RANGE, never a wrapped number. Every operation that changes a
 * record ends in KV_DateSet, which validates the result and clears the
 * caches, and nothing is written before that final call succeeds.
 */
#include "kvlib/kv_date.h"

#include <array>
#include <cstddef>

#include "kvlib/date_internal.h"

static_assert(sizeof(KV_Date) == KV_DATE_RECORD_SIZE, "KV_Date is stored bytewise in lists");
static_assert(offsetof(KV_Date, flags) == 0, "KV_Date layout");
static_assert(offsetof(KV_Date, reserved1) == 4, "KV_Date layout");
static_assert(offsetof(KV_Date, day) == 8, "KV_Date layout");
static_assert(offsetof(KV_Date, month) == 10, "KV_Date layout");
static_assert(offsetof(KV_Date, year) == 12, "KV_Date layout");
static_assert(offsetof(KV_Date, dayId) == 14, "KV_Date layout");
static_assert(offsetof(KV_Date, reserved2) == 16, "KV_Date layout");
static_assert(offsetof(KV_Date, weekDay) == 18, "KV_Date layout");
static_assert(offsetof(KV_Date, weekOfYear) == 20, "KV_Date layout");
static_assert(offsetof(KV_Date, reserved3) == 22, "KV_Date layout");

namespace kvdate {

namespace {

constexpr uint16_t kMonthDays[KV_DATE_MONTHS_PER_YEAR] = {31, 28, 31, 30, 31, 30,
                                                          31, 31, 30, 31, 30, 31};
constexpr uint16_t kMaxDay = 31;
constexpr int32_t kDaysPerYear = 365;
constexpr int32_t kLeapCycleYears = 4;
constexpr int32_t kDaysPerLeapCycle = 4 * kDaysPerYear + 1;
constexpr int32_t kMaxYear = UINT16_MAX;

// Days from 1 January of year 0 to 1 January 1991: 1991 years of 365 days
// and a leap day for each of the years 0, 4, ..., 1988.
constexpr int32_t kDaysYear0ToEpoch =
    KV_DATE_EPOCH_YEAR * kDaysPerYear + (KV_DATE_EPOCH_YEAR - 1) / kLeapCycleYears + 1;

constexpr int32_t FloorDiv(int32_t a, int32_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr bool IsLeap(int32_t year) { return year % kLeapCycleYears == 0; }

constexpr uint16_t MonthLength(uint16_t month, int32_t year) {
    return month == KV_DATE_FEBRUARY && IsLeap(year) ? kMonthDays[month] + 1 : kMonthDays[month];
}

// Days of a common year before each month (and the whole year last).
constexpr std::array<uint16_t, KV_DATE_MONTHS_PER_YEAR + 1> kDaysBefore = [] {
    std::array<uint16_t, KV_DATE_MONTHS_PER_YEAR + 1> t{};
    for (int m = 0; m < KV_DATE_MONTHS_PER_YEAR; ++m)
        t[m + 1] = static_cast<uint16_t>(t[m] + kMonthDays[m]);
    return t;
}();

// month may be 12 (the whole year), as the month walks below use it.
constexpr int32_t DaysBeforeMonth(uint16_t month, int32_t year) {
    return kDaysBefore[month] + (month > KV_DATE_FEBRUARY && IsLeap(year) ? 1 : 0);
}

}  // namespace

int32_t SerialOfYearStart(int32_t year) {
    // Leap years among year 0 .. year-1, minus those before 1991.
    int32_t leaps = FloorDiv(year - 1, kLeapCycleYears) + 1;
    constexpr int32_t kLeapsBeforeEpoch = (KV_DATE_EPOCH_YEAR - 1) / kLeapCycleYears + 1;
    return (year - KV_DATE_EPOCH_YEAR) * kDaysPerYear + (leaps - kLeapsBeforeEpoch) + 1;
}

int32_t ReadSerial(const KV_Date* date, int32_t* serial) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (date->month > KV_DATE_DECEMBER) return KV_DATE_ERR_MONTH_RANGE;
    *serial = SerialOfYearStart(date->year) + DaysBeforeMonth(date->month, date->year) +
              static_cast<int32_t>(date->day) - 1;
    return KV_DATE_OK;
}

int32_t SetFromSerial(KV_Date* date, int64_t serial) {
    int64_t t = serial - 1 + kDaysYear0ToEpoch;  // days since 1 January of year 0
    if (t < 0) return KV_DATE_ERR_RANGE;
    int64_t cycle = t / kDaysPerLeapCycle;
    int32_t rest = static_cast<int32_t>(t % kDaysPerLeapCycle);
    int64_t year = cycle * kLeapCycleYears;
    // The first year of each four-year cycle is the leap year.
    if (rest >= kDaysPerYear + 1) {
        rest -= kDaysPerYear + 1;
        year += 1 + rest / kDaysPerYear;
        rest %= kDaysPerYear;
    }
    if (year > kMaxYear) return KV_DATE_ERR_RANGE;
    // No month is longer than 31 days, so rest / 32 never passes the
    // month the day lies in, and at most one step forward reaches it.
    constexpr int32_t kMonthStep = 32;
    auto month = static_cast<uint16_t>(rest / kMonthStep);
    while (rest >= DaysBeforeMonth(static_cast<uint16_t>(month + 1), static_cast<int32_t>(year)))
        ++month;
    rest -= DaysBeforeMonth(month, static_cast<int32_t>(year));
    return KV_DateSet(date, static_cast<uint16_t>(rest + 1), month, static_cast<uint16_t>(year));
}

int32_t WeekDayOfSerial(int32_t serial) {
    int32_t r = (serial + 1) % KV_DATE_DAYS_PER_WEEK;
    return r < 0 ? r + KV_DATE_DAYS_PER_WEEK : r;
}

int32_t SetMonthCut(KV_Date* date, uint16_t day, int64_t monthIndex) {
    // monthIndex counts months from January of year 0.
    if (monthIndex < 0) return KV_DATE_ERR_RANGE;
    int64_t year = monthIndex / KV_DATE_MONTHS_PER_YEAR;
    if (year > kMaxYear) return KV_DATE_ERR_RANGE;
    auto month = static_cast<uint16_t>(monthIndex % KV_DATE_MONTHS_PER_YEAR);
    uint16_t length = MonthLength(month, static_cast<int32_t>(year));
    return KV_DateSet(date, day > length ? length : day, month, static_cast<uint16_t>(year));
}

}  // namespace kvdate

using namespace kvdate;

extern "C" {

int32_t KV_DateSet(KV_Date* date, uint16_t day, uint16_t month, uint16_t year) {
    if (month > KV_DATE_DECEMBER) return KV_DATE_ERR_BAD_MONTH;
    if (day == 0 || day > kMaxDay) return KV_DATE_ERR_BAD_DAY;
    if (day > MonthLength(month, year)) return KV_DATE_ERR_DAY_PAST_MONTH;
    if (date != nullptr) {
        date->day = day;
        date->month = month;
        date->year = year;
        date->flags = 0;
    }
    return KV_DATE_OK;
}

int32_t KV_DateGet(const KV_Date* date, uint16_t* day, uint16_t* month, uint16_t* year) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (day != nullptr) *day = date->day;
    if (month != nullptr) *month = date->month;
    if (year != nullptr) *year = date->year;
    return KV_DATE_OK;
}

int32_t KV_DateCopy(KV_Date* destination, const KV_Date* source) {
    if (destination == nullptr || source == nullptr) return KV_DATE_ERR_NULL_DATE;
    *destination = *source;
    return KV_DATE_OK;
}

int32_t KV_DateCompare(const KV_Date* a, const KV_Date* b, int16_t* result) {
    if (result != nullptr) *result = 0;
    if (a == nullptr || b == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (result == nullptr) return KV_DATE_OK;
    int32_t diff = a->year != b->year     ? int32_t{a->year} - b->year
                   : a->month != b->month ? int32_t{a->month} - b->month
                                          : int32_t{a->day} - b->day;
    // Years far apart do not fit 16 bits; keep the sign, which is what
    // every caller tests.
    if (diff > INT16_MAX) diff = INT16_MAX;
    if (diff < INT16_MIN) diff = INT16_MIN;
    *result = static_cast<int16_t>(diff);
    return KV_DATE_OK;
}

int32_t KV_DateIdentical(const KV_Date* a, const KV_Date* b, uint16_t* identical) {
    int16_t order = 0;
    int32_t status = KV_DateCompare(a, b, &order);
    if (identical != nullptr) *identical = (status == KV_DATE_OK && order == 0) ? 1 : 0;
    return status;
}

int32_t KV_DateGetDayId(KV_Date* date, DayId* dayId) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (date->flags & KV_DATE_DAYID_VALID) {
        if (dayId != nullptr) *dayId = date->dayId;
        return KV_DATE_OK;
    }
    int32_t serial = 0;
    int32_t status = ReadSerial(date, &serial);
    if (status != KV_DATE_OK) return status;
    if (serial < KV_DATE_FIRST_DAYID || serial > KV_DATE_LAST_DAYID) {
        if (dayId != nullptr) *dayId = 0;
        return KV_DATE_ERR_RANGE;
    }
    date->dayId = static_cast<DayId>(serial);
    date->flags |= KV_DATE_DAYID_VALID;
    if (dayId != nullptr) *dayId = date->dayId;
    return KV_DATE_OK;
}

int32_t KV_DateGetDayOfWeek(KV_Date* date, uint16_t* weekDay) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (!(date->flags & KV_DATE_WEEKDAY_VALID)) {
        int32_t serial = 0;
        int32_t status = ReadSerial(date, &serial);
        if (status != KV_DATE_OK) return status;
        date->weekDay = static_cast<uint16_t>(WeekDayOfSerial(serial));
        date->flags |= KV_DATE_WEEKDAY_VALID;
    }
    if (weekDay != nullptr) *weekDay = date->weekDay;
    return KV_DATE_OK;
}

int32_t KV_DateGetNumDaysInMonth(uint16_t month, uint16_t year, uint16_t* count) {
    if (month > KV_DATE_DECEMBER) return KV_DATE_ERR_MONTH_RANGE;
    if (count != nullptr) *count = MonthLength(month, year);
    return KV_DATE_OK;
}

int32_t KV_DateGetNumDaysInYear(uint16_t year, uint16_t* count) {
    if (count != nullptr)
        *count = static_cast<uint16_t>(IsLeap(year) ? kDaysPerYear + 1 : kDaysPerYear);
    return KV_DATE_OK;
}

int32_t KV_DateLeapYear(uint16_t year, uint16_t* leap) {
    if (leap != nullptr) *leap = IsLeap(year) ? 1 : 0;
    return KV_DATE_OK;
}

int32_t KV_DateOffsetFar(KV_Date* date, int32_t count) {
    if (count == 0) return KV_DATE_OK;
    int32_t serial = 0;
    int32_t status = ReadSerial(date, &serial);
    if (status != KV_DATE_OK) return status;
    return SetFromSerial(date, int64_t{serial} + count);
}

int32_t KV_DateOffset(KV_Date* date, int16_t count) { return KV_DateOffsetFar(date, count); }

int32_t KV_DateTomorrow(KV_Date* date) {
    // Inside a month the next day needs no day arithmetic; the generator
    // steps through every day of a period this way.
    // (What KV_DateSet does for a day it would accept: the new day, and
    // the cached day id and week day no longer valid.)
    if (date != nullptr && date->month <= KV_DATE_DECEMBER && date->day >= 1 &&
        date->day < MonthLength(date->month, date->year)) {
        ++date->day;
        date->flags = 0;
        return KV_DATE_OK;
    }
    return KV_DateOffset(date, 1);
}

int32_t KV_DateYesterday(KV_Date* date) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (date->day > 1)
        return KV_DateSet(date, static_cast<uint16_t>(date->day - 1), date->month, date->year);
    KV_Date previous = *date;
    int32_t status = KV_DatePrevMonth(&previous);
    if (status == KV_DATE_OK) status = KV_DateSetToLastDayOfMonth(&previous);
    if (status == KV_DATE_OK) *date = previous;
    return status;
}

int32_t KV_DatePrevMonth(KV_Date* date) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (date->month > KV_DATE_DECEMBER) return KV_DATE_ERR_BAD_MONTH;
    return SetMonthCut(date, date->day,
                       int64_t{date->year} * KV_DATE_MONTHS_PER_YEAR + date->month - 1);
}

int32_t KV_DateNextMonth(KV_Date* date) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    if (date->month > KV_DATE_DECEMBER) return KV_DATE_ERR_BAD_MONTH;
    return SetMonthCut(date, date->day,
                       int64_t{date->year} * KV_DATE_MONTHS_PER_YEAR + date->month + 1);
}

int32_t KV_DateSetToFirstDayOfMonth(KV_Date* date) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    return KV_DateSet(date, 1, date->month, date->year);
}

int32_t KV_DateSetToLastDayOfMonth(KV_Date* date) {
    if (date == nullptr) return KV_DATE_ERR_NULL_DATE;
    uint16_t length = 0;
    int32_t status = KV_DateGetNumDaysInMonth(date->month, date->year, &length);
    if (status != KV_DATE_OK) return status;
    return KV_DateSet(date, length, date->month, date->year);
}

int32_t KV_DateCompute(const KV_Date* source, int32_t count, uint16_t unit, KV_Date* result) {
    if (source == nullptr || result == nullptr) return KV_DATE_ERR_NULL_DATE;
    KV_Date moved = *source;
    int32_t status = KV_DATE_OK;
    switch (unit) {
    case KV_DATE_UNIT_DAYS:
    case KV_DATE_UNIT_WEEKS: {
        if (count == 0) break;
        int32_t serial = 0;
        status = ReadSerial(&moved, &serial);
        int64_t days = unit == KV_DATE_UNIT_WEEKS ? int64_t{count} * KV_DATE_DAYS_PER_WEEK : count;
        if (status == KV_DATE_OK) status = SetFromSerial(&moved, serial + days);
        break;
    }
    case KV_DATE_UNIT_MONTHS:
        if (moved.month > KV_DATE_DECEMBER) return KV_DATE_ERR_MONTH_RANGE;
        status = SetMonthCut(&moved, moved.day,
                             int64_t{moved.year} * KV_DATE_MONTHS_PER_YEAR + moved.month + count);
        break;
    case KV_DATE_UNIT_YEARS: {
        int64_t year = int64_t{moved.year} + count;
        if (year < 0 || year > kMaxYear) return KV_DATE_ERR_RANGE;
        status = KV_DateSet(&moved, moved.day, moved.month, static_cast<uint16_t>(year));
        break;
    }
    default: return KV_DATE_ERR_BAD_UNIT;
    }
    if (status == KV_DATE_OK) *result = moved;
    return status;
}

int32_t KV_DateListOfWeekDaysCreate(HList* list, uint32_t dataSize) {
    return KV_ListCreate(list, sizeof(uint16_t), dataSize, KV_LIST_ORDINARY, nullptr, nullptr);
}

}  // extern "C"
