/*
 * date_recur.cpp - the date recurrence generator.
 *
 * The generator walks periods from an anchor date: it produces the dates of
 * the period that begins at the anchor, steps the anchor by the interval,
 * and only then looks at the end date and the maximum count. That order is
 * what callers rely on: the start is always examined, a period is never cut
 * short by the maximum, and a skipped 29 February of the yearly kind still
 * takes its sequence number. Candidates are fresh records holding only day,
 * month and year (every other byte 0), so a list that compares dates byte
 * for byte finds them, and the stored dates carry no stale caches.
 */
#include "kvlib/kv_daterecur.h"

#include "kvlib/kv_list.h"

namespace {

constexpr uint32_t kFilterIdSize = sizeof(uint16_t);  // week days, days, positions
constexpr uint32_t kSequenceIdSize = sizeof(uint16_t);
constexpr uint32_t kMaxSequence = UINT16_MAX;
constexpr uint16_t kLeapDay = 29;
constexpr uint16_t kLeapCycleYears = 4;

struct Generator {
    uint32_t flags;
    const RecurParam* param;
    HList output;
    uint32_t sequence;  // id of the next candidate
    uint32_t added;     // candidates counted towards the maximum
};

// A record with day, month and year only; fails like KV_DateSet.
int32_t FreshDate(uint16_t day, uint16_t month, uint16_t year, KV_Date* date) {
    *date = KV_Date{};
    return KV_DateSet(date, day, month, year);
}

// *found: whether id is in list. Only "not found" counts as a miss; any
// other failure of the lookup ends the generation.
int32_t Contains(HList list, const void* id, bool* found) {
    int32_t status = KV_ListAlwaysGet(list, id, nullptr);
    *found = status == KV_LIST_OK;
    return status == KV_LIST_ERR_NOT_FOUND ? KV_LIST_OK : status;
}

int32_t WeekDayOf(const KV_Date& date, uint16_t* weekDay) {
    KV_Date scratch = date;  // keep the candidate free of caches
    return KV_DateGetDayOfWeek(&scratch, weekDay);
}

// Appends the candidate under the next sequence number.
int32_t AddDate(Generator& g, const KV_Date& date) {
    if (g.sequence > kMaxSequence) return KV_DATE_ERR_RANGE;
    auto id = static_cast<uint16_t>(g.sequence);
    int32_t status = KV_ListAddLast(g.output, &id, &date);
    if (status != KV_LIST_OK) return status;
    ++g.sequence;
    ++g.added;
    return KV_LIST_OK;
}

// The excluded week days, then (flag 0x04) the exception dates; a
// candidate that passes is added.
int32_t FilterAndAdd(Generator& g, const KV_Date& date) {
    const RecurParam& p = *g.param;
    bool dropped = false;
    int32_t status = KV_LIST_OK;
    if (p.excludedWeekDays != nullptr) {
        uint16_t weekDay = 0;
        status = WeekDayOf(date, &weekDay);
        if (status == KV_LIST_OK) status = Contains(p.excludedWeekDays, &weekDay, &dropped);
    }
    if (status == KV_LIST_OK && !dropped && (g.flags & KV_RECUR_USE_EXCEPTIONS) &&
        p.exceptionDates != nullptr)
        status = Contains(p.exceptionDates, &date, &dropped);
    if (status != KV_LIST_OK || dropped) return status;
    return AddDate(g, date);
}

int32_t PeriodDaily(Generator& g, const KV_Date& anchor) { return FilterAndAdd(g, anchor); }

// Up to seven days from the anchor's own week day, not past the end date.
int32_t PeriodWeekly(Generator& g, const KV_Date& anchor) {
    KV_Date day = anchor;
    for (int i = 0; i < KV_DATE_DAYS_PER_WEEK; ++i) {
        uint16_t weekDay = 0;
        bool included = false;
        int32_t status = WeekDayOf(day, &weekDay);
        if (status == KV_LIST_OK) status = Contains(g.param->includeList, &weekDay, &included);
        if (status == KV_LIST_OK && included) status = FilterAndAdd(g, day);
        if (status != KV_LIST_OK) return status;
        if (i + 1 == KV_DATE_DAYS_PER_WEEK) break;
        KV_Date next = day;
        status = KV_DateTomorrow(&next);
        if (status == KV_DATE_ERR_RANGE) break;  // no later date exists, so none before the end
        if (status != KV_DATE_OK) return status;
        int16_t order = 0;
        status = KV_DateCompare(&next, &g.param->end, &order);
        if (status != KV_DATE_OK) return status;
        if (order > 0) break;
        status = FreshDate(next.day, next.month, next.year, &day);
        if (status != KV_DATE_OK) return status;
    }
    return KV_LIST_OK;
}

// Kind 3: day - 1 in the include list. Kind 4: the position code, or for a
// day in the month's last seven days the "last" code.
int32_t MonthlyIncluded(const Generator& g, const KV_Date& day, bool* included) {
    if (g.param->kind == KV_RECUR_MONTHLY_BYDAY) {
        auto index = static_cast<uint16_t>(day.day - 1);
        return Contains(g.param->includeList, &index, included);
    }
    uint16_t weekDay = 0;
    int32_t status = WeekDayOf(day, &weekDay);
    if (status != KV_DATE_OK) return status;
    auto code = static_cast<uint16_t>(weekDay + KV_DATE_DAYS_PER_WEEK *
                                                    ((day.day - 1) / KV_DATE_DAYS_PER_WEEK));
    status = Contains(g.param->includeList, &code, included);
    if (status != KV_LIST_OK || *included) return status;
    uint16_t length = 0;
    status = KV_DateGetNumDaysInMonth(day.month, day.year, &length);
    if (status != KV_DATE_OK) return status;
    if (day.day + KV_DATE_DAYS_PER_WEEK > length) {
        code = static_cast<uint16_t>(weekDay + KV_RECUR_POS_LAST);
        status = Contains(g.param->includeList, &code, included);
    }
    return status;
}

// From the anchor to the earlier of (anchor + 1 month - 1 day) and the end
// date; the anchor itself is always examined.
int32_t PeriodMonthly(Generator& g, const KV_Date& anchor) {
    KV_Date last{};
    int32_t status = KV_DateCompute(&anchor, 1, KV_DATE_UNIT_MONTHS, &last);
    if (status == KV_DATE_OK) status = KV_DateYesterday(&last);
    if (status == KV_DATE_ERR_RANGE) {
        last = g.param->end;  // the month after the anchor lies beyond every date
        status = KV_DATE_OK;
    }
    if (status != KV_DATE_OK) return status;
    int16_t order = 0;
    status = KV_DateCompare(&g.param->end, &last, &order);
    if (status != KV_DATE_OK) return status;
    if (order < 0) last = g.param->end;

    KV_Date day = anchor;
    for (;;) {
        bool included = false;
        status = MonthlyIncluded(g, day, &included);
        if (status == KV_LIST_OK && included) status = FilterAndAdd(g, day);
        if (status == KV_LIST_OK) status = KV_DateCompare(&day, &last, &order);
        if (status != KV_LIST_OK) return status;
        if (order >= 0) return KV_LIST_OK;
        KV_Date next = day;
        status = KV_DateTomorrow(&next);
        if (status == KV_DATE_OK) status = FreshDate(next.day, next.month, next.year, &day);
        if (status != KV_DATE_OK) return status;
    }
}

// The anchor alone, unfiltered; 29 February of a common year (reached by
// stepping the year without validation) only uses up its sequence number.
int32_t PeriodYearly(Generator& g, const KV_Date& anchor) {
    if (anchor.month == KV_DATE_FEBRUARY && anchor.day == kLeapDay &&
        anchor.year % kLeapCycleYears != 0) {
        if (g.sequence > kMaxSequence) return KV_DATE_ERR_RANGE;
        ++g.sequence;
        ++g.added;
        return KV_LIST_OK;
    }
    return AddDate(g, anchor);
}

// Moves the anchor to the next period. *beyond is set when no later date
// can be represented (so the anchor is past every end date).
int32_t StepAnchor(const RecurParam& p, KV_Date* anchor, bool* beyond) {
    *beyond = false;
    if (p.kind == KV_RECUR_YEARLY) {
        uint32_t year = uint32_t{anchor->year} + p.interval;
        if (year > UINT16_MAX) {
            *beyond = true;
        } else {
            anchor->year = static_cast<uint16_t>(year);
        }
        return KV_DATE_OK;
    }
    uint16_t unit = p.kind == KV_RECUR_DAILY    ? KV_DATE_UNIT_DAYS
                    : p.kind == KV_RECUR_WEEKLY ? KV_DATE_UNIT_WEEKS
                                                : KV_DATE_UNIT_MONTHS;
    KV_Date next{};
    int32_t status = KV_DateCompute(anchor, p.interval, unit, &next);
    if (status == KV_DATE_ERR_RANGE) {
        *beyond = true;
        return KV_DATE_OK;
    }
    if (status == KV_DATE_OK) status = FreshDate(next.day, next.month, next.year, anchor);
    return status;
}

int32_t CheckIdSize(HList list, uint32_t most, bool exact) {
    uint32_t idSize = 0;
    if (KV_ListGetIdSize(list, &idSize) != KV_LIST_OK) return KV_RECUR_ERR_LIST_INFO;
    bool fits = exact ? idSize == most : idSize <= most;
    return fits ? int32_t{KV_LIST_OK} : int32_t{KV_RECUR_ERR_LIST_TYPE};
}

// The kind, its include list, and the filter
// lists whose ids must fit the values handed to their lookups.
int32_t CheckParam(uint32_t flags, const RecurParam& p) {
    switch (p.kind) {
    case KV_RECUR_DAILY:
    case KV_RECUR_YEARLY: break;
    case KV_RECUR_WEEKLY:
    case KV_RECUR_MONTHLY_BYDAY:
    case KV_RECUR_MONTHLY_BYPOS: {
        if (p.includeList == nullptr) return KV_RECUR_ERR_NO_INCLUDE_LIST;
        int32_t status = CheckIdSize(p.includeList, kFilterIdSize, true);
        if (status != KV_LIST_OK) return status;
        break;
    }
    default: return KV_RECUR_ERR_BAD_KIND;
    }
    if (p.kind == KV_RECUR_YEARLY) return KV_LIST_OK;  // filters are not read
    if (p.excludedWeekDays != nullptr) {
        int32_t status = CheckIdSize(p.excludedWeekDays, kFilterIdSize, true);
        if (status != KV_LIST_OK) return status;
    }
    if ((flags & KV_RECUR_USE_EXCEPTIONS) && p.exceptionDates != nullptr)
        return CheckIdSize(p.exceptionDates, KV_DATE_RECORD_SIZE, false);
    return KV_LIST_OK;
}

int32_t PrepareOutput(uint32_t flags, HList* output) {
    if (flags & KV_RECUR_CREATE_LIST)
        return KV_ListCreate(output, kSequenceIdSize, KV_DATE_RECORD_SIZE, KV_LIST_ORDINARY,
                             nullptr, nullptr);
    if (!(flags & KV_RECUR_REUSE_LIST)) return KV_RECUR_ERR_NO_LIST_FLAG;
    uint32_t dataSize = 0;
    if (output == nullptr || KV_ListGetDataSize(*output, &dataSize) != KV_LIST_OK)
        return KV_RECUR_ERR_LIST_INFO;
    if (dataSize != KV_DATE_RECORD_SIZE) return KV_RECUR_ERR_LIST_TYPE;
    // The sequence numbers are written as 16-bit ids.
    int32_t status = CheckIdSize(*output, kSequenceIdSize, true);
    if (status != KV_LIST_OK) return status;
    return KV_ListDeleteAll(*output);
}

int32_t Generate(Generator& g, uint32_t maxCount) {
    const RecurParam& p = *g.param;
    KV_Date anchor{};
    int32_t status = FreshDate(p.start.day, p.start.month, p.start.year, &anchor);
    if (status != KV_DATE_OK) return status;
    for (;;) {
        const uint32_t addedBefore = g.added;
        switch (p.kind) {
        case KV_RECUR_DAILY: status = PeriodDaily(g, anchor); break;
        case KV_RECUR_WEEKLY: status = PeriodWeekly(g, anchor); break;
        case KV_RECUR_YEARLY: status = PeriodYearly(g, anchor); break;
        default: status = PeriodMonthly(g, anchor); break;
        }
        if (status != KV_LIST_OK) return status;

        const KV_Date previous = anchor;
        bool beyond = false;
        status = StepAnchor(p, &anchor, &beyond);
        if (status != KV_DATE_OK || beyond) return status;
        int16_t order = 0;
        status = KV_DateCompare(&anchor, &p.end, &order);
        if (status != KV_DATE_OK || order > 0) return status;
        if (maxCount != 0 && g.added >= maxCount) return KV_LIST_OK;
        // A period that does not move the anchor (interval 0) comes again:
        // without a maximum it would for ever, and so it would with one
        // when it adds nothing (every candidate filtered out).
        status = KV_DateCompare(&anchor, &previous, &order);
        if (status != KV_DATE_OK) return status;
        if (order <= 0 && (maxCount == 0 || g.added == addedBefore)) return KV_LIST_OK;
    }
}

}  // namespace

extern "C" int32_t KV_DateGenRecur(uint32_t flags, const RecurParam* param, HList* output,
                                   uint32_t maxCount) {
    int32_t status = PrepareOutput(flags, output);
    const bool created = (flags & KV_RECUR_CREATE_LIST) != 0;
    if (status == KV_LIST_OK)
        status = param == nullptr ? KV_DATE_ERR_NULL_DATE : CheckParam(flags, *param);
    if (status == KV_LIST_OK) {
        Generator g{flags, param, *output, 1, 0};
        status = Generate(g, maxCount);
    }
    if (status != KV_LIST_OK && created && output != nullptr && *output != nullptr)
        KV_ListDestroy(output);
    return status;
}
