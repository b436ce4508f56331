/*
 * vcal_query.h - the query interface: walks over a parsed stream that yield
 * item records instead of raw property lines, with each calendar's own time
 * zone applied and implausible items skipped; the version text of a
 * calendar; the original text of a date property; the occurrences of a
 * recurring item; and conversions of date and time texts and of local time
 * to universal time.
 *
 * The walks keep their position in the tree itself (nextCalendar and
 * currentCalendar in the PTree, nextEvent/currentEvent and
 * nextTodo/currentTodo in each calendar), so one calendar cannot be walked
 * from two places at the same time. They follow the linked lists, never
 * the 16-bit counts of the tree, and each step is constant work apart from
 * the conversion of the item, so a walk over n items is linear in n.
 *
 * Records filled by the item walks belong to the caller, who releases them
 * with vCal_FreePropertyParam and destroys their RRuleDates and ExRuleDates
 * lists (KV_ListDestroy) before reusing them.
 *
 * Configuration files of vCal_LocalToUTC: the profile file (user and default
 * zones) and the time-zone rule file. Each is chosen, first match wins, by
 *   1. vCal_SetConfigFiles,
 *   2. the environment variable VCAL_TARVEL_INI (profile file) or
 *      VCAL_TIMEZONE_INI (time-zone file), when set and not empty,
 *   3. the defaults "/users/tarvel/misc/tarvel.ini" and
 *      "/users/tarvel/misc/timezone.ini".
 *
 * Every function that fails reports through WriteErrLog (log id 2) and
 * returns the code; 0 is success. VCAL_END_OF_WALK means there is
 * nothing more to return and is not logged.
 */
#ifndef VCAL_VCAL_QUERY_H
#define VCAL_VCAL_QUERY_H

#include <stdint.h>

#include "kvlib/kv_list.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Default configuration files and the variables that override them. */
#define VCAL_DEFAULT_TARVEL_INI   "/users/tarvel/misc/tarvel.ini"
#define VCAL_DEFAULT_TIMEZONE_INI "/users/tarvel/misc/timezone.ini"
#define VCAL_ENV_TARVEL_INI       "VCAL_TARVEL_INI"
#define VCAL_ENV_TIMEZONE_INI     "VCAL_TIMEZONE_INI"

enum {
    VCAL_QUERY_MAX_OFFSET = 720,      /* usable UTC offsets: -720 .. 720 minutes */
    VCAL_QUERY_LIST_MAX = 25,         /* most records in a record list */
    VCAL_QUERY_VERSION_SIZE = 8,      /* smallest version buffer: 7 characters */
    VCAL_QUERY_DATE_STRING_SIZE = 17, /* vCal_GetOriginalDateString writes up to 17 bytes */
    VCAL_QUERY_ZONE_NAME_SIZE = 81,   /* zone names read from the profile: 80 characters */
    VCAL_QUERY_DEFAULT_DURATION = 60, /* occurrence length when DTEND does not fit */
    VCAL_QUERY_MAX_DURATION = 1440
};

/* ---------------------------------------------------------------- calendar walk */

/* *calendar = the first calendar of the tree, which becomes the current one.
   Codes: VCAL_END_OF_WALK the tree has none (*calendar unwritten); VCAL_ERR_NULL_TREE null tree;
   VCAL_ERR_NULL_CALENDAR null result address. */
int32_t vCal_GetFirstCalendar(PTreeHandle tree, VCalendarNode** calendar);
/* *calendar = the next calendar of the walk. Codes as above, VCAL_END_OF_WALK at the end. */
int32_t vCal_GetNextCalendar(PTreeHandle tree, VCalendarNode** calendar);

/* Copies the VERSION value of the calendar (the first VERSION line only: at
   most 7 letters, digits or dots) into version (size >= 8; its first 8 bytes
   are cleared first). *found (may be null) becomes 1 when a value was copied,
   else 0. Codes: VCAL_ERR_NULL_CALENDAR null calendar; VCAL_ERR_NULL_VERSION
   null buffer or size below 8 (then *found is not written). */
