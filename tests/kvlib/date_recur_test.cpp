// The date recurrence generator: every kind with its windows and filters,
// the counting rules (the maximum is looked at between periods only; a
// skipped 29 February still takes its sequence number), the output list
// flags and the preparation codes. Results are compared in a compact text
// form, "id:YYYYMMDD" per date.
#include "kvlib/kv_daterecur.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The tables below write dates in this order, so {30, 0, 1999} is 30 January 1999.
struct Ymd {
    uint16_t day, month, year;  // month 0-based
};

// Builds a record from zeroed memory, so whatever KV_DateSet leaves alone stays zero. A date that
// KV_DateSet refuses fails the test here, so it cannot be used to make an invalid one.
KV_Date date(Ymd d) {
    KV_Date r{};
    EXPECT_EQ(KV_DateSet(&r, d.day, d.month, d.year), 0);
    return r;
}

// A filter list of 16-bit ids, or null for an empty initializer.
HList ids(std::initializer_list<uint16_t> values, uint32_t idSize = 2) {
    // Null stands for "no filter", which the generator treats differently from a list: the weekly
    // and monthly kinds refuse a null include list.
    if (values.size() == 0) return nullptr;
    HList list = nullptr;
    EXPECT_EQ(KV_ListCreate(&list, idSize, 0, KV_LIST_ORDINARY, nullptr, nullptr), 0);
    for (uint16_t v : values) {
        uint32_t wide[2] = {v, 0};  // room for the wider id sizes tested
        const void* id = idSize == 2 ? static_cast<const void*>(&v) : wide;
        EXPECT_EQ(KV_ListAddLast(list, id, nullptr), 0);
    }
    return list;
}

// Walks the list in its own order until a call returns non-zero, so an empty list gives "". The
// stored month is 0-based and is printed one higher: id 1 with day 30, month 0, year 1999 becomes
// "1:19990130".
std::string text(HList list) {
    std::string out;
    uint16_t id = 0;
    KV_Date d{};
    for (int32_t s = KV_ListGetFirst(list, &id, &d); s == 0; s = KV_ListGetNext(list, &id, &d)) {
        char item[32];
        std::snprintf(item, sizeof item, "%s%u:%04u%02u%02u", out.empty() ? "" : " ", id, d.year,
                      d.month + 1, d.day);
        out += item;
    }
    return out;
}

// Owns the filter lists of one description.
struct Param {
    // Zeroed first, so exceptionDates stays null unless a test creates that list itself.
    RecurParam p{};
    Param(uint16_t kind, uint16_t interval, Ymd start, Ymd end,
          std::initializer_list<uint16_t> include = {},
          std::initializer_list<uint16_t> excluded = {}) {
        p.kind = kind;
        p.interval = interval;
        p.start = date(start);
        p.end = date(end);
        p.includeList = ids(include);
        p.excludedWeekDays = ids(excluded);
    }
    ~Param() {
        // Covers a list that a test put in later as well. A test that lends a list it destroys
        // itself must set the field back to null before this runs.
        for (HList* l : {&p.includeList, &p.excludedWeekDays, &p.exceptionDates})
            if (*l != nullptr) KV_ListDestroy(l);
    }
};

// One table row. A maxCount of 0 means no maximum, and dates is the expected output in the form
// text() gives. The initializer_list members do not own their elements, so the rows are used only
// during the runCases call.
struct Case {
    const char* id;
    uint16_t kind, interval;
    Ymd start, end;
    std::initializer_list<uint16_t> include, excluded;
    uint32_t maxCount;
    const char* dates;
};

// Runs each row with its own Param and a newly created output list, so no row sees the lists of
// another. The trace puts the row's id into a failure message.
void runCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Param param(c.kind, c.interval, c.start, c.end, c.include, c.excluded);
        HList out = nullptr;
        // A failure code ends the whole table, because there may be no list to read; a wrong date
        // text only fails its row and the next one still runs.
        ASSERT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param.p, &out, c.maxCount), 0);
        EXPECT_EQ(text(out), c.dates);
        KV_ListDestroy(&out);
    }
}

