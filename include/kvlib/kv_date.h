/*
 * kv_date.h - calendar dates: validation, stepping, comparison, day numbers,
 * week days and week numbers.
 *
 * A KV_Date is a plain 24-byte record that callers own and copy freely; lists
 * of dates store it byte for byte (data size KV_DATE_RECORD_SIZE). The
 * calendar has a leap day in every year divisible by 4, with no century rule
 * (2100 is a leap year). Day numbers (DayId) count from 1 January 1991, day 1.
 * No time of day lives here, and nothing here writes to the error log: every
 * operation returns its status, 0 on success, and leaves the record as it was
 * when it fails.
 */
#ifndef KVLIB_KV_DATE_H
#define KVLIB_KV_DATE_H

#include <stdint.h>

#include "kvlib/kv_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Day number: 1 January 1991 is day 1, 4 June 2170 is day KV_DATE_LAST_DAYID. */
typedef uint16_t DayId;

/* The record; field order and the 24-byte size are fixed (stored in lists
   and copied bytewise). Month is 0-based. Cache slots are valid only while
   their flag bit is set; KV_DateSet clears the flags. */
typedef struct KV_Date {
    uint32_t flags;     /* KV_DATE_DAYID_VALID | KV_DATE_WEEKDAY_VALID */
    uint32_t reserved1; /* not used by the library */
    uint16_t day;       /* 1 to 31 */
    uint16_t month;     /* 0 = January to 11 = December */
    uint16_t year;      /* full year, e.g. 1998 */
    uint16_t dayId;     /* cached DayId */
    uint16_t reserved2;
    uint16_t weekDay;    /* cached week day, 0 = Sunday to 6 = Saturday */
    uint16_t weekOfYear; /* last result of KV_DateGetWeekOfYear */
    uint16_t reserved3;
} KV_Date;

enum {
    KV_DATE_RECORD_SIZE = 24,
    KV_DATE_WEEKDAY_VALID = 0x02, /* weekDay slot holds the week day */
    KV_DATE_DAYID_VALID = 0x04    /* dayId slot holds the day id */
};

/* Months and week days. */
enum {
    KV_DATE_JANUARY = 0,
    KV_DATE_FEBRUARY = 1,
    KV_DATE_DECEMBER = 11,
    KV_DATE_MONTHS_PER_YEAR = 12,
    KV_DATE_DAYS_PER_WEEK = 7,
    KV_DATE_SUNDAY = 0,
    KV_DATE_MONDAY = 1,
    KV_DATE_TUESDAY = 2,
    KV_DATE_WEDNESDAY = 3,
    KV_DATE_THURSDAY = 4,
    KV_DATE_FRIDAY = 5,
    KV_DATE_SATURDAY = 6
};

/* The DayId range: first and last representable dates. */
enum {
    KV_DATE_EPOCH_YEAR = 1991, /* 1 January of this year is day 1 */
    KV_DATE_FIRST_DAYID = 1,
    KV_DATE_LAST_DAYID = 65535 /* 4 June 2170 */
};

/* Units of KV_DateCompute. */
enum {
    KV_DATE_UNIT_DAYS = 1,
    KV_DATE_UNIT_WEEKS = 2,
    KV_DATE_UNIT_MONTHS = 3,
    KV_DATE_UNIT_YEARS = 4
};

/* Status codes (decimal values are part of the interface). */
enum {
    KV_DATE_OK = 0,
    KV_DATE_ERR_BAD_DAY = 87553,        /* KV_DateSet: day 0 or above 31 */
    KV_DATE_ERR_BAD_MONTH = 87554,      /* KV_DateSet, Prev/NextMonth: month above 11 */
    KV_DATE_ERR_MONTH_RANGE = 87555,    /* KV_DateGetNumDaysInMonth (so any step on
                                           a record whose month is above 11) */
    KV_DATE_ERR_DAY_PAST_MONTH = 87556, /* KV_DateSet: day beyond the month's length */
    KV_DATE_ERR_NULL_DATE = 87557,      /* null date record */
    KV_DATE_ERR_BAD_UNIT = 87558,       /* KV_DateCompute: unit other than 1 to 4 */
    /* The result does not fit its 16-bit field: a day id of a date before
       1 January 1991 or after 4 June 2170, or a step that would leave the
       years 0 to 65535. Nothing is wrapped; the record stays as it was. */
    KV_DATE_ERR_RANGE = 87564
};

/* Validates day (1-31), month (0-11) and year (any); with a non-null date
   stores them and clears the flags. Codes: KV_DATE_ERR_BAD_MONTH month, KV_DATE_ERR_BAD_DAY day,
   KV_DATE_ERR_DAY_PAST_MONTH day past the month's length (tested in that order). */
int32_t KV_DateSet(KV_Date* date, uint16_t day, uint16_t month, uint16_t year);

/* Reads the fields; each output may be null. Code: KV_DATE_ERR_NULL_DATE null date. */
int32_t KV_DateGet(const KV_Date* date, uint16_t* day, uint16_t* month, uint16_t* year);