int32_t vCal_GetThisCalendarVersion(const VCalendarNode* calendar, char* version, uint16_t size,
                                    int32_t* found);

/* ---------------------------------------------------------------- item walks */

/* Converts the next acceptable event of calendar into *record (a record that
   holds nothing: release an earlier item first). First restarts the walk, Next
   goes on from the calendar's nextEvent. The calendar's TZ offset applies when
   it is not 0 and within -720..720 minutes, else *defaultOffset when given and
   within that range, else 0; the calendar's DAYLIGHT rule is passed on to the
   conversion. The calendar's TZ and DAYLIGHT lines are read by First and again
   by Next only when the calendar's property list was released from or added to
   at its end since (a line edited in place is seen when the walk restarts).
   Events whose valid flag is 0, and events the plausibility pass refuses (e.g.
   no DTEND after DTSTART), are skipped. *node (may be null) is set to null
   first and receives the accepted node. unused is not read. Codes:
   VCAL_END_OF_WALK no (further) acceptable event; VCAL_ERR_NULL_CALENDAR null
   calendar; VCAL_ERR_NULL_RECORD null record; codes of GetDayLightTZ
   (VCAL_ERR_BAD_PROPERTY_STR for an unusable TZ or DAYLIGHT line of the
   calendar; VCAL_END_OF_WALK instead when the calendar has no event) and of
   ChangeFormatPTreeToCTime (the record is then released, and the walk has
   moved past the failed event, so vCal_GetNextEvent goes on after it). */
int32_t vCal_GetFirstEvent(VCalendarNode* calendar, PropertyParam* record,
                           const int16_t* defaultOffset, void* unused, VEventNode** node);
int32_t vCal_GetNextEvent(VCalendarNode* calendar, PropertyParam* record,
                          const int16_t* defaultOffset, void* unused, VEventNode** node);
/* The same for to-dos (item type 3). */
int32_t vCal_GetFirstTodo(VCalendarNode* calendar, PropertyParam* record,
                          const int16_t* defaultOffset, void* unused, VTodoNode** node);
int32_t vCal_GetNextTodo(VCalendarNode* calendar, PropertyParam* record,
                         const int16_t* defaultOffset, void* unused, VTodoNode** node);

/* ---------------------------------------------------------------- record lists */

/* *list = a new list (id size 2: item numbers 0, 1, ...; data: one whole
   PropertyParam; flags 0x08) of the first acceptable events in walk order, at
   most maxItems (above 25 counts as 25; 0 gives no list, count 0 and code 0).
   *count (may be null) receives the number of items in the list. Every element
   owns what its conversion gave it: the caller releases each element's record
   (vCal_FreePropertyParam and KV_ListDestroy of its RRuleDates and
   ExRuleDates), then destroys the list (vCal_DestroyPropertyParamHList does
   all of that). Codes: VCAL_ERR_NULL_CALENDAR null calendar;
   VCAL_ERR_NULL_LIST null list address; list codes; codes of the walk (a
   failure leaves the items appended so far in the list). */
int32_t vCal_CreateEventPropertyParamHList(VCalendarNode* calendar, HList* list,
                                           const int16_t* defaultOffset, uint16_t maxItems,
                                           uint16_t* count, void* unused);
int32_t vCal_CreateTodoPropertyParamHList(VCalendarNode* calendar, HList* list,
                                          const int16_t* defaultOffset, uint16_t maxItems,
                                          uint16_t* count, void* unused);
/* Releases every element's record as described above, then the list, and
   clears *list. A null address or list is accepted (0). */
int32_t vCal_DestroyPropertyParamHList(HList* list);

/* ---------------------------------------------------------------- date texts and occurrences */

