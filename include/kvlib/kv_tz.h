/*
 * kv_tz.h - time-zone rules: named zones with daylight-saving transitions
 * read from a time-zone file, the local-time type of an instant, and
 * conversions between local time and universal time.
 *
 * The time-zone file is a profile file (kv_profile.h) with one section per
 * zone. The section name is the zone id, e.g. EST5EDT: the leading capital
 * letters are the standard abbreviation, the number after them the
 * standard offset in hours (optionally ":minutes", positive west of
 * Greenwich), and capital letters after the number the daylight
 * abbreviation. Ids are significant to their first 20 characters. A zone
 * section holds "name", "country" and the transition rules "begin1",
 * "begin2", ... and "end1", "end2", ... (the character after 9 is ':');
 * reading stops at the first missing key. A rule value reads
 *
 *     minute hour day month year weekday [ABBREV] offset
 *
 * for example "0 3 1-7 4 1987-2006 0 EDT 4": fields are numbers or ranges
 * "a-b"; the transition is at hour:minute local time on the first given
 * week day on or after the day of the month (a week-day range of two
 * different numbers means: on that exact day); the year range says when the
 * rule applies; the offset ("-1:30" is -90) is what is added to local time
 * to get universal time. Of several rules covering a year, the one with the
 * highest key number wins.
 *
 * Times are Tarvapi minutes since 1 January 1991 00:00 (unsigned 32-bit).
 * A transition window is always 60 minutes on the transition's day: the
 * hour before a spring-forward transition does not exist
 * (KV_TZ_ERR_NONEXISTENT) and the hour after a fall-back transition is
 * ambiguous (type 12). Rules whose begin and end offsets are equal shift
 * nothing and have neither hour.
 *
 * Every operation returns 0 or a code below and never logs. Profile codes
 * (KV_PROFILE_ERR_OPEN file not opened, KV_PROFILE_ERR_DUP_SECTION
 * duplicate section, ...), list codes (KV_LIST_ERR_NOT_FOUND zone not
 * loaded, in the lookups) and date codes (a rule whose dates are invalid)
 * are passed on.
 */
#ifndef KVLIB_KV_TZ_H
#define KVLIB_KV_TZ_H

#include <stdint.h>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Local-time types and KV_TZEnum modes. */
enum {
    KV_TZ_TYPE_NONE = 0, /* KV_TZFromLocalTimeToUTC: let the rules decide */
    KV_TZ_TYPE_STANDARD = 10,
    KV_TZ_TYPE_DAYLIGHT = 11,
    KV_TZ_TYPE_AMBIGUOUS = 12, /* the local time occurs twice */
    KV_TZ_ENUM_FIRST = 13,
    KV_TZ_ENUM_NEXT = 14
};

/* Sizes. */
enum {
    KV_TZ_ID_SIZE = 20,        /* significant characters of a zone id (list id size) */
    KV_TZ_TEXT_SIZE = 80,      /* name and country: 79 characters and the 0 byte */
    KV_TZ_RULE_TEXT_SIZE = 80, /* a rule value: at most 79 characters */
    KV_TZ_NO_WEEKDAY = 99,     /* rule on an exact day */
    KV_TZ_WINDOW_MINUTES = 60  /* length of the nonexistent and ambiguous hours */
};

/* Codes. */
enum {
    KV_TZ_OK = 0,
    KV_TZ_ERR_ENUM_MODE = 87809,        /* KV_TZEnum mode other than 13 and 14 */
    KV_TZ_ERR_TYPE_CONTRADICTS = 87810, /* given local-time type contradicts the rules */
    KV_TZ_ERR_AMBIGUOUS = 87811,        /* ambiguous local time and no type given */
    KV_TZ_ERR_NONEXISTENT = 87812,      /* local time skipped by a transition */
    /* A converted time would fall before 1 January 1991 00:00 or beyond the
       32-bit minute range: the time base has no room for it. */
    KV_TZ_ERR_TIME_RANGE = 87813,
    KV_TZ_ERR_NULL_ARG = 87814,      /* null rules handle, zone id, path or output */
    KV_TZ_ERR_NO_MEMORY = 87815,     /* creating the rules handle */
    KV_TZ_ERR_NO_RULE = 87817,       /* no rule of the zone covers the year */
    KV_TZ_ERR_ZONE_NOT_FOUND = 87824 /* KV_TZFind; KV_TZRulesCreate with a missing section */
};

/* One transition rule: the id of a rule list (byte for byte, id size
   sizeof(KV_TZRule)). Field order is fixed. */
typedef struct KV_TZRule {
    KV_Date firstDate;    /* day, first month, first year */
    KV_Date lastDate;     /* day, last month, last year */
    uint16_t minuteOfDay; /* local time of day of the transition */
    uint16_t weekDay;     /* 0 = Sunday .. 6 = Saturday, KV_TZ_NO_WEEKDAY for none */
    int16_t offset;       /* minutes added to local time to get universal time */
} KV_TZRule;

