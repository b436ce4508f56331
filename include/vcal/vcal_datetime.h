/*
 * vcal_datetime.h - date-time values: the Tarvapi time base and the
 * conversion of vCalendar date-time texts into it.
 *
 * A Tarvapi time is an unsigned 32-bit count of minutes since 1 January
 * 1991 00:00 UTC: (DayId - 1) x 1440 + hour x 60 + minute, minus the UTC
 * offset for local times. Seconds are not kept. Every date-time of the
 * engine passes through vCal_ConvertDateStrToMinute.
 */
#ifndef VCAL_VCAL_DATETIME_H
#define VCAL_VCAL_DATETIME_H

#include <stdint.h>

#include "vcal/vcal_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Minutes since 1 January 1991 00:00 UTC. */
typedef uint32_t TarvapiTime;

enum {
    VCAL_MINUTES_PER_HOUR = 60,
    VCAL_MINUTES_PER_DAY = 1440,
    /* System range of date-time values. The time base holds far more; the
       range ends where the foundation library's calendar (a leap day every
       fourth year, 2100 included) would part from the real one, so every
       reader of the values (dates, recurrence, export, display) is exact
       over the whole of it. */
    VCAL_FIRST_YEAR = 1991,
    VCAL_LAST_YEAR = 2099
};

/* Converts "YYYYMMDDThhmmss" with an optional "Z" (either case, as "T") after
   any leading non-digits into *result. Without "Z" the time is local and, when
   utcOffset is non-null, *utcOffset (local time minus UTC, in minutes) is
   subtracted. daylightRule is accepted and not used. Codes (each logged under
   ERRLOG_ID_VCAL), in the order they are tested: VCAL_ERR_NULL_ARG null text
   or result; VCAL_ERR_BAD_DATETIME malformed text; VCAL_ERR_YEAR_OUT_OF_RANGE
   year outside VCAL_FIRST_YEAR..VCAL_LAST_YEAR (also a local time whose UTC
   instant falls before 1991); VCAL_ERR_BAD_HOUR hour above 23;
   VCAL_ERR_BAD_MINUTE minute above 59; VCAL_ERR_BAD_DAY day 0, above 31 or
   past the month's length; VCAL_ERR_BAD_MONTH month outside 1..12. *result is
   written only on success. */
int32_t vCal_ConvertDateStrToMinute(const char* text, uint32_t* result, const char* daylightRule,
                                    const int16_t* utcOffset);

/* 1 when the first two characters (any case) are SU, MO, TU, WE, TH, FR or
   SA, with *weekDay set to 0 (Sunday) to 6; else 0 and *weekDay untouched.
   A null text or weekDay gives 0. */
int isDayOfWeek(const char* text, uint16_t* weekDay);

#ifdef __cplusplus
}
#endif

#endif