/* Copies the date token (up to 16 letters and digits) of the first property
   propertyId of the item node (VEventNode or VTodoNode, by itemType 2 or 3)
   whose line has a ':' into dateStr (at most size - 1 characters and the 0
   byte: pass 17 bytes, a 16-byte buffer gets a 16-character token cut to 15).
   *found (may be null) becomes 1, or 0 without such a property (dateStr
   untouched). Codes: VCAL_ERR_NULL_ARG null node; VCAL_ERR_NULL_BUFFER null
   buffer; VCAL_ERR_BUFFER_TOO_SMALL size 15 or less; VCAL_ERR_BAD_ITEM_TYPE
   item type neither 2 nor 3; VCAL_ERR_NOT_A_DATE_PROPERTY property id other
   than COMPLETED, DCREATED, DUE, DTEND, DTSTART, LAST-MODIFIED. */
int32_t vCal_GetOriginalDateString(const void* itemNode, uint16_t itemType, uint16_t propertyId,
                                   char* dateStr, uint16_t size, int32_t* found);

/* *list = the occurrence list of a recurring record (RDATE or RRULE flag set),
   with the occurrences lasting DTEnd - DTStart when that is at most 1440
   minutes, else 60; null for a record that does not recur. *recurring (may be
   null) becomes 1 when a list was handed out, else 0. The caller destroys the
   list (KV_ListDestroy). Codes: VCAL_ERR_NULL_RECORD null record;
   VCAL_ERR_NULL_LIST null list address; codes of GetRecurTimeList. */
int32_t vCal_GetRecurDateList(const PropertyParam* record, int32_t* recurring,
                              TimePlaceRecurList* list);

/* ---------------------------------------------------------------- conversions */

/* Date text month<sep>day<sep>year (1-3 digit month and day; 2- or 4-digit
   year, 91-99 meaning 19xx and 00-90 20xx; years 1991 to 2099) to the
   Tarvapi time of 00:00 of that date. An unreadable text is not a failure:
   *valid becomes 0 (else 1) and *result is not written. Codes: VCAL_ERR_NULL_ARG null
   text, result or valid address; date codes of a day past the month's
   length (with *valid 1). */
int32_t vCal_DateStrToTarvapiTime(const char* dateStr, uint32_t* result, char separator,
                                  int32_t* valid);

/* Time text h:mm (1-3 digit hours up to 23, 2-3 digit minutes up to 59) to
   minutes since midnight. *valid (may be null) becomes 1, or 0 with *result
   not written. Always returns 0. */
int32_t vCal_TimeStrToTarvapiTime(const char* timeStr, uint32_t* result, int32_t* valid);

/* *utc = the universal time of localTime in zoneName, or when zoneName is null
   in the zone of the profile key "timezone" in section userNumber (decimal)
   or, when that cannot be read or no user number is given, of the key
   "default" in section "TIMEZONE". An ambiguous local time counts as standard
   time. An empty zone name returns 0 with *utc unwritten. Codes:
   VCAL_ERR_NULL_ARG null result address; profile codes of the default zone;
   time-zone codes (KV_TZ_ERR_NONEXISTENT nonexistent local time,
   KV_TZ_ERR_NO_RULE no rule for the year, KV_TZ_ERR_ZONE_NOT_FOUND zone not in
   the rule file, KV_PROFILE_ERR_OPEN file not opened, ...). */
int32_t vCal_LocalToUTC(uint32_t localTime, uint32_t* utc, const char* zoneName,
                        const uint16_t* userNumber);

/* Points vCal_LocalToUTC at other files: profilePath for the profile file,
   zonePath for the time-zone file. A null or empty path falls back to the
   environment variable, then to the default. The texts are copied. Not
   thread-safe (the engine has one thread). Codes: VCAL_ERR_NO_MEMORY out of memory
   (the previous choice stays). */
int32_t vCal_SetConfigFiles(const char* profilePath, const char* zonePath);

#ifdef __cplusplus
}
#endif

#endif /* VCAL_VCAL_QUERY_H */