/* One zone: the data of the zone list (id: the zone id, KV_TZ_ID_SIZE
   bytes, not terminated when it has 20 characters). Field order is fixed. */
typedef struct KV_TZZone {
    char name[KV_TZ_TEXT_SIZE];
    char country[KV_TZ_TEXT_SIZE];
    HList beginRules; /* KV_TZRule ids, highest key first, flags 0x08 */
    HList endRules;
} KV_TZZone;

/* A loaded set of zones, in the order of their sections in the file. */
typedef struct KV_TZRulesRecord* TZRules;

/* Loads the zone zoneId (its section only), or every section of the file as a
   zone when zoneId is null, into a new handle in *rules (null on any failure,
   with everything loaded so far released). Codes: KV_TZ_ERR_ZONE_NOT_FOUND the
   zone's section is missing; KV_TZ_ERR_NO_MEMORY out of memory;
   KV_TZ_ERR_NULL_ARG null rules address or path; profile codes
   (KV_PROFILE_ERR_OPEN file not opened, KV_PROFILE_ERR_DUP_SECTION duplicate
   section, KV_PROFILE_ERR_QUOTES/KV_PROFILE_ERR_LIST_SYNTAX bad value syntax);
   date codes of a rule with invalid dates; list codes. */
int32_t KV_TZRulesCreate(TZRules* rules, const char* path, const char* zoneId);

/* Destroys every zone's rule lists, the zone list and the handle, and
   clears *rules. A null address or handle is accepted (0). */
int32_t KV_TZRulesDestroy(TZRules* rules);

/* The same for a bare zone list (id KV_TZ_ID_SIZE, data KV_TZZone);
   clears *zones. A null address or list is accepted (0). */
int32_t KV_TZRulesListDestroy(HList* zones);

/* Zone enumeration: mode 13 the first zone, 14 the next one (the zone
   list's cursor; after the end it starts again from the first). Copies the
   zone id, name and country, each cut to its buffer size; a null buffer is
   skipped. Past the last zone the buffers get empty texts, *end (when given)
   becomes 1 and the status is 0; otherwise *end becomes 0. Codes: KV_TZ_ERR_ENUM_MODE
   other mode; KV_TZ_ERR_NULL_ARG null rules. */
int32_t KV_TZEnum(TZRules rules, int32_t mode, char* id, uint32_t idSize, char* name,
                  uint32_t nameSize, char* country, uint32_t countrySize, int32_t* end);

/* Name and country of a loaded zone, each cut to its buffer size (null buffers
   skipped). Codes: KV_TZ_ERR_ZONE_NOT_FOUND not loaded (texts emptied);
   KV_TZ_ERR_NULL_ARG null rules or zone id. */
int32_t KV_TZFind(TZRules rules, const char* zoneId, char* name, uint32_t nameSize, char* country,
                  uint32_t countrySize);

/* *type: 10, 11 or 12 for the local time. Codes: KV_TZ_ERR_NONEXISTENT the
   local time does not exist; KV_TZ_ERR_NO_RULE no rule covers its year;
   KV_LIST_ERR_NOT_FOUND zone not loaded; KV_TZ_ERR_NULL_ARG null argument;
   date codes. */
int32_t KV_TZGetLocalType(TZRules rules, const char* zoneId, int32_t* type, uint32_t localTime);

/* *utc = localTime + the offset of its type. type 0: the rules decide (an
   ambiguous time gives KV_TZ_ERR_AMBIGUOUS); type 10 or 11: an ambiguous time
   takes it, any other determined type gives KV_TZ_ERR_TYPE_CONTRADICTS (as
   does a type outside 0, 10, 11, 12). Also KV_TZ_ERR_NONEXISTENT,
   KV_TZ_ERR_NO_RULE, KV_LIST_ERR_NOT_FOUND, KV_TZ_ERR_NULL_ARG as
   KV_TZGetLocalType; KV_TZ_ERR_TIME_RANGE the result leaves the time base.
   *utc is written only on success. */
int32_t KV_TZFromLocalTimeToUTC(TZRules rules, const char* zoneId, uint32_t* utc,
                                uint32_t localTime, int32_t type);

/* Local time and its type (10 or 11) of a universal time, and when
   abbreviation is given the zone's standard or daylight abbreviation (at
   most abbreviationSize - 1 characters; empty on failure). Codes as
   KV_TZFromLocalTimeToUTC; *localTime and *type are written only on
   success (type may be null). */
int32_t KV_TZFromUTCToLocalTime(TZRules rules, const char* zoneId, uint32_t* localTime,
                                int32_t* type, uint32_t utc, char* abbreviation,
                                uint32_t abbreviationSize);

#ifdef __cplusplus
}
#endif

#endif /* KVLIB_KV_TZ_H */