// Week days count from Sunday as 0, and the filter lists hold these numbers.
constexpr uint16_t SU = 0, MO = 1, WE = 3, TH = 4, FR = 5;

// Each candidate day is its own period here, so a maximum of 3 gives exactly three dates. The
// start is looked at before the end is tested: starting on 10 March with the end on 1 March still
// yields the 10th. It must still pass the filters, so Sunday 7 March yields nothing when Sundays
// are excluded.
TEST(DateGenRecur, Daily) {
    // An excluded day uses up no id: 31 January 1999 is a Sunday, so 1 February follows the 30th
    // as id 2. In the leap-day row 2100 has a 29 February, and the expected text depends on that.
    runCases({
        {"four-days",
         KV_RECUR_DAILY,
         1,
         {30, 0, 1999},
         {2, 1, 1999},
         {},
         {},
         0,
         "1:19990130 2:19990131 3:19990201 4:19990202"},
        {"sunday-excluded-takes-no-id",
         KV_RECUR_DAILY,
         1,
         {30, 0, 1999},
         {2, 1, 1999},
         {},
         {SU},
         0,
         "1:19990130 2:19990201 3:19990202"},
        {"interval-2",
         KV_RECUR_DAILY,
         2,
         {1, 2, 1999},
         {7, 2, 1999},
         {},
         {},
         0,
         "1:19990301 2:19990303 3:19990305 4:19990307"},
        {"maximum",
         KV_RECUR_DAILY,
         1,
         {1, 2, 1999},
         {31, 2, 1999},
         {},
         {},
         3,
         "1:19990301 2:19990302 3:19990303"},
        {"include-list-ignored",
         KV_RECUR_DAILY,
         1,
         {1, 2, 1999},
         {2, 2, 1999},
         {SU},
         {},
         0,
         "1:19990301 2:19990302"},
        {"start-after-end-examined",
         KV_RECUR_DAILY,
         1,
         {10, 2, 1999},
         {1, 2, 1999},
         {},
         {},
         0,
         "1:19990310"},
        {"start-after-end-excluded",
         KV_RECUR_DAILY,
         1,
         {7, 2, 1999},
         {1, 2, 1999},
         {},
         {SU},
         0,
         ""},
        {"across-leap-day",
         KV_RECUR_DAILY,
         1,
         {28, 1, 2100},
         {1, 2, 2100},
         {},
         {},
         0,
         "1:21000228 2:21000229 3:21000301"},
        // Interval 0 repeats the anchor: with a maximum as often as that
        // allows, without one just once instead of for ever.
        {"interval-0-maximum",
         KV_RECUR_DAILY,
         0,
         {1, 2, 1999},
         {5, 2, 1999},
         {},
         {},
         3,
         "1:19990301 2:19990301 3:19990301"},
        {"interval-0-no-maximum",
         KV_RECUR_DAILY,
         0,
         {1, 2, 1999},
         {5, 2, 1999},
         {},
         {},
         0,
         "1:19990301"},
        // ...and with a maximum it cannot Fill (the one candidate, a
        // Monday, filtered out), also just once.
        {"interval-0-maximum-nothing-passes",
         KV_RECUR_DAILY,
         0,
         {1, 2, 1999},
         {5, 2, 1999},
         {},
         {MO},
         3,
         ""},
    });
}

