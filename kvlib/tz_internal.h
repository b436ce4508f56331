/*
 * tz_internal.h - what the time-zone modules share: the rules handle, the
 * zone lookup, the transitions of a year and the local-time type.
 *
 * A transition is a calendar date and a minute of that day, both local
 * time; instants are compared as (date, minute) pairs, so nothing depends
 * on the 16-bit day-number range and every year the minute count reaches
 * works.
 */
#ifndef KVLIB_TZ_INTERNAL_H
#define KVLIB_TZ_INTERNAL_H

#include <stdint.h>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_tz.h"

struct KV_TZRulesRecord {
    HList zones;  // id: KV_TZ_ID_SIZE bytes of zone id; data: KV_TZZone
};

namespace kv_tz {

constexpr uint32_t kMinutesPerDay = 1440;
constexpr uint16_t kEpochYear = KV_DATE_EPOCH_YEAR;

// A zone id as the zone list keys it (first 20 characters, zero filled)
// and as text (terminated).
struct ZoneKey {
    char id[KV_TZ_ID_SIZE + 1] = {};
};
void MakeZoneKey(const char* zoneId, ZoneKey* key);

// The zone record of a loaded zone; KV_TZ_ERR_NULL_ARG null argument,
// KV_LIST_ERR_NOT_FOUND not loaded.
int32_t FindZone(TZRules rules, const char* zoneId, ZoneKey* key, KV_TZZone* zone);

// Date and minute of the day of a Tarvapi time.
int32_t SplitTime(uint32_t minutes, KV_Date* date, uint32_t* minuteOfDay);

struct Transition {
    KV_Date date{};
    uint32_t minute = 0;  // local time of day
    int32_t offset = 0;   // minutes added to local time for universal time
};

// The transition of the first rule covering year; KV_TZ_ERR_NO_RULE none, date codes.
int32_t TransitionOfYear(HList rules, uint16_t year, Transition* transition);

// What the rules say about one local time.
struct LocalInfo {
    int32_t type = 0;            // KV_TZ_TYPE_STANDARD, _DAYLIGHT or _AMBIGUOUS
    int32_t standardOffset = 0;  // the larger of the two offsets
    int32_t daylightOffset = 0;  // the smaller
};
// KV_TZ_ERR_NONEXISTENT nonexistent local time, KV_TZ_ERR_NO_RULE, date codes.
int32_t LocalTypeOf(const KV_TZZone& zone, uint32_t localTime, LocalInfo* info);

}  // namespace kv_tz

#endif
