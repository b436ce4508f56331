/*
 * tz_convert.cpp - conversions between local and universal time, zone
 * abbreviations, and the enumeration and lookup of loaded zones.
 *
 * Universal to local time has no rule of its own: it probes the local time
 * that standard time would give and asks the local-time type of that probe.
 * A probe in the skipped hour lies an hour early (daylight time already
 * runs), so it moves on 60 minutes; a probe in the repeated hour is moved
 * clear of it and read as standard time. Results that would leave the
 * unsigned minute base (before 1 January 1991) are refused with KV_TZ_ERR_TIME_RANGE
 * rather than wrapped.
 */
#include <cstdint>
#include <cstring>

#include "kvlib/kv_list.h"
#include "kvlib/kv_mem.h"
#include "kvlib/kv_tz.h"
#include "kvlib/tz_internal.h"

namespace {

using kv_tz::FindZone;
using kv_tz::LocalInfo;
using kv_tz::ZoneKey;

constexpr int32_t kMinutesPerHour = 60;
constexpr int64_t kSkippedProbeStep = KV_TZ_WINDOW_MINUTES;
constexpr int64_t kRepeatedProbeStep = 2 * KV_TZ_WINDOW_MINUTES;

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ToTime(int64_t minutes, uint32_t* time) {
    if (minutes < 0 || minutes > static_cast<int64_t>(UINT32_MAX)) return false;
    *time = static_cast<uint32_t>(minutes);
    return true;
}

// The standard offset written in a zone id ("EST5EDT" 300, "NST3:30NDT"
// 210, "CET-1CEST" -60); *rest points behind it.
int32_t StandardOffsetOfId(const char* id, const char** rest) {
    const char* p = id;
    while (IsCapital(*p)) ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    int32_t hours = 0;
    for (; IsDigit(*p); ++p) {
        if (hours < INT16_MAX) hours = hours * 10 + (*p - '0');
    }
    int32_t minutes = 0;
    if (*p == ':') {
        for (++p; IsDigit(*p); ++p) {
            if (minutes < INT16_MAX) minutes = minutes * 10 + (*p - '0');
        }
    }
    *rest = p;
    const int32_t total = hours * kMinutesPerHour + minutes;
    return negative ? -total : total;
}

// Standard abbreviation: the leading capitals of the id; daylight: the
// capitals after the offset, when there are any.
void CopyAbbreviation(const char* id, int32_t type, char* out, uint32_t size) {
    if (out == nullptr || size == 0) return;
    const char* from = id;
    if (type == KV_TZ_TYPE_DAYLIGHT) {
        const char* rest = nullptr;
        StandardOffsetOfId(id, &rest);
        if (IsCapital(*rest)) from = rest;
    }
    uint32_t n = 0;
    while (n + 1 < size && IsCapital(from[n])) {
        out[n] = from[n];
        ++n;
    }
    out[n] = '\0';
}

bool KnownType(int32_t type) {
    return type == KV_TZ_TYPE_NONE || type == KV_TZ_TYPE_STANDARD || type == KV_TZ_TYPE_DAYLIGHT ||
           type == KV_TZ_TYPE_AMBIGUOUS;
}

// Offset (minutes added to local time) and type of a local time, with the
// caller's type settling an ambiguous time.
int32_t OffsetOfLocal(const KV_TZZone& zone, uint32_t localTime, int32_t givenType, int32_t* type,
                      int32_t* offset) {
    if (!KnownType(givenType)) return KV_TZ_ERR_TYPE_CONTRADICTS;
    LocalInfo info;
    int32_t rc = kv_tz::LocalTypeOf(zone, localTime, &info);
    if (rc != 0) return rc;
    int32_t found = info.type;
    if (givenType != KV_TZ_TYPE_NONE) {
        if (found == KV_TZ_TYPE_AMBIGUOUS) {
            found = givenType;
        } else if (found != givenType) {
            return KV_TZ_ERR_TYPE_CONTRADICTS;
        }
    }
    if (found == KV_TZ_TYPE_AMBIGUOUS) return KV_TZ_ERR_AMBIGUOUS;
    *type = found;
    *offset = found == KV_TZ_TYPE_DAYLIGHT ? info.daylightOffset : info.standardOffset;
    return 0;
}

void EmptyText(char* text, uint32_t size) {
    if (text != nullptr && size > 0) text[0] = '\0';
}

void CopyText(char* out, const char* text, uint32_t size) {
    if (out != nullptr) KV_MemStrnCopy(out, text, size);
}

}  // namespace