// A weekly period is the seven days from the anchor, not a calendar week. Starting on Wednesday 6
// January with Monday and Wednesday included, the first window runs from the 6th to the 12th and
// gives the 6th and 11th, in date order and not in the order of the include list.
TEST(DateGenRecur, WeeklyWindows) {
    // With a maximum of 1 the window from Monday 4 January still gives all three of its days, as
    // the count is compared only once the window is done. With interval 2 the window of 8 to 14
    // January is followed by that of the 22nd to the 28th. When the start lies after the end, only
    // the start day itself is looked at: Wednesday 10 March appears, the included Thursday after
    // it does not.
    runCases({
        {"mon-wed",
         KV_RECUR_WEEKLY,
         1,
         {6, 0, 1999},
         {20, 0, 1999},
         {MO, WE},
         {},
         0,
         "1:19990106 2:19990111 3:19990113 4:19990118 5:19990120"},
        {"maximum-does-not-cut-a-window",
         KV_RECUR_WEEKLY,
         1,
         {4, 0, 1999},
         {31, 0, 1999},
         {MO, WE, FR},
         {},
         1,
         "1:19990104 2:19990106 3:19990108"},
        {"window-stops-at-end",
         KV_RECUR_WEEKLY,
         1,
         {6, 0, 1999},
         {10, 0, 1999},
         {MO, WE},
         {},
         0,
         "1:19990106"},
        {"window-includes-end",
         KV_RECUR_WEEKLY,
         1,
         {6, 0, 1999},
         {11, 0, 1999},
         {MO, WE},
         {},
         0,
         "1:19990106 2:19990111"},
        {"window-starts-at-anchor-week-day",
         KV_RECUR_WEEKLY,
         2,
         {8, 0, 1999},
         {31, 0, 1999},
         {MO},
         {},
         0,
         "1:19990111 2:19990125"},
        {"excluded-wins-over-included",
         KV_RECUR_WEEKLY,
         1,
         {4, 0, 1999},
         {10, 0, 1999},
         {MO, WE},
         {WE},
         0,
         "1:19990104"},
        {"start-after-end",
         KV_RECUR_WEEKLY,
         1,
         {10, 2, 1999},
         {1, 2, 1999},
         {WE, TH},
         {},
         0,
         "1:19990310"},
        {"over-year-end",
         KV_RECUR_WEEKLY,
         1,
         {28, 11, 1999},
         {6, 0, 2000},
         {FR},
         {},
         0,
         "1:19991231"},
    });
}

// Include ids are 0-based days of the month, so 14 means the 15th and 0 the 1st. A window runs
// from the anchor to the day before the same day of the next month and can thus cross a month's
// end: from 10 January it reaches 9 February and gives 20 January and 1 February.
TEST(DateGenRecur, MonthlyByDay) {
    // The interval moves the anchor but does not widen the window: with interval 2 the window from
    // 1 January gives no 1 February. An excluded week day uses up no id, so with Friday 15 January
    // dropped, 15 February becomes id 1.
    runCases({
        {"fifteenth",
         KV_RECUR_MONTHLY_BYDAY,
         1,
         {1, 0, 1999},
         {30, 5, 1999},
         {14},
         {},
         0,
         "1:19990115 2:19990215 3:19990315 4:19990415 5:19990515 6:19990615"},
        {"month-starts",
         KV_RECUR_MONTHLY_BYDAY,
         2,
         {1, 0, 1999},
         {1, 6, 1999},
         {0},
         {},
         0,
         "1:19990101 2:19990301 3:19990501 4:19990701"},
        // 31 January + 1 month is 28 February; the cut carries on, so the
        // next windows start on the 28th.
        {"cut-carries",
         KV_RECUR_MONTHLY_BYDAY,
         1,
         {31, 0, 1999},
         {30, 3, 1999},
         {30},
         {},
         0,
         "1:19990131 2:19990331"},
        {"window-ends-at-end-date",
         KV_RECUR_MONTHLY_BYDAY,
         1,
         {1, 0, 1999},
         {14, 1, 1999},
         {14},
         {},
         0,
         "1:19990115"},
        {"several-days-per-window",
         KV_RECUR_MONTHLY_BYDAY,
         1,
         {10, 0, 1999},
         {28, 1, 1999},
         {0, 19},
         {},
         1,
         "1:19990120 2:19990201"},
        {"excluded-week-day",
         KV_RECUR_MONTHLY_BYDAY,
         1,
         {1, 0, 1999},
         {31, 2, 1999},
         {14},
         {FR},
         0,
         "1:19990215 2:19990315"},
        {"start-after-end",
         KV_RECUR_MONTHLY_BYDAY,
         1,
         {15, 2, 1999},
         {1, 2, 1999},
         {14, 15},
         {},
         0,
         "1:19990315"},
    });
}

