/*
 * query_local.cpp - local time to universal time through the profile file
 * (which zone a user is in) and the time-zone rule file (what the zone's
 * rules are), and the choice of those two files.
 *
 * The files are read on every call and nothing is cached, so an edited
 * file takes effect at once. Their paths come from vCal_SetConfigFiles,
 * else from the environment, else from the fixed defaults; the environment
 * is read at each call, so a test or a host can point the engine elsewhere
 * without rebuilding it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"
#include "vcal/query_internal.h"
#include "vcal/vcal_query.h"

namespace {

using vcal_query::Fail;

constexpr const char kUserZoneKey[] = "timezone";
constexpr const char kDefaultSection[] = "TIMEZONE";
constexpr const char kDefaultZoneKey[] = "default";
constexpr size_t kUserSectionSize = 8;  // 65535 and the 0 byte

// Paths chosen with vCal_SetConfigFiles (owned copies), null for none.
char* gProfilePath = nullptr;
char* gZonePath = nullptr;

const char* ChosenPath(const char* chosen, const char* variable, const char* fallback) {
    if (chosen != nullptr) return chosen;
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

const char* ProfilePath() {
    return ChosenPath(gProfilePath, VCAL_ENV_TARVEL_INI, VCAL_DEFAULT_TARVEL_INI);
}

const char* ZonePath() {
    return ChosenPath(gZonePath, VCAL_ENV_TIMEZONE_INI, VCAL_DEFAULT_TIMEZONE_INI);
}

// An owned copy of a non-empty path into *copy (null for null or empty).
bool CopyPath(const char* path, char** copy) {
    *copy = nullptr;
    if (path == nullptr || path[0] == '\0') return true;
    const size_t length = std::strlen(path);
    *copy = static_cast<char*>(kv_alloc::Malloc(length + 1));
    if (*copy == nullptr) return false;
    std::memcpy(*copy, path, length + 1);
    return true;
}

// The zone of the user's section, else the default zone of the profile.
int32_t ZoneFromProfile(const uint16_t* userNumber, char* zone) {
    const char* profile = ProfilePath();
    if (userNumber != nullptr) {
        char section[kUserSectionSize];
        std::snprintf(section, sizeof section, "%u", static_cast<unsigned>(*userNumber));
        if (KV_GetProfileStr(profile, section, kUserZoneKey, zone, VCAL_QUERY_ZONE_NAME_SIZE, "") ==
            0) {
            return 0;
        }
    }
    const int32_t rc = KV_GetProfileStr(profile, kDefaultSection, kDefaultZoneKey, zone,
                                        VCAL_QUERY_ZONE_NAME_SIZE, "");
    return rc == 0 ? 0 : Fail(rc, "vCal_LocalToUTC: KV_GetProfileStr (default)");
}

int32_t Convert(TZRules rules, const char* zone, uint32_t localTime, uint32_t* utc) {
    int32_t type = 0;
    int32_t rc = KV_TZGetLocalType(rules, zone, &type, localTime);
    if (rc != 0) return Fail(rc, "vCal_LocalToUTC: KV_TZGetLocalType");
    // A time of the repeated hour is read as standard time.
    if (type == KV_TZ_TYPE_AMBIGUOUS) type = KV_TZ_TYPE_STANDARD;
    rc = KV_TZFromLocalTimeToUTC(rules, zone, utc, localTime, type);
    return rc == 0 ? 0 : Fail(rc, "vCal_LocalToUTC: KV_TZFromLocalTimeToUTC");
}

}  // namespace

extern "C" {

int32_t vCal_SetConfigFiles(const char* profilePath, const char* zonePath) {
    char* profile = nullptr;
    char* zones = nullptr;
    if (!CopyPath(profilePath, &profile) || !CopyPath(zonePath, &zones)) {
        kv_alloc::Free(profile);
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_SetConfigFiles (malloc)");
    }
    kv_alloc::Free(gProfilePath);
    kv_alloc::Free(gZonePath);
    gProfilePath = profile;
    gZonePath = zones;
    return 0;
}

int32_t vCal_LocalToUTC(uint32_t localTime, uint32_t* utc, const char* zoneName,
                        const uint16_t* userNumber) {
    if (utc == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_LocalToUTC (UTCTimePtr)");
    char zoneBuffer[VCAL_QUERY_ZONE_NAME_SIZE] = {};
    const char* zone = zoneName;
    if (zone == nullptr) {
        const int32_t rc = ZoneFromProfile(userNumber, zoneBuffer);
        if (rc != 0) return rc;
        zone = zoneBuffer;
    }
    if (zone[0] == '\0') return 0;

    TZRules rules = nullptr;
    int32_t rc = KV_TZRulesCreate(&rules, ZonePath(), zone);
    if (rc != 0) return Fail(rc, "vCal_LocalToUTC: KV_TZRulesCreate");
    uint32_t converted = 0;
    rc = Convert(rules, zone, localTime, &converted);
    KV_TZRulesDestroy(&rules);
    if (rc == 0) *utc = converted;
    return rc;
}

}  // extern "C"