extern "C" {

int32_t KV_TZGetLocalType(TZRules rules, const char* zoneId, int32_t* type, uint32_t localTime) {
    if (type == nullptr) return KV_TZ_ERR_NULL_ARG;
    ZoneKey key;
    KV_TZZone zone;
    int32_t rc = FindZone(rules, zoneId, &key, &zone);
    LocalInfo info;
    if (rc == 0) rc = kv_tz::LocalTypeOf(zone, localTime, &info);
    if (rc == 0) *type = info.type;
    return rc;
}

int32_t KV_TZFromLocalTimeToUTC(TZRules rules, const char* zoneId, uint32_t* utc,
                                uint32_t localTime, int32_t type) {
    if (utc == nullptr) return KV_TZ_ERR_NULL_ARG;
    ZoneKey key;
    KV_TZZone zone;
    int32_t rc = FindZone(rules, zoneId, &key, &zone);
    int32_t found = 0;
    int32_t offset = 0;
    if (rc == 0) rc = OffsetOfLocal(zone, localTime, type, &found, &offset);
    if (rc != 0) return rc;
    return ToTime(static_cast<int64_t>(localTime) + offset, utc) ? 0 : KV_TZ_ERR_TIME_RANGE;
}

int32_t KV_TZFromUTCToLocalTime(TZRules rules, const char* zoneId, uint32_t* localTime,
                                int32_t* type, uint32_t utc, char* abbreviation,
                                uint32_t abbreviationSize) {
    EmptyText(abbreviation, abbreviationSize);
    if (localTime == nullptr) return KV_TZ_ERR_NULL_ARG;
    ZoneKey key;
    KV_TZZone zone;
    int32_t rc = FindZone(rules, zoneId, &key, &zone);
    if (rc != 0) return rc;

    const char* rest = nullptr;
    int64_t probe = static_cast<int64_t>(utc) - StandardOffsetOfId(key.id, &rest);
    uint32_t probeTime = 0;
    if (!ToTime(probe, &probeTime)) return KV_TZ_ERR_TIME_RANGE;
    LocalInfo info;
    rc = kv_tz::LocalTypeOf(zone, probeTime, &info);
    int32_t probeType = info.type;
    if (rc == KV_TZ_ERR_NONEXISTENT) {
        probe += kSkippedProbeStep;
        if (!ToTime(probe, &probeTime)) return KV_TZ_ERR_TIME_RANGE;
        rc = kv_tz::LocalTypeOf(zone, probeTime, &info);
        probeType = info.type;
    } else if (rc == 0 && probeType == KV_TZ_TYPE_AMBIGUOUS) {
        probe += kRepeatedProbeStep;
        if (!ToTime(probe, &probeTime)) return KV_TZ_ERR_TIME_RANGE;
        probeType = KV_TZ_TYPE_STANDARD;
    }
    if (rc != 0) return rc;

    int32_t found = 0;
    int32_t offset = 0;
    rc = OffsetOfLocal(zone, probeTime, probeType, &found, &offset);
    uint32_t local = 0;
    if (rc == 0 && !ToTime(static_cast<int64_t>(utc) - offset, &local)) rc = KV_TZ_ERR_TIME_RANGE;
    if (rc != 0) return rc;
    *localTime = local;
    if (type != nullptr) *type = found;
    CopyAbbreviation(key.id, found, abbreviation, abbreviationSize);
    return 0;
}

int32_t KV_TZEnum(TZRules rules, int32_t mode, char* id, uint32_t idSize, char* name,
                  uint32_t nameSize, char* country, uint32_t countrySize, int32_t* end) {
    if (rules == nullptr) return KV_TZ_ERR_NULL_ARG;
    if (mode != KV_TZ_ENUM_FIRST && mode != KV_TZ_ENUM_NEXT) return KV_TZ_ERR_ENUM_MODE;
    ZoneKey key;
    KV_TZZone zone;
    int32_t rc = mode == KV_TZ_ENUM_FIRST ? KV_ListGetFirst(rules->zones, key.id, &zone)
                                          : KV_ListGetNext(rules->zones, key.id, &zone);
    if (rc == KV_LIST_END) {
        EmptyText(id, idSize);
        EmptyText(name, nameSize);
        EmptyText(country, countrySize);
        if (end != nullptr) *end = 1;
        return 0;
    }
    if (rc != 0) return rc;
    key.id[KV_TZ_ID_SIZE] = '\0';
    CopyText(id, key.id, idSize);
    CopyText(name, zone.name, nameSize);
    CopyText(country, zone.country, countrySize);
    if (end != nullptr) *end = 0;
    return 0;
}

int32_t KV_TZFind(TZRules rules, const char* zoneId, char* name, uint32_t nameSize, char* country,
                  uint32_t countrySize) {
    EmptyText(name, nameSize);
    EmptyText(country, countrySize);
    ZoneKey key;
    KV_TZZone zone;
    int32_t rc = FindZone(rules, zoneId, &key, &zone);
    if (rc == KV_LIST_ERR_NOT_FOUND) return KV_TZ_ERR_ZONE_NOT_FOUND;
    if (rc != 0) return rc;
    CopyText(name, zone.name, nameSize);
    CopyText(country, zone.country, countrySize);
    return 0;
}

}  // extern "C"
