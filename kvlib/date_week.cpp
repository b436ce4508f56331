/*
 * date_week.cpp - week numbers: the week of the month (Sunday-started,
 * 0-based) and the week of the year (Monday-started, 1 to 53).
 *
 * The week of the year counts Sunday boundaries between 1 January and the
 * date on the wide day count, then shifts to Monday-started weeks. Week 1 is
 * the week of 1 January when that day is Monday to Thursday; a date before
 * week 1 gets 53, and a 53rd week that the next year claims (its 1 January
 * being Monday to Thursday) is reported as week 1. The claim is tested only
 * for a 53rd week counted within the year, never for the days before week 1
 * (1 January 2000, a Saturday, is in week 53 although 2001 starts on a
 * Monday).
 */
#include "kvlib/kv_date.h"

#include "kvlib/date_internal.h"

using namespace kvdate;

namespace {

constexpr uint16_t kLastWeekOfYear = 53;

constexpr bool StartsFirstWeek(int32_t weekDay) {
    return weekDay >= KV_DATE_MONDAY && weekDay <= KV_DATE_THURSDAY;
}

// Count of Sunday-started week starts up to serial (floor division, so it
// stays exact before 1991 as well).
constexpr int32_t SundayCount(int32_t serial) {
    int32_t n = serial + 1;
    return n >= 0 ? n / KV_DATE_DAYS_PER_WEEK
                  : -((-n + KV_DATE_DAYS_PER_WEEK - 1) / KV_DATE_DAYS_PER_WEEK);
}

}  // namespace

extern "C" {

int32_t KV_DateGetWeekOfMonth(KV_Date* date, uint16_t* week) {
    int32_t serial = 0;
    int32_t status = ReadSerial(date, &serial);
    if (status != KV_DATE_OK) return status;
    int32_t firstWeekDay = WeekDayOfSerial(serial - (date->day - 1));
    if (week != nullptr)
        *week = static_cast<uint16_t>((firstWeekDay + date->day - 1) / KV_DATE_DAYS_PER_WEEK);
    return KV_DATE_OK;
}

int32_t KV_DateGetWeekOfYear(KV_Date* date, uint16_t* week) {
    int32_t serial = 0;
    int32_t status = ReadSerial(date, &serial);
    if (status != KV_DATE_OK) return status;
    int32_t yearStart = SerialOfYearStart(date->year);
    int32_t firstWeekDay = WeekDayOfSerial(yearStart);
    int32_t weekDay = WeekDayOfSerial(serial);

    int32_t w =
        (StartsFirstWeek(firstWeekDay) ? 1 : 0) + (SundayCount(serial) - SundayCount(yearStart));
    if (weekDay == KV_DATE_SUNDAY && firstWeekDay != KV_DATE_SUNDAY) --w;
    if (weekDay != KV_DATE_SUNDAY && firstWeekDay == KV_DATE_SUNDAY) ++w;
    // A date before week 1 belongs to the previous year's last week; only a
    // 53rd week counted in this year can be claimed by the next year.
    if (w == 0) {
        w = kLastWeekOfYear;
    } else if (w == kLastWeekOfYear) {
        int32_t nextYearWeekDay = WeekDayOfSerial(SerialOfYearStart(date->year + 1));
        if (StartsFirstWeek(nextYearWeekDay)) w = 1;
    }
    date->weekOfYear = static_cast<uint16_t>(w);
    if (week != nullptr) *week = date->weekOfYear;
    return KV_DATE_OK;
}

}  // extern "C"
