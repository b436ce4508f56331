/*
 * vcal_recur.h - recurrence rule expansion (RRULE, EXRULE in the basic
 * vCalendar 1.0 grammar) and the occurrence list of an item record.
 *
 * Expansion works on calendar dates only: the anchor is the date written
 * in the DTSTART line (its first eight digits, no zone conversion), and
 * times of day come in only with GetRecurTimeList. A rule that cannot be
 * expanded is not a failure: the code is 0 and the usable flag 0.
 *
 * Every function that fails reports through WriteErrLog (log id 2) and
 * returns the code; 0 is success.
 */
#ifndef VCAL_VCAL_RECUR_H
#define VCAL_VCAL_RECUR_H

#include <stdint.h>

#include "kvlib/kv_daterecur.h"
#include "kvlib/kv_list.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest count a rule may ask for, by form; also the count of a rule
   that gives an end date but no "#". */
enum {
    VCAL_RRULE_MAX_DAILY = 60,
    VCAL_RRULE_MAX_WEEKLY = 52,
    VCAL_RRULE_MAX_MONTHLY = 24, /* both monthly forms */
    VCAL_RRULE_MAX_YEARLY = 10,  /* both yearly forms */
    VCAL_RRULE_DEFAULT_COUNT = 2 /* rule with neither "#" nor an end date */
};

/* Default end: the start's month, ten years on, never after the last year
   of date-time values (VCAL_LAST_YEAR, vcal_datetime.h). */
enum { VCAL_RRULE_DEFAULT_YEARS = 10, VCAL_RRULE_LAST_YEAR = 2099 };

/* One occurrence, compared as a whole 12-byte id: two occurrences are the
   same when start, duration and place agree (Zero is always 0). */
typedef struct TimePlaceRecur {
    uint32_t Start;    /* Tarvapi time */
    uint32_t Duration; /* minutes */
    uint16_t Zero;     /* always 0 */
    uint16_t Place;
} TimePlaceRecur;

/* An HList with id size 12 (a TimePlaceRecur), no data, flags 0x08. */
typedef HList TimePlaceRecurList;

enum { VCAL_TIMEPLACE_ID_SIZE = 12 };

/* Expands one rule line (RRULE or EXRULE) from the date of dtstartLine.
   *dates is set to null first and receives the list of KV_Date records
   (data size 24; order and ids depend on the form) when the rule was
   expanded. *usable becomes 1 when it was, 0 when the rule could not be
   read (then no list is left and 0 is returned). Codes: 0; VCAL_ERR_NULL_ARG null
   argument; list, date and generator codes of a failed expansion (KV_RECUR_ERR_NO_INCLUDE_LIST
   for a weekly rule without week days). */
int32_t vCal_GenerateDateFromRrule(HList* dates, const char* ruleLine, const char* dtstartLine,
                                   int32_t* usable);

/* Fills the interval, start and end of param from a rule body (the text
   after the frequency letters) and dtstartToken (YYYYMMDD...), clears its
   include, excluded-week-day and exception lists, and gives the count to
   use (1 to maxCount) in *count. *usable becomes 0 for an interval of
   five or more digits or a start date that does not exist; param is then
   left partly filled. Codes: 0; VCAL_ERR_NULL_ARG null argument; date codes. */
int32_t vCal_PopulateRecurparam(const char* body, RecurParam* param, const char* dtstartToken,
                                int32_t* usable, uint32_t* count, uint32_t maxCount);

/* Builds the occurrence list of an item record: the RRULE dates (when the
   RRULE flag is set) at startTimeOfDay and the RDATE times (RDATE flag),
   minus the EXRULE dates at startTimeOfDay (EXRULE flag) and the EXDATE
   times (EXDATE flag); each occurrence carries duration and place.
   firstRDate and firstExDate are the first nodes of the chains, that is
   record->RDate.Next and record->ExDate.Next (null for none); every node
   from there on is used. *result is set to null first and receives the
   list, read from its first element: RDATE occurrences last to first,
   then RRULE occurrences last to first. An exclusion removes only an
   occurrence with the same start, duration and place. Codes: 0; VCAL_ERR_NULL_ARG
   null argument; list and date codes (the list is then destroyed). */
int32_t GetRecurTimeList(TimePlaceRecurList* result, const PropertyParam* record, HList rruleDates,
                         HList exruleDates, const MultiDate* firstRDate,
                         const MultiDate* firstExDate, uint32_t startTimeOfDay, uint32_t duration,
                         uint16_t place);

#ifdef __cplusplus
}
#endif

#endif