// A position code is the 0-based week times seven plus the week day, so a plain FR is the first
// Friday and 7 + SU the second Sunday.
TEST(DateGenRecur, MonthlyByPosition) {
    // "Last" means within the final seven days of the month. In March 1999 that is the 29th, while
    // the fourth Monday is the 22nd; in January and February both codes fall on the same day.
    constexpr uint16_t kLastMonday = KV_RECUR_POS_LAST + MO;
    constexpr uint16_t kFourthMonday = 3 * 7 + MO;
    runCases({
        {"last-monday",
         KV_RECUR_MONTHLY_BYPOS,
         1,
         {1, 0, 1999},
         {31, 2, 1999},
         {kLastMonday},
         {},
         0,
         "1:19990125 2:19990222 3:19990329"},
        {"fourth-monday",
         KV_RECUR_MONTHLY_BYPOS,
         1,
         {1, 0, 1999},
         {31, 2, 1999},
         {kFourthMonday},
         {},
         0,
         "1:19990125 2:19990222 3:19990322"},
        // January 1999 has five Sundays: the 24th is not in the last seven days.
        {"last-sunday-is-fifth",
         KV_RECUR_MONTHLY_BYPOS,
         1,
         {1, 0, 1999},
         {28, 1, 1999},
         {KV_RECUR_POS_LAST + SU},
         {},
         0,
         "1:19990131 2:19990228"},
        {"first-friday",
         KV_RECUR_MONTHLY_BYPOS,
         1,
         {1, 0, 1999},
         {31, 2, 1999},
         {FR},
         {},
         0,
         "1:19990101 2:19990205 3:19990305"},
        // A fourth Monday in the last seven days matches both codes once.
        {"fourth-and-last-monday",
         KV_RECUR_MONTHLY_BYPOS,
         1,
         {1, 0, 1999},
         {31, 0, 1999},
         {kFourthMonday, kLastMonday},
         {},
         0,
         "1:19990125"},
        {"second-sunday-interval-3",
         KV_RECUR_MONTHLY_BYPOS,
         3,
         {1, 0, 1999},
         {31, 11, 1999},
         {7 + SU},
         {},
         0,
         "1:19990110 2:19990411 3:19990711 4:19991010"},
    });
}

// Each period has a single candidate, the start's day and month in that year. The include and
// excluded lists play no part: 3 January is a Sunday in 1999 and a Monday in 2000, and both stay
// although those days are excluded.
TEST(DateGenRecur, Yearly) {
    // The maximum of 5 is compared with the sequence number, not with the dates listed. It is
    // reached at id 5 in the year 2000 with two dates in the list, so 2004 and 2008 do not follow
    // although the end is in 2010.
    runCases({
        // 1997, 1998 and 1999 take ids 2 to 4 and count towards the maximum.
        {"leap-day",
         KV_RECUR_YEARLY,
         1,
         {29, 1, 1996},
         {31, 11, 2010},
         {},
         {},
         5,
         "1:19960229 5:20000229"},
        {"interval-2",
         KV_RECUR_YEARLY,
         2,
         {15, 5, 1999},
         {15, 5, 2005},
         {},
         {},
         0,
         "1:19990615 2:20010615 3:20030615 4:20050615"},
        {"filters-ignored",
         KV_RECUR_YEARLY,
         1,
         {3, 0, 1999},
         {3, 0, 2000},
         {},
         {SU, MO},
         0,
         "1:19990103 2:20000103"},
        {"leap-day-2100-kept",
         KV_RECUR_YEARLY,
         4,
         {29, 1, 2096},
         {1, 0, 2101},
         {},
         {},
         0,
         "1:20960229 2:21000229"},
    });
}