/* Copies the whole record, caches included. Code: KV_DATE_ERR_NULL_DATE either is null. */
int32_t KV_DateCopy(KV_Date* destination, const KV_Date* source);

/* *result: negative, 0 or positive as a lies before, on or after b (year
   difference, else month difference, else day difference). On KV_DATE_ERR_NULL_DATE the
   result is 0. */
int32_t KV_DateCompare(const KV_Date* a, const KV_Date* b, int16_t* result);

/* *identical: 1 when the dates are the same day, else 0. Codes as
   KV_DateCompare. */
int32_t KV_DateIdentical(const KV_Date* a, const KV_Date* b, uint16_t* identical);

/* *dayId: the date's day number (cached in the record). Codes:
   KV_DATE_ERR_NULL_DATE, KV_DATE_ERR_MONTH_RANGE month above 11,
   KV_DATE_ERR_RANGE date outside 1 January 1991 .. 4 June 2170 (then *dayId is
   0 and nothing is cached). */
int32_t KV_DateGetDayId(KV_Date* date, DayId* dayId);

/* *weekDay: 0 = Sunday to 6 = Saturday (cached in the record). Works for every
   year, also outside the DayId range. Codes: KV_DATE_ERR_NULL_DATE,
   KV_DATE_ERR_MONTH_RANGE. */
int32_t KV_DateGetDayOfWeek(KV_Date* date, uint16_t* weekDay);

/* *count: days of the month in that year. Code: KV_DATE_ERR_MONTH_RANGE month above 11. */
int32_t KV_DateGetNumDaysInMonth(uint16_t month, uint16_t year, uint16_t* count);

/* *count: 366 in a leap year, else 365. */
int32_t KV_DateGetNumDaysInYear(uint16_t year, uint16_t* count);

/* *leap: 1 when the year is divisible by 4, else 0. */
int32_t KV_DateLeapYear(uint16_t year, uint16_t* leap);

/* Moves the date by count days (negative: back). A count of 0 returns 0 at
   once. Codes: KV_DATE_ERR_NULL_DATE, KV_DATE_ERR_MONTH_RANGE,
   KV_DATE_ERR_RANGE the result would leave the years 0 to 65535.
   */
int32_t KV_DateOffset(KV_Date* date, int16_t count);

/* As KV_DateOffset with a 32-bit count; exact for every count. */
int32_t KV_DateOffsetFar(KV_Date* date, int32_t count);

/* One day forward or back. Codes as KV_DateOffset. */
int32_t KV_DateTomorrow(KV_Date* date);
int32_t KV_DateYesterday(KV_Date* date);

/* One month back or forward, the day cut to the new month's length. Codes:
   KV_DATE_ERR_NULL_DATE, KV_DATE_ERR_BAD_MONTH stored month above 11,
   KV_DATE_ERR_RANGE year leaves 0..65535. */
int32_t KV_DatePrevMonth(KV_Date* date);
int32_t KV_DateNextMonth(KV_Date* date);

/* Day 1, or the month's last day. Codes: KV_DATE_ERR_NULL_DATE; on a record
   whose month is above 11, KV_DATE_ERR_BAD_MONTH (first day, from KV_DateSet)
   or KV_DATE_ERR_MONTH_RANGE (last day). */
int32_t KV_DateSetToFirstDayOfMonth(KV_Date* date);
int32_t KV_DateSetToLastDayOfMonth(KV_Date* date);

/* *result = source moved by count units (KV_DATE_UNIT_*). Months cut the day
   to the new month's length (31 January + 1 month = 28/29 February); years
   keep day and month (29 February to a common year:
   KV_DATE_ERR_DAY_PAST_MONTH). Counts may be negative for every unit. source
   and result may be the same record. Codes: KV_DATE_ERR_NULL_DATE,
   KV_DATE_ERR_MONTH_RANGE, KV_DATE_ERR_DAY_PAST_MONTH, KV_DATE_ERR_BAD_UNIT
   bad unit, KV_DATE_ERR_RANGE out of range. */
int32_t KV_DateCompute(const KV_Date* source, int32_t count, uint16_t unit, KV_Date* result);

/* *week: 0-based week of the month, weeks starting on Sunday (0 to 5).
   Codes: KV_DATE_ERR_NULL_DATE, KV_DATE_ERR_MONTH_RANGE. */
int32_t KV_DateGetWeekOfMonth(KV_Date* date, uint16_t* week);

/* *week (may be null): week of the year 1 to 53, weeks starting on Monday.
   Week 1 is the week of 1 January when that day is Monday to Thursday,
   else the week after; days before week 1 are in week 53, and the days of a
   53rd week are in week 1 when the next year's 1 January is Monday to
   Thursday. Also stored in the record's weekOfYear slot.
   Codes: KV_DATE_ERR_NULL_DATE, KV_DATE_ERR_MONTH_RANGE. */
int32_t KV_DateGetWeekOfYear(KV_Date* date, uint16_t* week);

/* Creates a list keyed by week day: id size 2, the given data size, flags
   0x08. Codes of KV_ListCreate. */
int32_t KV_DateListOfWeekDaysCreate(HList* list, uint32_t dataSize);

#ifdef __cplusplus
}
#endif

#endif
