// Recurrence rule expansion: every form from one start (Monday 1 April
// 1996, 09:00), read back in list order, and the occurrence list built
// from rule dates, RDATE and EXDATE times.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "vcal/recur_internal.h"
#include "vcal/vcal_recur.h"

namespace {

constexpr const char* kStart = "DTSTART:19960401T090000\r\n";

// KV_Date counts months from 0, so April is stored as 3 and printed as 04. The zero padding gives
// eight characters for a four-digit year, which also makes text order the same as date order.
std::string DateText(const KV_Date& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", d.year, d.month + 1u, d.day);
    return text;
}

// The dates of list in its order, as YYYYMMDD.
std::vector<std::string> Dates(HList list) {
    std::vector<std::string> dates;
    // The buffer has to hold an id of the list being read; the rule lists here use one or two
    // bytes.
    unsigned char id[4] = {};
    KV_Date date;
    // Any code other than 0 ends the walk, so a null or unreadable list comes back as no dates
    // rather than as a failure here.
    for (int32_t code = KV_ListGetFirst(list, id, &date); code == 0;
         code = KV_ListGetNext(list, id, &date))
        dates.push_back(DateText(date));
    return dates;
}

// The ids of list in its order (one- or two-byte ids).
std::vector<unsigned> Ids(HList list) {
    uint32_t size = 0;
    KV_ListGetIdSize(list, &size);
    std::vector<unsigned> ids;
    unsigned char id[4] = {};
    KV_Date date;
    for (int32_t code = KV_ListGetFirst(list, id, &date); code == 0;
         code = KV_ListGetNext(list, id, &date)) {
        // A one-byte id is taken as it is. A two-byte id is copied in the machine's own byte
        // order, with memcpy because the byte array need not be aligned for a uint16_t.
        uint16_t value = id[0];
        if (size == 2) std::memcpy(&value, id, 2);
        ids.push_back(value);
    }
    return ids;
}

// Result of one expansion. The start values of -1 show up in the checks if the call does not write
// them. The destructor releases the list even when an ASSERT leaves the test early; a copy would
// release it twice, which is why Expand fills one through a pointer.
struct Expansion {
    int32_t code = -1;
    int32_t usable = -1;
    HList list = nullptr;
    ~Expansion() {
        if (list != nullptr) KV_ListDestroy(&list);
    }
};

// Takes the rule without its property name and line end and adds both, since the generator is
// given whole lines.
void Expand(Expansion* e, const std::string& rule, const char* start = kStart) {
    const std::string line = "RRULE:" + rule + "\r\n";
    e->code = vCal_GenerateDateFromRrule(&e->list, line.c_str(), start, &e->usable);
}

struct RuleCase {
    const char* id;
    const char* rule;
    std::vector<std::string> dates;  // in list order
};

// Expands each rule from kStart and compares the dates in list order, so a wrong order fails as
// well. An ASSERT here returns from this function only: the remaining cases are dropped, but the
// calling test goes on.
void CheckRules(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.id);
        Expansion e;
        Expand(&e, c.rule);
        ASSERT_EQ(e.code, 0);
        ASSERT_EQ(e.usable, 1);
        ASSERT_NE(e.list, nullptr);
        EXPECT_EQ(Dates(e.list), c.dates);
    }
}

// The end date is inclusive and compared by day: D2 up to 9 April gives 1, 3, 5, 7 and 9 April,
// although the end's time is midnight and the start's is 09:00. With neither a count nor an end
// date there are two occurrences, and an end before the start is treated as if it were absent.
// When both are given the count decides, so D7 #3 runs past 9 April to 15 April.
TEST(RecurDaily, CountsEndDatesAndLimits) {
    CheckRules({
        {"count", "D1 #5", {"19960401", "19960402", "19960403", "19960404", "19960405"}},
        {"no-count", "D1", {"19960401", "19960402"}},
        {"end-date",
         "D2 19960409T000000",
         {"19960401", "19960403", "19960405", "19960407", "19960409"}},
        {"end-before-start", "D1 19960315T000000", {"19960401", "19960402"}},
        {"count-hides-end-date", "D7 #3 19960409T000000", {"19960401", "19960408", "19960415"}},
        {"no-interval", "D #3", {"19960401", "19960402", "19960403"}},
    });
}

