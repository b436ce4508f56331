// Calendar dates: validation, day ids, week days, stepping, month and year
// arithmetic and week numbers. The calendar's own rule (a leap day in
// every fourth year, 2100 included) is checked directly; over 1991-2036 it
// agrees with the Gregorian calendar, so the C library's gmtime serves as
// an independent oracle there.
#include "kvlib/kv_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// An aggregate in day, month, year order, so the tables can use brace lists: {29, 1, 1996} is 29
// February 1996, not a day in January.
struct Ymd {
    uint16_t day, month, year;  // month 0-based, as in KV_Date
};

// Goes through KV_DateSet, so the record starts with no valid caches. The check is an EXPECT
// because gtest's ASSERT macros return without a value and cannot be used in a function that
// returns one; after a refusal the test carries on with the zeroed record.
KV_Date make(Ymd d) {
    KV_Date date{};
    EXPECT_EQ(KV_DateSet(&date, d.day, d.month, d.year), 0)
        << d.day << "/" << d.month << "/" << d.year;
    return date;
}

// Leaves out flags and cached values, so two records compare equal when they name the same
// calendar day, whatever has been computed on them.
Ymd fields(const KV_Date& date) { return {date.day, date.month, date.year}; }

bool operator==(Ymd a, Ymd b) { return a.day == b.day && a.month == b.month && a.year == b.year; }

// Prints the month 1-based for readable failure messages: {4, 1, 1999} comes out as 1999-2-4,
// while the tables keep the 0-based form.
std::ostream& operator<<(std::ostream& os, Ymd d) {
    return os << d.year << "-" << d.month + 1 << "-" << d.day;
}

// ---------------------------------------------------------------- validation