TEST(DateGenRecur, ExceptionDatesNeedTheFlag) {
    Param param(KV_RECUR_DAILY, 1, {1, 2, 1999}, {5, 2, 1999});
    // The date record itself is the id in this list and there is no data, hence a data size of 0.
    ASSERT_EQ(KV_ListCreate(&param.p.exceptionDates, KV_DATE_RECORD_SIZE, 0, KV_LIST_ORDINARY,
                            nullptr, nullptr),
              0);
    const KV_Date third = date({3, 2, 1999});
    ASSERT_EQ(KV_ListAddLast(param.p.exceptionDates, &third, nullptr), 0);

    HList out = nullptr;
    ASSERT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST | KV_RECUR_USE_EXCEPTIONS, &param.p, &out, 0),
              0);
    // The exception takes no id, so 4 March follows as 3.
    EXPECT_EQ(text(out), "1:19990301 2:19990302 3:19990304 4:19990305");
    KV_ListDestroy(&out);
    // The same description without the flag: the list is still set but is not consulted, and 3
    // March is back.
    ASSERT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param.p, &out, 0), 0);
    EXPECT_EQ(text(out), "1:19990301 2:19990302 3:19990303 4:19990304 5:19990305");
    KV_ListDestroy(&out);
}

TEST(DateGenRecur, OutputListShapeAndRecords) {
    Param param(KV_RECUR_WEEKLY, 1, {4, 0, 1999}, {10, 0, 1999}, {MO, FR});
    param.p.start.flags = KV_DATE_DAYID_VALID;  // a stale cache on the start must not leak out
    param.p.start.dayId = 1;
    HList out = nullptr;
    ASSERT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param.p, &out, 0), 0);
    // The output list has 16-bit sequence numbers as ids and whole date records as data; text()
    // reads into variables of just these types.
    uint32_t v = 0;
    EXPECT_EQ(KV_ListGetIdSize(out, &v), 0);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(KV_ListGetDataSize(out, &v), 0);
    EXPECT_EQ(v, uint32_t{KV_DATE_RECORD_SIZE});
    EXPECT_EQ(KV_ListGetFlags(out, &v), 0);
    EXPECT_EQ(v, uint32_t{KV_LIST_ORDINARY});
    uint16_t id = 0;
    KV_Date stored{};
    ASSERT_EQ(KV_ListGetFirst(out, &id, &stored), 0);
    KV_Date expected{};
    ASSERT_EQ(KV_DateSet(&expected, 4, 0, 1999), 0);
    // Compares every byte of the record, so the flags and dayId set on the start above would show
    // up here. Both sides are zeroed before they are filled, which keeps untouched bytes equal.
    EXPECT_EQ(std::memcmp(&stored, &expected, sizeof stored), 0)
        << "only day, month and year are set";
    KV_ListDestroy(&out);
}

TEST(DateGenRecur, ReusedList) {
    Param param(KV_RECUR_DAILY, 1, {1, 2, 1999}, {2, 2, 1999});
    HList out = nullptr;
    ASSERT_EQ(KV_ListCreate(&out, 2, KV_DATE_RECORD_SIZE, KV_LIST_ORDINARY, nullptr, nullptr), 0);
    // Remembers the handle, both to prove that the list is reused in place and to reach it again
    // once the second call has overwritten out.
    const HList kept = out;
    // An entry that must be gone afterwards; its id of 40 also shows that numbering starts again
    // at 1 and does not continue from the old contents.
    uint16_t id = 40;
    KV_Date old = date({1, 0, 1991});
    ASSERT_EQ(KV_ListAddLast(out, &id, &old), 0);
    ASSERT_EQ(KV_DateGenRecur(KV_RECUR_REUSE_LIST, &param.p, &out, 0), 0);
    EXPECT_EQ(out, kept);
    EXPECT_EQ(text(out), "1:19990301 2:19990302") << "emptied first";

    // 0x01 wins: a new list is made and the old one is left as it was.
    ASSERT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST | KV_RECUR_REUSE_LIST, &param.p, &out, 1), 0);
    EXPECT_NE(out, kept);
    EXPECT_EQ(text(out), "1:19990301");
    KV_ListDestroy(&out);
    // The first list is still the test's to destroy, and its two dates show that the call with
    // both flags did not empty it.
    out = kept;
    EXPECT_EQ(text(out), "1:19990301 2:19990302");
    KV_ListDestroy(&out);
}