// The maximum is 60 occurrences: 30 days of April and 30 of May, hence 30 May as the last. Ids of
// daily dates start at 1, so the last id equals the size. A far end date runs into the same limit.
TEST(RecurDaily, CountZeroOrTooLargeGivesTheMaximum) {
    for (const char* rule : {"D1 #0", "D1 #99", "D1 #123", "D1 20080101T000000"}) {
        SCOPED_TRACE(rule);
        Expansion e;
        Expand(&e, rule);
        ASSERT_EQ(e.code, 0);
        const std::vector<std::string> dates = Dates(e.list);
        ASSERT_EQ(dates.size(), 60u);
        EXPECT_EQ(dates.front(), "19960401");
        EXPECT_EQ(dates.back(), "19960530");
        EXPECT_EQ(Ids(e.list).back(), 60u);
    }
}

// The body is the rule without its frequency letters. A usable end date sets the count to the
// maximum passed in, here 60, so that the date is what stops the rule; without one the count is 2.
// The latest end is the first day of the start's month ten years on, so a start on 15 April 1996
// gives 1 April 2006. A start in 2093 would reach 2103 and is held at 31 December 2099.
TEST(RecurParameters, EndDateIsCappedAtTenYearsAndTheLastYear) {
    struct Case {
        const char* id;
        const char* body;
        const char* start;
        uint32_t count;
        const char* end;
    } cases[] = {
        {"written", "1 19960409T000000", "19960401", 60, "19960409"},
        {"too-far", "1 20080101T000000", "19960401", 60, "20060401"},
        {"default", "1", "19960415", 2, "20060401"},
        {"before-start", "1 19950101T000000", "19960401", 2, "20060401"},
        {"after-2036", "1 #3", "20300610", 3, "20400601"},
        {"capped-2099", "1 #3", "20930610", 3, "20991231"},
        // A start late in the last year still runs to that year's end.
        {"capped-late-start", "1", "20991229", 2, "20991231"},
        {"utc-end", "1 19961231T235959Z", "19960401", 60, "19961231"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RecurParam param{};
        int32_t usable = -1;
        uint32_t count = 0;
        // The start is given here as a bare date, not as a DTSTART line, and the last argument is
        // the largest count allowed.
        ASSERT_EQ(vCal_PopulateRecurparam(c.body, &param, c.start, &usable, &count, 60), 0);
        EXPECT_EQ(usable, 1);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(DateText(param.end), c.end);
        EXPECT_EQ(DateText(param.start), std::string(c.start));
        EXPECT_EQ(param.interval, 1);
        EXPECT_EQ(param.includeList, nullptr);
    }
}

// A count of 0 asks for the maximum of 60, so it is the cap on the end date that stops these rules
// after three dates.
TEST(RecurParameters, RulesLateInTheLastYearRunToItsEnd) {
    struct Case {
        const char* rule;
        const char* start;
        std::vector<std::string> dates;
    } cases[] = {
        {"D1 #0", "DTSTART:20991229T090000\r\n", {"20991229", "20991230", "20991231"}},
        {"YM1 #0", "DTSTART:20971231T090000\r\n", {"20971231", "20981231", "20991231"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Expansion e;
        Expand(&e, c.rule, c.start);
        ASSERT_EQ(e.code, 0);
        std::vector<std::string> dates = Dates(e.list);  // yearly forms list the latest first
        std::sort(dates.begin(), dates.end());
        EXPECT_EQ(dates, c.dates);
    }
}

// The count is per weekday: MO WE #2 gives 2 * 2 = 4 dates, while MO MO #2 gives 2 because a
// repeated day is taken once. The start's own day is not added when the rule names others, so FR
// alone begins on 5 April.
TEST(RecurWeekly, DaysMultiplyTheCount) {
    CheckRules({
        {"two-days", "W1 MO WE #2", {"19960401", "19960403", "19960408", "19960410"}},
        {"every-other", "W2 TU #3", {"19960402", "19960416", "19960430"}},
        {"single-letter-skipped", "W1 X FR #1", {"19960405"}},
        {"repeated-day-once", "W1 MO MO #2", {"19960401", "19960408"}},
        {"end-date", "W1 SU 19960415T000000", {"19960407", "19960414"}},
    });
}

// The latest date comes first. The count covers months visited, not dates found: day 31 with #3
// looks at April, May and June and finds only 31 May. A number with a minus counts back from the
// month's end, 1- being the last day, so 2- gives 29 April and 30 May. In April 30, 1- and LD are
// the same day and give one entry. Without any day in the rule the start's own day is used.
TEST(RecurMonthlyByDay, DaysOfTheMonthAndFromTheEnd) {
    CheckRules({
        {"two-days", "MD1 1 15 #2", {"19960515", "19960501", "19960415", "19960401"}},
        {"start-day", "MD1 #3", {"19960601", "19960501", "19960401"}},
        {"missing-31st", "MD1 31 #3", {"19960531"}},
        {"last-day", "MD1 LD #2", {"19960531", "19960430"}},
        {"one-from-end-is-last", "MD1 1- #2", {"19960531", "19960430"}},
        {"two-from-end", "MD1 2- #2", {"19960530", "19960429"}},
        {"plus-sign", "MD2 10+ #2", {"19960610", "19960410"}},
        {"end-date", "MD1 15 19960701T000000", {"19960615", "19960515", "19960415"}},
        {"out-of-range-ignored", "MD1 32 5 #1", {"19960405"}},
        {"same-day-twice-once", "MD1 30 1- LD #1", {"19960430"}},
    });
}

// Months without the wanted position still use up the count: April and May 1996 have four
// Saturdays and June has five, so 5+ SA #3 gives only 29 June. 30 April is both the fifth and the
// last Tuesday and is listed once. Where no valid position is left, as with 6+, the start's own
// position is used, which is the first Monday.
TEST(RecurMonthlyByPos, PositionsFromStartAndEnd) {
    CheckRules({
        {"first-monday", "MP1 1+ MO #3", {"19960603", "19960506", "19960401"}},
        {"last-friday", "MP1 1- FR #2", {"19960531", "19960426"}},
        {"start-position", "MP1 #2", {"19960506", "19960401"}},
        {"two-positions", "MP1 2+ 3+ TU #1", {"19960416", "19960409"}},
        {"bad-position-falls-back", "MP1 6+ MO #2", {"19960506", "19960401"}},
        {"two-groups", "MP1 1+ MO 1- FR #1", {"19960426", "19960401"}},
        {"end-date-after-signs", "MP1 1+ MO 19960630T000000", {"19960603", "19960506", "19960401"}},
        {"fifth-saturday", "MP1 5+ SA #3", {"19960629"}},
        {"fifth-is-last-once", "MP1 5+ 1- TU #1", {"19960430"}},
    });
}

// Dates before the start are dropped: day 1 of 1996 is missing, while day 100 is 9 April in that
// leap year and 10 April in 1997. Day 366 of a 365-day year runs over into 1 January of the next.
// Without a day the start's own number is used: 1 April 1996 is day 92, which in 1997 falls on 2
// April.
TEST(RecurYearly, ByMonthAndByDay) {
    CheckRules({
        {"months", "YM1 6 12 #2", {"19971201", "19970601", "19961201", "19960601"}},
        {"start-month", "YM2 #2", {"19980401", "19960401"}},
        {"days", "YD1 1 100 #2", {"19970410", "19970101", "19960409"}},
        {"day-366", "YD1 366 #2", {"19980101", "19961231"}},
        {"start-day", "YD1 #2", {"19970402", "19960401"}},
        {"end-date", "YM1 4 8 19970501T000000", {"19970401", "19960801", "19960401"}},
    });
}

// The start's day 31 is carried into the month the rule names, and February has no such day.
// Unlike a missing 31st in the monthly form, which is skipped, this ends the expansion with an
// error code and no list.
TEST(RecurYearly, ThirtyFirstOfFebruaryFailsTheRule) {
    Expansion e;
    Expand(&e, "YM1 2 #2", "DTSTART:19960131T090000\r\n");
    EXPECT_EQ(e.code, KV_DATE_ERR_DAY_PAST_MONTH);
    EXPECT_EQ(e.list, nullptr);
}

// What an id holds depends on the form. Daily and weekly dates are numbered from 1. Monthly-by-day
// dates all carry 0, so their id cannot tell them apart. In the position rule 5 belongs to Friday
// 26 April and 1 to Monday 1 April. Yearly ids are the month or day of the year counted from 0:
// December is 11, June is 5 and day 100 is 99.
TEST(RecurRule, IdsAndListShapeByForm) {
    struct Case {
        const char* rule;
        uint32_t idSize;
        std::vector<unsigned> ids;
    } cases[] = {
        {"D1 #3", 2, {1, 2, 3}},           {"W1 MO WE #1", 2, {1, 2}},  {"MD1 1 15 #1", 1, {0, 0}},
        {"MP1 1+ MO 1- FR #1", 2, {5, 1}}, {"YM1 6 12 #1", 2, {11, 5}}, {"YD1 100 #1", 2, {99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Expansion e;
        Expand(&e, c.rule);
        ASSERT_EQ(e.code, 0);
        uint32_t idSize = 0;
        uint32_t dataSize = 0;
        KV_ListGetIdSize(e.list, &idSize);
        KV_ListGetDataSize(e.list, &dataSize);
        EXPECT_EQ(idSize, c.idSize);
        EXPECT_EQ(dataSize, static_cast<uint32_t>(KV_DATE_RECORD_SIZE));
        EXPECT_EQ(Ids(e.list), c.ids);
    }
}

// An unusable rule is not reported as an error, so a caller has to look at usable and not only at
// the return code. The start that is not a date has month 13.
TEST(RecurRule, UnusableRulesGiveCodeZeroAndNoList) {
    struct Case {
        const char* id;
        const char* rule;
        const char* start;
    } cases[] = {
        {"five-interval-digits", "RRULE:D10000 #5\r\n", kStart},
        {"unknown-frequency", "RRULE:Q1 #5\r\n", kStart},
        {"weekly-long-word", "RRULE:W1 MOX #2\r\n", kStart},
        {"weekly-not-a-day", "RRULE:W1 MO XY #2\r\n", kStart},
        {"rule-without-colon", "RRULE D1 #5\r\n", kStart},
        {"start-without-colon", "RRULE:D1 #5\r\n", "DTSTART 19960401T090000\r\n"},
        {"start-not-a-date", "RRULE:D1 #5\r\n", "DTSTART:19961301T090000\r\n"},
        {"empty-rule", "RRULE:\r\n", kStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A non-null start value makes the final null check prove that the call itself clears the
        // list.
        HList list = reinterpret_cast<HList>(&list);  // must be overwritten
        int32_t usable = -1;
        EXPECT_EQ(vCal_GenerateDateFromRrule(&list, c.rule, c.start, &usable), 0);
        EXPECT_EQ(usable, 0);
        EXPECT_EQ(list, nullptr);
    }
}

// The other forms fall back on the start's own day, month or position when the rule names none.
// The weekly form does not, and the return code is an error rather than 0 with usable cleared.
TEST(RecurRule, WeeklyWithoutDaysIsRefusedByTheGenerator) {
    Expansion e;
    Expand(&e, "W1 #2");
    EXPECT_EQ(e.code, KV_RECUR_ERR_NO_INCLUDE_LIST);
    EXPECT_EQ(e.list, nullptr);
}

TEST(RecurRule, FrequencyLettersIgnoreCaseAndLeadingBlanks) {
    HList list = nullptr;
    int32_t usable = 0;
    ASSERT_EQ(vCal_GenerateDateFromRrule(&list, "RRULE: \tmp1 1+ mo #1\r\n", kStart, &usable), 0);
    ASSERT_EQ(usable, 1);
    EXPECT_EQ(Dates(list), std::vector<std::string>{"19960401"});
    // The next call overwrites the pointer, so the first list has to be released before it.
    KV_ListDestroy(&list);
    // A rule of one letter at the very end of the text: monthly by day
    // with an empty body (the start's own day, twice).
    ASSERT_EQ(vCal_GenerateDateFromRrule(&list, "RRULE:M", kStart, &usable), 0);
    ASSERT_EQ(usable, 1);
    EXPECT_EQ(Dates(list), (std::vector<std::string>{"19960501", "19960401"}));
    KV_ListDestroy(&list);
}

TEST(RecurSelections, NumberListKeepsFlagsButResetsOnStraySeparators) {
    // The array starts uninitialised, so the !flags[0] check below also relies on the call
    // clearing every slot it does not set.
    uint8_t flags[vcal_recur::kYearMonthSlots];
    // The first number is the interval and is passed over, which is why flags[0] stays clear.
    // Months go into slots counted from 0, so 6 sets flags[5] and 12 sets flags[11]. The part
    // after # is not read as a month.
    EXPECT_EQ(GetNumberList(flags, vcal_recur::kYearMonthSlots, "1 6 12 #2"), 1);
    EXPECT_TRUE(flags[5] && flags[11] && !flags[0]);
    // A separator after the last number leaves the flags but no result,
    // so the caller adds the start's own month.
    EXPECT_EQ(GetNumberList(flags, vcal_recur::kYearMonthSlots, "1 6 , "), 0);
    EXPECT_TRUE(flags[5]);
    // 13 and 0 both lie outside the range 1 to 12, so no month is selected and the result is 0.
    EXPECT_EQ(GetNumberList(flags, vcal_recur::kYearMonthSlots, "1 13 0"), 0);
}

// ----------------------------------------------------------------- occurrence list

constexpr uint32_t kNineAm = 540;
constexpr uint32_t kHour = 60;
// Minute 0 is 1 January 1991 00:00: five years of 1826 days in all plus 91 days of 1996 make 1917
// whole days before 1 April.
constexpr uint32_t kApril1 = 1917u * 1440u;  // 1 April 1996 00:00 (day 1918)
constexpr uint32_t kDay = 1440;

// Holds everything one build needs: the record with its RDATE and EXDATE chains, the expanded rule
// lists and the result. A test fills these with Rule and Chain, sets the matching flags in record_
// itself, and then calls Build.
class OccurrenceList : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&record_, 0, sizeof record_);
        vCal_InitializePropertyParam(&record_);
    }
    void TearDown() override {
        // The chains hang from the record and are released with it. The rule lists are held by the
        // fixture outside the record, so they are destroyed separately.
        vCal_FreePropertyParam(&record_);
        for (HList* list : {&rrule_, &exrule_, &result_})
            if (*list != nullptr) KV_ListDestroy(list);
    }
    // An ASSERT that fails here leaves only this helper; the test then carries on with whatever
    // list there is.
    void Rule(HList* list, const char* rule) {
        int32_t usable = 0;
        ASSERT_EQ(vCal_GenerateDateFromRrule(list, rule, kStart, &usable), 0);
        ASSERT_EQ(usable, 1);
    }
    // The head inside the record only anchors the chain: the times start at head->Next, which is
    // also what Build passes on. A second call for the same head would replace the first chain
    // without freeing it.
    void Chain(MultiDate* head, std::vector<uint32_t> times) {
        MultiDate** tail = &head->Next;
        for (uint32_t t : times) {
            auto* node = static_cast<MultiDate*>(std::malloc(sizeof(MultiDate)));
            node->Time = t;
            node->Next = nullptr;
            *tail = node;
            tail = &node->Next;
        }
    }
    // Runs the list builder and returns the start times in list order, checking that each
    // occurrence carries the duration and place that were passed in. The result goes into result_,
    // so a test that builds twice has to destroy the first list in between.
    std::vector<uint32_t> Build() {
        EXPECT_EQ(GetRecurTimeList(&result_, &record_, rrule_, exrule_, record_.RDate.Next,
                                   record_.ExDate.Next, kNineAm, kHour, 7),
                  0);
        std::vector<uint32_t> starts;
        // The whole occurrence record is the id of a list entry, and no data is asked for, hence
        // the null last argument.
        TimePlaceRecur o;
        for (int32_t c = KV_ListGetFirst(result_, &o, nullptr); c == 0;
             c = KV_ListGetNext(result_, &o, nullptr)) {
            EXPECT_EQ(o.Duration, kHour);
            EXPECT_EQ(o.Place, 7);
            EXPECT_EQ(o.Zero, 0);
            starts.push_back(o.Start);
        }
        return starts;
    }
    PropertyParam record_;
    HList rrule_ = nullptr;
    HList exrule_ = nullptr;
    HList result_ = nullptr;
};

TEST_F(OccurrenceList, ExDateRemovesOnlyAnExactMatch) {
    Rule(&rrule_, "RRULE:D1 #3\r\n");
    record_.PropertyFlags.hasRRule = 1;
    record_.PropertyFlags.hasExDate = 1;
    // An exclusion is a full time, day and minute: 2 April at 09:00 removes the second of the
    // three rule dates.
    Chain(&record_.ExDate, {kApril1 + kDay + kNineAm});
    EXPECT_EQ(Build(), (std::vector<uint32_t>{kApril1 + 2 * kDay + kNineAm, kApril1 + kNineAm}));

    KV_ListDestroy(&result_);
    record_.ExDate.Next->Time += 1;  // a minute off: nothing matches
    EXPECT_EQ(Build(), (std::vector<uint32_t>{kApril1 + 2 * kDay + kNineAm,
                                              kApril1 + kDay + kNineAm, kApril1 + kNineAm}));
}

TEST_F(OccurrenceList, RuleDatesRDatesAndBothExclusions) {
    Rule(&rrule_, "RRULE:D1 #5\r\n");
    Rule(&exrule_, "EXRULE:D2 #2\r\n");  // 1 and 3 April
    record_.PropertyFlags.hasRRule = 1;
    record_.PropertyFlags.hasExRule = 1;
    record_.PropertyFlags.hasRDate = 1;
    record_.PropertyFlags.hasExDate = 1;
    // 11 and 12 April at 10:00, since 600 minutes is ten hours. Both lie outside the five rule
    // dates, so they can only come from RDATE. The first is excluded again by EXDATE, and EXRULE
    // takes 1 and 3 April, leaving 2, 4 and 5 April from the rule.
    const uint32_t r1 = kApril1 + 10 * kDay + 600;
    const uint32_t r2 = kApril1 + 11 * kDay + 600;
    Chain(&record_.RDate, {r1, r2});
    Chain(&record_.ExDate, {r1});
    // RDATEs last to first, then the rule's dates last to first.
    EXPECT_EQ(Build(),
              (std::vector<uint32_t>{r2, kApril1 + 4 * kDay + kNineAm, kApril1 + 3 * kDay + kNineAm,
                                     kApril1 + kDay + kNineAm}));
}

// Every copy of an excluded occurrence goes, whatever the order of either
// list; the others keep their order.
TEST_F(OccurrenceList, ExclusionsRemoveEveryEqualOccurrence) {
    auto list = [](std::vector<uint32_t> starts) {
        HList l = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the list.
        EXPECT_EQ(KV_ListCreate(&l, sizeof(TimePlaceRecur), 0, KV_LIST_ORDINARY, nullptr, nullptr),
                  0);
        for (uint32_t start : starts) {
            TimePlaceRecur o{start, kHour, 0, 7};
            EXPECT_EQ(KV_ListAddLast(l, &o, nullptr), 0);
        }
        return l;
    };
    auto starts = [](HList l) {
        std::vector<uint32_t> out;
        TimePlaceRecur o;
        for (int32_t c = KV_ListGetFirst(l, &o, nullptr); c == 0;
             c = KV_ListGetNext(l, &o, nullptr))
            out.push_back(o.Start);
        return out;
    };
    // Both copies of 5 and all three of 9 go, two of those being neighbours. The 4 matches
    // nothing, and the second 9 in the exclusions finds nothing more to remove.
    result_ = list({5, 1, 9, 5, 3, 9, 9, 2});
    exrule_ = list({9, 4, 5, 9});
    EXPECT_EQ(RemoveInvalidDataFromList(result_, exrule_), 0);
    EXPECT_EQ(starts(result_), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(starts(exrule_), (std::vector<uint32_t>{9, 4, 5, 9})) << "exclusions are only read";

    HList none = list({});
    EXPECT_EQ(RemoveInvalidDataFromList(result_, none), 0);
    EXPECT_EQ(starts(result_), (std::vector<uint32_t>{1, 3, 2}));
    KV_ListDestroy(&none);

    // Ids of another size would not fit the occurrence records read out.
    HList wide = nullptr;
    ASSERT_EQ(
        KV_ListCreate(&wide, 2 * sizeof(TimePlaceRecur), 0, KV_LIST_ORDINARY, nullptr, nullptr), 0);
    unsigned char id[2 * sizeof(TimePlaceRecur)] = {};
    ASSERT_EQ(KV_ListAddLast(wide, id, nullptr), 0);
    // The wrong size is refused on either side, and the check after it shows that the result list
    // was not touched by the failed call.
    EXPECT_EQ(RemoveInvalidDataFromList(result_, wide), KV_LIST_ERR_VALUE_ARG);
    EXPECT_EQ(RemoveInvalidDataFromList(wide, exrule_), KV_LIST_ERR_VALUE_ARG);
    KV_ListDestroy(&wide);
    EXPECT_EQ(starts(result_), (std::vector<uint32_t>{1, 3, 2}));
}

TEST_F(OccurrenceList, ListsWhoseFlagIsClearAreNotUsed) {
    Rule(&rrule_, "RRULE:D1 #2\r\n");
    Rule(&exrule_, "EXRULE:D1 #2\r\n");
    // Each list would change the outcome if it were used: the RDATE would add midnight of 1 April,
    // and the EXRULE dates are the same two days as the rule's.
    Chain(&record_.RDate, {kApril1});
    record_.PropertyFlags.hasRRule = 1;  // EXRULE and RDATE flags clear
    EXPECT_EQ(Build(), (std::vector<uint32_t>{kApril1 + kDay + kNineAm, kApril1 + kNineAm}));
}

}  // namespace
