/*
 * tz_type.cpp - the transitions of a year and the local-time type.
 *
 * A zone is "inverted" when its begin rule does not carry the smaller
 * offset (daylight time spans the turn of the year, as south of the
 * equator); then daylight time is outside [begin, end) instead of inside.
 * Whichever way round, the transition to daylight time leaves out the 60
 * minutes before it and the transition back repeats the 60 minutes after
 * it, and both windows are judged on the transition's own day.
 */
#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_tz.h"
#include "kvlib/tz_internal.h"

namespace kv_tz {

namespace {

constexpr uint16_t kFirstDayOfMonth = 1;
constexpr int32_t kWindow = KV_TZ_WINDOW_MINUTES;

// Sign of (date, minute) - transition, at minute precision.
int32_t CompareWith(const KV_Date& date, uint32_t minute, const Transition& transition,
                    bool* sameDay) {
    int16_t order = 0;
    KV_DateCompare(&date, &transition.date, &order);
    *sameDay = order == 0;
    if (order != 0) return order;
    if (minute == transition.minute) return 0;
    return minute < transition.minute ? -1 : 1;
}

bool InWindow(uint32_t minute, int32_t from, int32_t to) {
    const int32_t m = static_cast<int32_t>(minute);
    return from <= m && m < to;
}

}  // namespace

int32_t SplitTime(uint32_t minutes, KV_Date* date, uint32_t* minuteOfDay) {
    int32_t rc = KV_DateSet(date, kFirstDayOfMonth, KV_DATE_JANUARY, kEpochYear);
    if (rc == 0) rc = KV_DateOffsetFar(date, static_cast<int32_t>(minutes / kMinutesPerDay));
    *minuteOfDay = minutes % kMinutesPerDay;
    return rc;
}

int32_t TransitionOfYear(HList rules, uint16_t year, Transition* transition) {
    KV_TZRule rule;
    int32_t rc = KV_ListGetFirst(rules, &rule, nullptr);
    for (; rc == 0; rc = KV_ListGetNext(rules, &rule, nullptr)) {
        if (rule.firstDate.year <= year && year <= rule.lastDate.year) break;
    }
    if (rc == KV_LIST_END) return KV_TZ_ERR_NO_RULE;
    if (rc != 0) return rc;

    rc = KV_DateSet(&transition->date, rule.firstDate.day, rule.firstDate.month, year);
    if (rc != 0) return rc;
    if (rule.weekDay != KV_TZ_NO_WEEKDAY) {
        uint16_t weekDay = 0;
        rc = KV_DateGetDayOfWeek(&transition->date, &weekDay);
        // Loading keeps week days within Sunday..Saturday, so this ends
        // within a week.
        for (int step = 0; rc == 0 && weekDay != rule.weekDay && step < KV_DATE_DAYS_PER_WEEK;
             ++step) {
            rc = KV_DateTomorrow(&transition->date);
            if (rc == 0) rc = KV_DateGetDayOfWeek(&transition->date, &weekDay);
        }
        if (rc != 0) return rc;
    }
    transition->minute = rule.minuteOfDay;
    transition->offset = rule.offset;
    return 0;
}

int32_t LocalTypeOf(const KV_TZZone& zone, uint32_t localTime, LocalInfo* info) {
    KV_Date date;
    uint32_t minute = 0;
    int32_t rc = SplitTime(localTime, &date, &minute);
    Transition begin;
    Transition end;
    if (rc == 0) rc = TransitionOfYear(zone.beginRules, date.year, &begin);
    if (rc == 0) rc = TransitionOfYear(zone.endRules, date.year, &end);
    if (rc != 0) return rc;

    const bool inverted = !(begin.offset < end.offset);
    info->daylightOffset = inverted ? end.offset : begin.offset;
    info->standardOffset = inverted ? begin.offset : end.offset;

    bool onBeginDay = false;
    bool onEndDay = false;
    const int32_t sinceBegin = CompareWith(date, minute, begin, &onBeginDay);
    const int32_t sinceEnd = CompareWith(date, minute, end, &onEndDay);
    const int32_t b = static_cast<int32_t>(begin.minute);
    const int32_t e = static_cast<int32_t>(end.minute);
    // To daylight time at `begin` (or `end` when inverted): the hour before
    // it is skipped; back to standard time: the hour after it repeats.
    const bool onForwardDay = inverted ? onEndDay : onBeginDay;
    const bool onBackDay = inverted ? onBeginDay : onEndDay;
    const int32_t f = inverted ? e : b;
    const int32_t back = inverted ? b : e;
    // Rules whose two offsets are equal shift nothing: no hour is skipped
    // or repeated.
    const bool shifts = begin.offset != end.offset;
    if (shifts && onForwardDay && InWindow(minute, f - kWindow, f)) return KV_TZ_ERR_NONEXISTENT;
    if (shifts && onBackDay && InWindow(minute, back, back + kWindow)) {
        info->type = KV_TZ_TYPE_AMBIGUOUS;
        return 0;
    }
    const bool betweenTransitions = sinceBegin >= 0 && sinceEnd < 0;
    const bool daylight = inverted ? (sinceBegin < 0 || sinceEnd >= 0) : betweenTransitions;
    info->type = daylight ? KV_TZ_TYPE_DAYLIGHT : KV_TZ_TYPE_STANDARD;
    return 0;
}

}  // namespace kv_tz