TEST(DateSet, ValidatesMonthThenDayThenMonthLength) {
    struct Case {
        const char* id;
        uint16_t day, month, year;
        int32_t code;
    };
    // The codes pin the order of the checks. Day 0 with month 12 is wrong twice and must report
    // the month; day 32 fails the plain day range, while 31 April passes that range and fails only
    // against the length of its month. The years 0 and 65535 are the ends of the 16-bit field and
    // are both accepted.
    constexpr Case kCases[] = {
        {"leap-1996", 29, 1, 1996, 0},
        {"common-1997", 29, 1, 1997, KV_DATE_ERR_DAY_PAST_MONTH},
        {"leap-2100-no-century-rule", 29, 1, 2100, 0},
        {"leap-2000", 29, 1, 2000, 0},
        {"feb-30-leap", 30, 1, 1996, KV_DATE_ERR_DAY_PAST_MONTH},
        {"april-31", 31, 3, 1999, KV_DATE_ERR_DAY_PAST_MONTH},
        {"december-31", 31, 11, 1999, 0},
        {"day-32", 32, 0, 1999, KV_DATE_ERR_BAD_DAY},
        {"day-0", 0, 0, 1999, KV_DATE_ERR_BAD_DAY},
        {"month-12", 1, 12, 1999, KV_DATE_ERR_BAD_MONTH},
        {"month-before-day", 0, 12, 1999, KV_DATE_ERR_BAD_MONTH},
        {"year-0", 1, 0, 0, 0},
        {"year-65535", 31, 11, 65535, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        // A null record turns the call into a pure validation: the code is the same as with a
        // record, including 0 for a good date.
        EXPECT_EQ(KV_DateSet(nullptr, c.day, c.month, c.year), c.code);
        KV_Date date{};
        // Both cache bits and a day of 7 are planted first, so that an accepted date visibly
        // clears the flags and a refused one visibly touches nothing. No row uses day 7.
        date.flags = KV_DATE_DAYID_VALID | KV_DATE_WEEKDAY_VALID;
        date.day = 7;
        ASSERT_EQ(KV_DateSet(&date, c.day, c.month, c.year), c.code);
        if (c.code == 0) {
            EXPECT_EQ(fields(date), (Ymd{c.day, c.month, c.year}));
            EXPECT_EQ(date.flags, 0u);
        } else {
            EXPECT_EQ(date.day, 7) << "a refused date leaves the record alone";
            EXPECT_NE(date.flags, 0u);
        }
    }
}

TEST(DateSet, MonthAndYearLengths) {
    constexpr uint16_t kCommon[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (uint16_t m = 0; m < 12; ++m) {
        uint16_t n = 0;
        ASSERT_EQ(KV_DateGetNumDaysInMonth(m, 1999, &n), 0);
        EXPECT_EQ(n, kCommon[m]) << m;
        ASSERT_EQ(KV_DateGetNumDaysInMonth(m, 2100, &n), 0);
        // Only February (index 1) may differ from the common table in 2100, where this calendar
        // gives 29 days and the Gregorian one 28.
        EXPECT_EQ(n, m == 1 ? 29 : kCommon[m]) << m;
    }
    uint16_t n = 0;
    // The length lookup has its own code for a bad month, distinct from the KV_DATE_ERR_BAD_MONTH
    // that KV_DateSet returns for the same value 12.
    EXPECT_EQ(KV_DateGetNumDaysInMonth(12, 1999, &n), KV_DATE_ERR_MONTH_RANGE);
    // Starts at a value that is neither 0 nor 1, so the check on the first year fails unless the
    // call really writes its answer.
    uint16_t leap = 9;
    // 1900 and 2100 are the telling years: both divide by four and are leap here, though the
    // Gregorian century rule makes them common.
    for (uint16_t year : {1900, 1996, 2000, 2100}) {
        EXPECT_EQ(KV_DateLeapYear(year, &leap), 0);
        EXPECT_EQ(leap, 1) << year;
        EXPECT_EQ(KV_DateGetNumDaysInYear(year, &n), 0);
        EXPECT_EQ(n, 366) << year;
    }
    EXPECT_EQ(KV_DateLeapYear(1999, &leap), 0);
    EXPECT_EQ(leap, 0);
    EXPECT_EQ(KV_DateGetNumDaysInYear(1999, &n), 0);
    EXPECT_EQ(n, 365);
}

TEST(DateGet, ReadsFieldsAndRefusesNull) {
    KV_Date date = make({17, 4, 1998});
    uint16_t d = 0, m = 0, y = 0;
    EXPECT_EQ(KV_DateGet(&date, &d, &m, &y), 0);
    EXPECT_EQ((Ymd{d, m, y}), (Ymd{17, 4, 1998}));
    // The output pointers are optional, so a caller may ask for just some of the fields; only a
    // null record is an error.
    EXPECT_EQ(KV_DateGet(&date, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(KV_DateGet(nullptr, &d, &m, &y), KV_DATE_ERR_NULL_DATE);

    KV_Date copy{};
    // Called for its side effect: with no output pointer it still computes the day id and stores
    // it in the record, which gives the copy below a cache to carry.
    ASSERT_EQ(KV_DateGetDayId(&date, nullptr), 0);
    EXPECT_EQ(KV_DateCopy(&copy, &date), 0);
    EXPECT_EQ(copy.flags, KV_DATE_DAYID_VALID) << "caches travel with the copy";
    EXPECT_EQ(copy.dayId, date.dayId);
    EXPECT_EQ(KV_DateCopy(nullptr, &date), KV_DATE_ERR_NULL_DATE);
}

// ---------------------------------------------------------------- comparison

TEST(DateCompare, OrdersByYearMonthDay) {
    struct Case {
        const char* id;
        Ymd a, b;
        int sign;
    };
    // The far-year rows guard against narrowing a year difference to the 16-bit result. 60000 -
    // 1991 is 58009, which would wrap to -7527 and turn the order round; 0 - 65535 would wrap to
    // 1.
    constexpr Case kCases[] = {
        {"year-end", {31, 11, 1998}, {1, 0, 1999}, -1},
        {"same", {1, 0, 1999}, {1, 0, 1999}, 0},
        {"month", {1, 5, 1999}, {30, 4, 1999}, 1},
        {"day", {2, 5, 1999}, {3, 5, 1999}, -1},
        {"far-years-keep-sign", {1, 0, 60000}, {1, 0, 1991}, 1},
        {"far-years-keep-sign-back", {1, 0, 0}, {1, 0, 65535}, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        KV_Date a = make(c.a), b = make(c.b);
        int16_t r = 99;
        ASSERT_EQ(KV_DateCompare(&a, &b, &r), 0);
        // Reduces the result to -1, 0 or 1, because the test relies only on its sign and not on
        // its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        uint16_t same = 9;
        ASSERT_EQ(KV_DateIdentical(&a, &b, &same), 0);
        EXPECT_EQ(same, c.sign == 0 ? 1 : 0);
    }
    KV_Date a = make({1, 0, 1999});
    int16_t r = 99;
    EXPECT_EQ(KV_DateCompare(&a, nullptr, &r), KV_DATE_ERR_NULL_DATE);
    // The failing call overwrites the 99 with 0, so a caller who ignores the code reads "equal"
    // and not a stale value.
    EXPECT_EQ(r, 0);
}

// ---------------------------------------------------------------- day ids and week days

TEST(DateDayId, CountsFromFirstJanuary1991) {
    struct Case {
        const char* id;
        Ymd date;
        int32_t code;
        DayId dayId;
        uint16_t weekDay;
    };
    // Ids count from 1 and week days from Sunday as 0. 1991 has 365 days, so 29 February 1992 is
    // 365 + 31 + 29 = 425. In range the week day is (id + 1) % 7: 425 gives 426 % 7 = 6, a
    // Saturday. The id 65535 is the last one, and dates outside the range still have a week day.
    constexpr Case kCases[] = {
        {"epoch", {1, 0, 1991}, 0, 1, 2},
        {"end-1991", {31, 11, 1991}, 0, 365, 2},
        {"start-1992", {1, 0, 1992}, 0, 366, 3},
        {"leap-day-1992", {29, 1, 1992}, 0, 425, 6},
        {"after-leap-day", {1, 2, 1992}, 0, 426, 0},
        {"april-1996", {1, 3, 1996}, 0, 1918, 1},
        {"end-2036", {31, 11, 2036}, 0, 16802, 3},
        {"last", {4, 5, 2170}, 0, 65535, 2},
        {"after-last", {5, 5, 2170}, KV_DATE_ERR_RANGE, 0, 3},
        {"before-epoch", {31, 11, 1990}, KV_DATE_ERR_RANGE, 0, 1},
        {"year-0", {1, 0, 0}, KV_DATE_ERR_RANGE, 0, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        KV_Date date = make(c.date);
        // The odd starting value shows that an out-of-range date sets the output to 0, which is no
        // valid id, instead of leaving it as it was.
        DayId id = 777;
        ASSERT_EQ(KV_DateGetDayId(&date, &id), c.code);
        EXPECT_EQ(id, c.dayId);
        // A failed computation must not mark the cache valid, or the next call would hand out a
        // meaningless id with a success code.
        EXPECT_EQ((date.flags & KV_DATE_DAYID_VALID) != 0, c.code == 0);
        uint16_t weekDay = 99;
        ASSERT_EQ(KV_DateGetDayOfWeek(&date, &weekDay), 0)
            << "week days exist outside the day-id range";
        EXPECT_EQ(weekDay, c.weekDay);
    }
}

TEST(DateDayId, CachesAreUsedUntilTheNextSet) {
    KV_Date date = make({1, 0, 1991});
    DayId id = 0;
    ASSERT_EQ(KV_DateGetDayId(&date, &id), 0);
    uint16_t weekDay = 0;
    ASSERT_EQ(KV_DateGetDayOfWeek(&date, &weekDay), 0);
    EXPECT_EQ(date.flags, uint32_t{KV_DATE_DAYID_VALID | KV_DATE_WEEKDAY_VALID});
    // Plants values that are wrong for 1 January 1991. Getting 500 and 5 back proves that the
    // getters trust the flags and do not recompute, so code that writes the date fields directly
    // must also clear the flags.
    date.dayId = 500;
    date.weekDay = 5;
    ASSERT_EQ(KV_DateGetDayId(&date, &id), 0);
    EXPECT_EQ(id, 500);
    ASSERT_EQ(KV_DateGetDayOfWeek(&date, &weekDay), 0);
    EXPECT_EQ(weekDay, 5);
    // Setting the very same date still drops the caches: the id comes back as 1 and not as the
    // planted 500.
    ASSERT_EQ(KV_DateSet(&date, 1, 0, 1991), 0);
    ASSERT_EQ(KV_DateGetDayId(&date, &id), 0);
    EXPECT_EQ(id, 1);
}

TEST(DateDayId, BadRecords) {
    KV_Date date = make({1, 0, 1999});
    // Writes the field directly because KV_DateSet would refuse month 12. The caches are still
    // empty after make, so both getters have to compute and so reach their month check.
    date.month = 12;
    DayId id = 0;
    uint16_t w = 0;
    EXPECT_EQ(KV_DateGetDayId(&date, &id), KV_DATE_ERR_MONTH_RANGE);
    EXPECT_EQ(KV_DateGetDayOfWeek(&date, &w), KV_DATE_ERR_MONTH_RANGE);
    EXPECT_EQ(KV_DateGetDayId(nullptr, &id), KV_DATE_ERR_NULL_DATE);
    EXPECT_EQ(KV_DateGetDayOfWeek(nullptr, &w), KV_DATE_ERR_NULL_DATE);
}

// Every day of the system range: the day id grows by one, the week day
// follows it, and both agree with the C library's Gregorian calendar.
TEST(DateDayId, EveryDayOf1991To2036) {
    // One record is stepped through the whole range instead of being rebuilt daily, so a wrong
    // step by KV_DateTomorrow shows up at once against the two independent counters, expected and
    // seconds.
    KV_Date date = make({1, 0, 1991});
    DayId expected = 1;
    std::time_t seconds = 662688000;  // 1991-01-01T00:00:00Z
    for (;;) {
        DayId id = 0;
        uint16_t weekDay = 0;
        ASSERT_EQ(KV_DateGetDayId(&date, &id), 0);
        ASSERT_EQ(id, expected) << fields(date);
        ASSERT_EQ(KV_DateGetDayOfWeek(&date, &weekDay), 0);
        std::tm tm{};
        // UTC has no daylight-saving shifts, so adding 86400 seconds moves exactly one calendar
        // day. The last value, in December 2036, still fits a signed 32-bit time_t.
        gmtime_r(&seconds, &tm);
        ASSERT_EQ(fields(date),
                  (Ymd{uint16_t(tm.tm_mday), uint16_t(tm.tm_mon), uint16_t(tm.tm_year + 1900)}));
        ASSERT_EQ(weekDay, tm.tm_wday) << fields(date);
        // Leaves before stepping, so expected ends as the id of 31 December 2036 and not of the
        // day after it.
        if (date.year == 2036 && date.month == 11 && date.day == 31) break;
        ASSERT_EQ(KV_DateTomorrow(&date), 0);
        ++expected;
        seconds += 86400;
    }
    // 46 years of 365 days make 16790, and the 12 leap days from 1992 to 2036 bring that to 16802.
    EXPECT_EQ(expected, 16802);
}

// ---------------------------------------------------------------- stepping

enum class Step { Offset, Tomorrow, Yesterday, NextMonth, PrevMonth, FirstDay, LastDay };

// Lets the tables drive functions of different shapes through one call. The count n matters only
// for Step::Offset; the other steps ignore it. The final -1 is reached only by a value outside the
// enumeration.
int32_t apply(Step step, KV_Date* date, int16_t n) {
    switch (step) {
    case Step::Offset: return KV_DateOffset(date, n);
    case Step::Tomorrow: return KV_DateTomorrow(date);
    case Step::Yesterday: return KV_DateYesterday(date);
    case Step::NextMonth: return KV_DateNextMonth(date);
    case Step::PrevMonth: return KV_DatePrevMonth(date);
    case Step::FirstDay: return KV_DateSetToFirstDayOfMonth(date);
    case Step::LastDay: return KV_DateSetToLastDayOfMonth(date);
    }
    return -1;
}

TEST(DateStep, AcrossMonthAndYearEnds) {
    struct Case {
        const char* id;
        Step step;
        int16_t n;
        Ymd from, to;
    };
    // Month steps cut the day to the length of the target month: 31 October becomes 30 November.
    // The two 16-bit extremes are counted in days and are not bound to the day-id range: going
    // back 32768 days from 17 September 2080, id 32768, lands on 31 December 1990, which has no
    // id.
    constexpr Case kCases[] = {
        {"jan-plus-10", Step::Offset, 10, {25, 0, 1999}, {4, 1, 1999}},
        {"mar-minus-10-common", Step::Offset, -10, {10, 2, 1999}, {28, 1, 1999}},
        {"mar-minus-10-leap", Step::Offset, -10, {10, 2, 1996}, {29, 1, 1996}},
        {"dec-31-plus-1", Step::Offset, 1, {31, 11, 1999}, {1, 0, 2000}},
        {"jan-1-minus-1", Step::Offset, -1, {1, 0, 2000}, {31, 11, 1999}},
        {"mar-1-minus-1-leap", Step::Offset, -1, {1, 2, 1996}, {29, 1, 1996}},
        {"plus-one-year-of-days", Step::Offset, 366, {1, 0, 1996}, {1, 0, 1997}},
        {"max-16-bit-forward", Step::Offset, 32767, {1, 0, 1991}, {17, 8, 2080}},
        {"max-16-bit-back", Step::Offset, -32768, {17, 8, 2080}, {31, 11, 1990}},
        {"tomorrow-leap", Step::Tomorrow, 0, {28, 1, 1996}, {29, 1, 1996}},
        {"tomorrow-year", Step::Tomorrow, 0, {31, 11, 2036}, {1, 0, 2037}},
        {"yesterday-mar-1", Step::Yesterday, 0, {1, 2, 1996}, {29, 1, 1996}},
        {"yesterday-jan-1", Step::Yesterday, 0, {1, 0, 1999}, {31, 11, 1998}},
        {"yesterday-mid", Step::Yesterday, 0, {15, 6, 1999}, {14, 6, 1999}},
        {"next-month-cut", Step::NextMonth, 0, {31, 9, 1999}, {30, 10, 1999}},
        {"next-month-year", Step::NextMonth, 0, {31, 11, 1999}, {31, 0, 2000}},
        {"next-month-feb-leap", Step::NextMonth, 0, {31, 0, 1996}, {29, 1, 1996}},
        {"prev-month-year", Step::PrevMonth, 0, {15, 0, 2000}, {15, 11, 1999}},
        {"prev-month-cut", Step::PrevMonth, 0, {31, 2, 1997}, {28, 1, 1997}},
        {"first-day", Step::FirstDay, 0, {17, 3, 1999}, {1, 3, 1999}},
        {"last-day-leap", Step::LastDay, 0, {2, 1, 2100}, {29, 1, 2100}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        KV_Date date = make(c.from);
        // Fills the week-day cache without asking for the value. Without a set flag here, the
        // check for cleared flags at the end would prove nothing.
        ASSERT_EQ(KV_DateGetDayOfWeek(&date, nullptr),
                  0);  // a warm cache must not survive the step
        ASSERT_EQ(apply(c.step, &date, c.n), 0);
        EXPECT_EQ(fields(date), c.to);
        EXPECT_EQ(date.flags, 0u) << "caches cleared";
    }
}

TEST(DateStep, FailuresLeaveTheRecord) {
    struct Case {
        const char* id;
        Step step;
        int16_t n;
        Ymd from;
        uint16_t badMonth;  // stored over the month when not 0
        int32_t code;
    };
    // The code for a bad month depends on the function: day steps and the last-day call report the
    // month-length error, the month steps report KV_DATE_ERR_BAD_MONTH. The year rows sit on 0 and
    // 65535, where one more step would wrap the 16-bit year.
    constexpr Case kCases[] = {
        {"offset-bad-month", Step::Offset, 5, {1, 0, 1999}, 13, KV_DATE_ERR_MONTH_RANGE},
        {"tomorrow-bad-month", Step::Tomorrow, 0, {1, 0, 1999}, 12, KV_DATE_ERR_MONTH_RANGE},
        {"next-bad-month", Step::NextMonth, 0, {1, 0, 1999}, 12, KV_DATE_ERR_BAD_MONTH},
        {"prev-bad-month", Step::PrevMonth, 0, {1, 0, 1999}, 12, KV_DATE_ERR_BAD_MONTH},
        {"last-day-bad-month", Step::LastDay, 0, {1, 0, 1999}, 12, KV_DATE_ERR_MONTH_RANGE},
        {"before-year-0", Step::Offset, -1, {1, 0, 0}, 0, KV_DATE_ERR_RANGE},
        {"yesterday-year-0", Step::Yesterday, 0, {1, 0, 0}, 0, KV_DATE_ERR_RANGE},
        {"prev-month-year-0", Step::PrevMonth, 0, {1, 0, 0}, 0, KV_DATE_ERR_RANGE},
        {"after-year-65535", Step::Tomorrow, 0, {31, 11, 65535}, 0, KV_DATE_ERR_RANGE},
        {"next-month-year-65535", Step::NextMonth, 0, {1, 11, 65535}, 0, KV_DATE_ERR_RANGE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        KV_Date date = make(c.from);
        // The bad month is stored after make, since KV_DateSet would not let it in.
        if (c.badMonth != 0) date.month = c.badMonth;
        const KV_Date before = date;
        ASSERT_EQ(apply(c.step, &date, c.n), c.code);
        // Compares the whole record and not just the date fields, so a change to the flags or
        // cached values on the failing path is caught too.
        EXPECT_EQ(std::memcmp(&date, &before, sizeof date), 0);
    }
    // The count has to be non-zero here, because KV_DateOffset returns 0 for a zero count before
    // it looks at the record.
    for (Step step : {Step::Offset, Step::Tomorrow, Step::Yesterday, Step::NextMonth,
                      Step::PrevMonth, Step::FirstDay, Step::LastDay})
        EXPECT_EQ(apply(step, nullptr, 3), KV_DATE_ERR_NULL_DATE);
    EXPECT_EQ(KV_DateOffset(nullptr, 0), 0) << "a zero count returns at once";
}

// Offsetting far forward and back returns the same date, and the offset
// agrees with the day ids wherever they exist, also for counts that do not
// fit 16 bits.
TEST(DateOffsetFar, ExactOverTheWholeRange) {
    constexpr Ymd kStarts[] = {{1, 0, 1991}, {29, 1, 1996}, {31, 11, 2036},
                               {4, 5, 2170}, {1, 0, 0},     {28, 1, 1900}};
    // 32768 and -32769 lie just beyond the 16-bit limits. 65534 leads from the first day id, 1, to
    // the last, 65535, and -65534 leads back from 4 June 2170.
    constexpr int32_t kCounts[] = {1,     -1,    59,     365,    1461,    32767,   32768,   -32769,
                                   40000, 65534, -65534, 100000, -700000, 2982616, 23000000};
    for (Ymd start : kStarts) {
        for (int32_t n : kCounts) {
            SCOPED_TRACE(testing::Message() << start << " by " << n);
            KV_Date date = make(start);
            int32_t status = KV_DateOffsetFar(&date, n);
            // Some pairs do leave the years 0 to 65535, such as -1 from 1 January of year 0. They
            // must report the range error and keep the date; there is then no trip back to test.
            if (status == KV_DATE_ERR_RANGE) {
                EXPECT_EQ(fields(date), start) << "refused steps leave the date";
                continue;
            }
            ASSERT_EQ(status, 0);
            KV_Date from = make(start);
            DayId a = 0, b = 0;
            // Both ends need a day id for this check. A start in year 0 or 1900 has none, so those
            // rows rest on the round trip alone.
            if (KV_DateGetDayId(&from, &a) == 0 && KV_DateGetDayId(&date, &b) == 0) {
                EXPECT_EQ(int32_t{b} - a, n);
            }
            // Negating n cannot overflow, as the table does not hold the smallest 32-bit value.
            // The return trip must not be refused, because it ends on a date already known to be
            // valid.
            ASSERT_EQ(KV_DateOffsetFar(&date, -n), 0);
            EXPECT_EQ(fields(date), start);
        }
    }
    // Each day id is reached exactly from the first day.
    KV_Date first = make({1, 0, 1991});
    // Samples the range in strides of 997 days: ids 1, 998, 1995 and so on. The bound keeps n + 1
    // within the last valid id.
    for (int32_t n = 0; n < KV_DATE_LAST_DAYID; n += 997) {
        // Starts afresh from the first day, so n is tested as one single offset and not as a sum
        // of short ones.
        KV_Date date = first;
        ASSERT_EQ(KV_DateOffsetFar(&date, n), 0);
        DayId id = 0;
        ASSERT_EQ(KV_DateGetDayId(&date, &id), 0);
        ASSERT_EQ(id, n + 1);
    }
}

// ---------------------------------------------------------------- KV_DateCompute

TEST(DateCompute, UnitsAndMonthCuts) {
    struct Case {
        const char* id;
        Ymd from;
        int32_t count;
        uint16_t unit;
        int32_t code;
        Ymd to;
    };
    // Months and years treat a missing day differently. 31 January plus one month is cut to 28 or
    // 29 February, but 29 February 1996 plus one year is refused with KV_DATE_ERR_DAY_PAST_MONTH.
    // Month counts carry into the year: January 2000 minus 13 is 2000 * 12 - 13 = 23987 = 1998 *
    // 12 + 11, December 1998. 5000 weeks are 35000 days, more than a signed 16-bit count holds.
    constexpr Case kCases[] = {
        {"days", {25, 0, 1999}, 10, KV_DATE_UNIT_DAYS, 0, {4, 1, 1999}},
        {"days-back", {1, 0, 1999}, -1, KV_DATE_UNIT_DAYS, 0, {31, 11, 1998}},
        {"days-beyond-16-bit", {1, 0, 1991}, 40000, KV_DATE_UNIT_DAYS, 0, {7, 6, 2100}},
        {"weeks", {1, 0, 1999}, 2, KV_DATE_UNIT_WEEKS, 0, {15, 0, 1999}},
        {"weeks-beyond-16-bit-days", {1, 0, 1991}, 5000, KV_DATE_UNIT_WEEKS, 0, {29, 9, 2086}},
        {"month-cut-common", {31, 0, 1999}, 1, KV_DATE_UNIT_MONTHS, 0, {28, 1, 1999}},
        {"month-cut-leap", {31, 0, 1996}, 1, KV_DATE_UNIT_MONTHS, 0, {29, 1, 1996}},
        {"month-cut-april", {31, 2, 1999}, 1, KV_DATE_UNIT_MONTHS, 0, {30, 3, 1999}},
        {"months-over-year", {15, 10, 1999}, 3, KV_DATE_UNIT_MONTHS, 0, {15, 1, 2000}},
        {"months-many-years", {1, 0, 1991}, 551, KV_DATE_UNIT_MONTHS, 0, {1, 11, 2036}},
        {"months-back", {31, 2, 1999}, -1, KV_DATE_UNIT_MONTHS, 0, {28, 1, 1999}},
        {"months-back-year", {15, 0, 2000}, -13, KV_DATE_UNIT_MONTHS, 0, {15, 11, 1998}},
        {"years", {15, 5, 1999}, 10, KV_DATE_UNIT_YEARS, 0, {15, 5, 2009}},
        {"leap-day-4-years", {29, 1, 1996}, 4, KV_DATE_UNIT_YEARS, 0, {29, 1, 2000}},
        {"leap-day-1-year", {29, 1, 1996}, 1, KV_DATE_UNIT_YEARS, KV_DATE_ERR_DAY_PAST_MONTH, {}},
        {"unit-0", {1, 0, 1999}, 1, 0, KV_DATE_ERR_BAD_UNIT, {}},
        {"unit-5", {1, 0, 1999}, 1, 5, KV_DATE_ERR_BAD_UNIT, {}},
        {"years-overflow", {1, 0, 65000}, 600, KV_DATE_UNIT_YEARS, KV_DATE_ERR_RANGE, {}},
        {"months-overflow", {1, 11, 65535}, 1, KV_DATE_UNIT_MONTHS, KV_DATE_ERR_RANGE, {}},
        {"months-underflow", {1, 0, 0}, -1, KV_DATE_UNIT_MONTHS, KV_DATE_ERR_RANGE, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        const KV_Date source = make(c.from);
        // A valid date that no row expects as its answer, so a failing call can be seen to leave
        // the result record alone.
        KV_Date result = make({9, 9, 1999});
        ASSERT_EQ(KV_DateCompute(&source, c.count, c.unit, &result), c.code);
        EXPECT_EQ(fields(result), (c.code == 0 ? c.to : Ymd{9, 9, 1999}));
        EXPECT_EQ(fields(source), c.from);
    }
    // In-place use only works if the source is read before the result is overwritten; the month
    // cut makes a mix-up visible, since day 31 does not exist in February.
    KV_Date date = make({31, 0, 1999});
    ASSERT_EQ(KV_DateCompute(&date, 1, KV_DATE_UNIT_MONTHS, &date), 0)
        << "source and result may be one record";
    EXPECT_EQ(fields(date), (Ymd{28, 1, 1999}));
    EXPECT_EQ(KV_DateCompute(nullptr, 1, KV_DATE_UNIT_DAYS, &date), KV_DATE_ERR_NULL_DATE);
    EXPECT_EQ(KV_DateCompute(&date, 1, KV_DATE_UNIT_DAYS, nullptr), KV_DATE_ERR_NULL_DATE);
}

// ---------------------------------------------------------------- week numbers

TEST(DateWeek, WeekOfMonthStartsOnSunday) {
    struct Case {
        const char* id;
        Ymd date;
        uint16_t week;
    };
    // Weeks count from 0, and the number is (day - 1 + week day of the 1st) / 7. In May 1999 the
    // 1st is a Saturday, 6: day 1 gives 6 / 7 = 0, day 2 gives 7 / 7 = 1 and day 31 gives 36 / 7 =
    // 5.
    constexpr Case kCases[] = {
        {"first-is-saturday-1st", {1, 4, 1999}, 0},  // 1 May 1999 is a Saturday
        {"first-is-saturday-2nd", {2, 4, 1999}, 1}, {"first-is-saturday-31st", {31, 4, 1999}, 5},
        {"first-is-sunday-7th", {7, 7, 1999}, 0},  // 1 August 1999 is a Sunday
        {"first-is-sunday-8th", {8, 7, 1999}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        KV_Date date = make(c.date);
        uint16_t week = 99;
        ASSERT_EQ(KV_DateGetWeekOfMonth(&date, &week), 0);
        EXPECT_EQ(week, c.week);
    }
    uint16_t week = 0;
    EXPECT_EQ(KV_DateGetWeekOfMonth(nullptr, &week), KV_DATE_ERR_NULL_DATE);
}

TEST(DateWeek, WeekOfYearAtYearEdges) {
    struct Case {
        const char* id;
        Ymd date;
        uint16_t week;
    };
    // Weeks begin on Monday, and week 1 is the first with at least four days in the new year. 1
    // January 2020 is a Wednesday, so 31 December 2019 already counts as week 1. January days
    // before week 1 yield 53 even if the old year had only 52 weeks, as on 1 January 2000.
    constexpr Case kCases[] = {
        {"2020-jan-5-sunday", {5, 0, 2020}, 1},
        {"2020-jan-6-monday", {6, 0, 2020}, 2},
        {"2019-dec-31-claimed-by-2020", {31, 11, 2019}, 1},
        {"2020-dec-31-thursday", {31, 11, 2020}, 53},
        {"2021-jan-1-friday-before-week-1", {1, 0, 2021}, 53},
        {"2021-jan-4-monday", {4, 0, 2021}, 1},
        {"2000-jan-1-saturday", {1, 0, 2000}, 53},  // 2001 starts on a Monday: no claim
        {"2000-jan-3-monday", {3, 0, 2000}, 1},
        {"1991-jan-1-tuesday", {1, 0, 1991}, 1},
        {"1995-jan-1-sunday", {1, 0, 1995}, 53},
        {"1995-jan-2-monday", {2, 0, 1995}, 1},
        {"1995-dec-31-sunday", {31, 11, 1995}, 52},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        KV_Date date = make(c.date);
        uint16_t week = 99;
        ASSERT_EQ(KV_DateGetWeekOfYear(&date, &week), 0);
        EXPECT_EQ(week, c.week);
        // The number is also stored in the record itself, and the call below shows that the output
        // pointer may be null.
        EXPECT_EQ(date.weekOfYear, c.week);
        ASSERT_EQ(KV_DateGetWeekOfYear(&date, nullptr), 0);
    }
}

// Apart from the days before week 1 (always 53 here), the week of the year
// is the ISO week that strftime("%V") gives.
TEST(DateWeek, WeekOfYearMatchesIsoWeeks) {
    KV_Date date = make({1, 0, 1991});
    std::time_t seconds = 662688000;
    // The count is the number of days from 1991 to 2036. The record and the seconds advance
    // together, one day a round; the final step to 1 January 2037 is not compared.
    for (int i = 0; i < 16802; ++i, seconds += 86400) {
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        char iso[4] = {};
        // %V is worked out from the year, week day and day of the year, all of which gmtime_r has
        // filled in. It writes two digits, so the four-byte buffer has room for the terminator.
        std::strftime(iso, sizeof iso, "%V", &tm);
        int isoWeek = std::atoi(iso);
        uint16_t week = 0;
        ASSERT_EQ(KV_DateGetWeekOfYear(&date, &week), 0);
        // A January day with ISO week 52 or 53 still belongs to the old year's last week. 1
        // January 1995 is ISO week 52, while KV_DateGetWeekOfYear gives 53, so the expected value
        // is replaced for those days only.
        bool beforeWeek1 = tm.tm_mon == 0 && isoWeek >= 52;
        ASSERT_EQ(week, beforeWeek1 ? 53 : isoWeek) << fields(date);
        ASSERT_EQ(KV_DateTomorrow(&date), 0);
    }
}

TEST(DateList, WeekDayListShape) {
    HList list = nullptr;
    // The 8 is the size of the caller's data in a cell, read back below; the id size of 2 is
    // chosen by the function itself. The caller owns the list and has to destroy it.
    ASSERT_EQ(KV_DateListOfWeekDaysCreate(&list, 8), 0);
    uint32_t v = 0;
    EXPECT_EQ(KV_ListGetIdSize(list, &v), 0);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(KV_ListGetDataSize(list, &v), 0);
    EXPECT_EQ(v, 8u);
    EXPECT_EQ(KV_ListGetFlags(list, &v), 0);
    EXPECT_EQ(v, uint32_t{KV_LIST_ORDINARY});
    KV_ListDestroy(&list);
}

}  // namespace
