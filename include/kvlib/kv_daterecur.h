/*
 * kv_daterecur.h - the date recurrence generator.
 *
 * KV_DateGenRecur expands a recurrence description (kind, interval, start,
 * end, filter lists) into a list of calendar dates in chronological order.
 * It works period by period from an anchor date and looks at the maximum
 * count only between periods, so a period that yields several dates may
 * carry the total past the maximum. Dates only, no times of day; failures
 * come back as status codes and nothing is logged.
 */
#ifndef KVLIB_KV_DATERECUR_H
#define KVLIB_KV_DATERECUR_H

#include <stdint.h>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Recurrence kinds. */
enum {
    KV_RECUR_DAILY = 1,         /* interval in days */
    KV_RECUR_WEEKLY = 2,        /* interval in weeks, include list: week days */
    KV_RECUR_MONTHLY_BYDAY = 3, /* interval in months, include list: day - 1 */
    KV_RECUR_MONTHLY_BYPOS = 4, /* interval in months, include list: position codes */
    KV_RECUR_YEARLY = 5         /* interval in years */
};

/* Position codes of kind 4: week day + 7 x (n - 1) for the n-th occurrence
   of that week day in the month; codes 28 to 34 also match the last
   occurrence (a date within the month's last 7 days). */
enum { KV_RECUR_POS_FIRST = 0, KV_RECUR_POS_LAST = 28, KV_RECUR_POS_MAX = 34 };

/* Flags of KV_DateGenRecur. */
enum {
    KV_RECUR_CREATE_LIST = 0x01,   /* create the output list (wins over 0x02) */
    KV_RECUR_REUSE_LIST = 0x02,    /* empty and reuse the list in *output */
    KV_RECUR_USE_EXCEPTIONS = 0x04 /* drop candidates found in exceptionDates */
};

/* Status codes (decimal values are part of the interface). */
enum {
    KV_RECUR_ERR_NO_LIST_FLAG = 87559,   /* neither 0x01 nor 0x02 */
    KV_RECUR_ERR_LIST_INFO = 87560,      /* reading the reused list's data size or a
                                            filter list's id size failed */
    KV_RECUR_ERR_LIST_TYPE = 87561,      /* reused list's data size not 24, or a
                                            filter list's id size wrong */
    KV_RECUR_ERR_BAD_KIND = 87562,       /* kind other than 1 to 5 */
    KV_RECUR_ERR_NO_INCLUDE_LIST = 87563 /* kind 2, 3 or 4 without include list */
};

/* The description; field order fixed. Only read by the generator. */
typedef struct RecurParam {
    uint32_t reserved;      /* leading word, not read by the generator */
    uint16_t interval;      /* distance between periods, in the kind's unit */
    uint16_t kind;          /* KV_RECUR_* */
    HList includeList;      /* id size 2: week days (kind 2), day - 1 (kind 3),
                               position codes (kind 4); ignored by kinds 1, 5 */
    KV_Date start;          /* first date of the first period (always examined) */
    KV_Date end;            /* last date that may be produced, inclusive */
    HList excludedWeekDays; /* id size 2, or null: week days dropped (kinds 1-4) */
    HList exceptionDates;   /* id size at most 24, or null: with flag 0x04, a
                               candidate whose record is found (by the list's id
                               compare) is dropped (kinds 1-4); candidates hold
                               day, month and year and zero in every other byte */
} RecurParam;

/* Generates the dates of *param into *output: ids are 16-bit sequence numbers
   from 1, data one KV_Date each (data size 24), appended in chronological
   order. A created list has id size 2, data size 24, flags 0x08, and belongs
   to the caller; after a failure it is destroyed and *output is null. A reused
   list keeps the dates added before a failure. maxCount 0 means no maximum. A
   period that does not move the anchor forward (interval 0) is repeated only
   while there is a maximum to fill and it adds dates; otherwise it ends the
   generation. The start must be a valid date (else the code of KV_DateSet);
   the end is only compared. Codes: KV_RECUR_ERR_NO_LIST_FLAG,
   KV_RECUR_ERR_LIST_INFO, KV_RECUR_ERR_LIST_TYPE (also a reused list whose id
   size is not 2, an excluded-week-day list whose id size is not 2, or, with
   flag 0x04, an exception list whose id size exceeds 24),
   KV_RECUR_ERR_BAD_KIND, KV_RECUR_ERR_NO_INCLUDE_LIST; KV_DATE_ERR_NULL_DATE
   null param; the codes of the list and date operations (KV_ListCreate,
   KV_ListAddLast, ...); KV_DATE_ERR_RANGE when the 16-bit
   sequence numbers run out. Every failed addition ends the generation, in the
   weekly kind as well. */
int32_t KV_DateGenRecur(uint32_t flags, const RecurParam* param, HList* output, uint32_t maxCount);

#ifdef __cplusplus
}
#endif

#endif