// The 16-bit sequence numbers run out after 65535 dates: the generation
// ends with 87564 rather than handing out id 0 again. A reused list keeps
// what was added; a created one is destroyed.
TEST(DateGenRecur, SequenceNumbersRunOut) {
    // The range holds about 76,700 days, more than the ids can number. One date a day from 1
    // January 1991 puts id 65535 at 65534 days after the start, about 179 years on, hence the year
    // 2170 below.
    Param param(KV_RECUR_DAILY, 1, {1, 0, 1991}, {31, 11, 2200});
    HList out = nullptr;
    ASSERT_EQ(KV_ListCreate(&out, 2, KV_DATE_RECORD_SIZE, KV_LIST_ORDINARY, nullptr, nullptr), 0);
    // The error does not undo the work: the list must be inspected after the failing call, and
    // ends with the last id that fits.
    EXPECT_EQ(KV_DateGenRecur(KV_RECUR_REUSE_LIST, &param.p, &out, 0), KV_DATE_ERR_RANGE);
    uint32_t count = 0;
    EXPECT_EQ(KV_ListGetElemNum(out, &count), 0);
    EXPECT_EQ(count, 65535u);
    uint16_t id = 0;
    KV_Date last{};
    ASSERT_EQ(KV_ListGetLast(out, &id, &last), 0);
    EXPECT_EQ(id, 65535);
    EXPECT_EQ(last.year, 2170);
    KV_ListDestroy(&out);

    EXPECT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param.p, &out, 0), KV_DATE_ERR_RANGE);
    EXPECT_EQ(out, nullptr);
}

TEST(DateGenRecur, PreparationFailures) {
    // Each of these two lists is wrong in one size only, so the data size and the id size are
    // tested apart.
    HList wrongData = nullptr;
    ASSERT_EQ(KV_ListCreate(&wrongData, 2, 8, KV_LIST_ORDINARY, nullptr, nullptr), 0);
    HList wrongId = nullptr;
    ASSERT_EQ(KV_ListCreate(&wrongId, 4, KV_DATE_RECORD_SIZE, KV_LIST_ORDINARY, nullptr, nullptr),
              0);

    struct Failure {
        const char* id;
        uint32_t flags;
        uint16_t kind;
        HList include;  // replaces the default include list {MO} when set
        // Needed because a null include already means "keep the default list".
        bool noInclude;
        HList reuse;
        int32_t code;
    };
    HList wideInclude = ids({MO}, 4);
    // Rows with two faults fix the order of the checks: without a list flag that code is returned
    // even though kind 0 is bad too. The daily rows keep the default {MO}, which that kind
    // ignores.
    const Failure kFailures[] = {
        {"no-list-flag", 0, KV_RECUR_DAILY, nullptr, false, nullptr, KV_RECUR_ERR_NO_LIST_FLAG},
        {"no-list-flag-before-kind", KV_RECUR_USE_EXCEPTIONS, 0, nullptr, false, nullptr,
         KV_RECUR_ERR_NO_LIST_FLAG},
        {"kind-0", KV_RECUR_CREATE_LIST, 0, nullptr, false, nullptr, KV_RECUR_ERR_BAD_KIND},
        {"kind-6", KV_RECUR_CREATE_LIST, 6, nullptr, false, nullptr, KV_RECUR_ERR_BAD_KIND},
        {"weekly-without-include", KV_RECUR_CREATE_LIST, KV_RECUR_WEEKLY, nullptr, true, nullptr,
         KV_RECUR_ERR_NO_INCLUDE_LIST},
        {"monthly-without-include", KV_RECUR_CREATE_LIST, KV_RECUR_MONTHLY_BYPOS, nullptr, true,
         nullptr, KV_RECUR_ERR_NO_INCLUDE_LIST},
        {"include-id-size-4", KV_RECUR_CREATE_LIST, KV_RECUR_MONTHLY_BYDAY, wideInclude, false,
         nullptr, KV_RECUR_ERR_LIST_TYPE},
        {"reuse-null", KV_RECUR_REUSE_LIST, KV_RECUR_DAILY, nullptr, false, nullptr,
         KV_RECUR_ERR_LIST_INFO},
        {"reuse-data-size-8", KV_RECUR_REUSE_LIST, KV_RECUR_DAILY, nullptr, false, wrongData,
         KV_RECUR_ERR_LIST_TYPE},
        {"reuse-id-size-4", KV_RECUR_REUSE_LIST, KV_RECUR_DAILY, nullptr, false, wrongId,
         KV_RECUR_ERR_LIST_TYPE},
    };
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.id);
        Param param(f.kind, 1, {1, 0, 1999}, {31, 0, 1999}, {MO});
        if (f.noInclude || f.include != nullptr) {
            // The default list has to be destroyed before its handle is overwritten, or nothing
            // could free it. For a noInclude row the new value is null.
            KV_ListDestroy(&param.p.includeList);
            param.p.includeList = f.include;
        }
        // A copy, so the call works on a local handle and the table row stays as it is. The lists
        // for reuse are destroyed after the loop.
        HList out = f.reuse;
        // An EXPECT and not an ASSERT, so that a wrong code still reaches the clean-up below and
        // the remaining rows.
        EXPECT_EQ(KV_DateGenRecur(f.flags, &param.p, &out, 0), f.code);
        if (f.flags & KV_RECUR_CREATE_LIST) {
            EXPECT_EQ(out, nullptr) << "a created list is destroyed";
        }
        // Without this the destructor of param would destroy wideInclude, and the call after the
        // loop would do so a second time.
        if (f.include != nullptr) param.p.includeList = nullptr;  // owned below
    }
    KV_ListDestroy(&wideInclude);
    KV_ListDestroy(&wrongData);
    KV_ListDestroy(&wrongId);

    HList out = nullptr;
    EXPECT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, nullptr, &out, 0), KV_DATE_ERR_NULL_DATE);
    EXPECT_EQ(out, nullptr);
}

TEST(DateGenRecur, FilterListsMustFitTheirIds) {
    Param param(KV_RECUR_DAILY, 1, {1, 2, 1999}, {5, 2, 1999});
    param.p.excludedWeekDays = ids({SU}, 4);
    HList out = nullptr;
    // The daily kind reads the excluded week days, so their id size is checked even though no
    // include list is needed.
    EXPECT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param.p, &out, 0), KV_RECUR_ERR_LIST_TYPE);
    // The bad list has to go first: if it stayed, it could cause the same code in the next call
    // and hide whether the exception list is checked at all.
    KV_ListDestroy(&param.p.excludedWeekDays);

    // Eight bytes wider than a date record, so a date cannot serve as its id.
    ASSERT_EQ(KV_ListCreate(&param.p.exceptionDates, KV_DATE_RECORD_SIZE + 8, 0, KV_LIST_ORDINARY,
                            nullptr, nullptr),
              0);
    EXPECT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST | KV_RECUR_USE_EXCEPTIONS, &param.p, &out, 0),
              KV_RECUR_ERR_LIST_TYPE);
    EXPECT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param.p, &out, 0), 0)
        << "not read without flag 0x04";
    KV_ListDestroy(&out);
}

TEST(DateGenRecur, BadStartDate) {
    Param param(KV_RECUR_DAILY, 1, {1, 2, 1999}, {5, 2, 1999});
    // Set directly after construction, since date() would already fail the test on a day that does
    // not exist. The start must therefore be checked by the generator itself, which leaves no list
    // behind.
    param.p.start.day = 30;
    param.p.start.month = 1;  // 30 February
    HList out = nullptr;
    EXPECT_EQ(KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param.p, &out, 0), KV_DATE_ERR_DAY_PAST_MONTH);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
