/*
 * tz_load.cpp - loading zones from the time-zone file and reading their
 * transition rules.
 *
 * Each zone is read through the profile readers, one key at a time, so the
 * file syntax (comments, quoting) is exactly that of every other profile
 * file. The file is read once per load and each zone's section found once;
 * its keys are looked up within the section, so loading every zone of a
 * large file does not read the file again for every rule. Rules go into their lists with KV_ListAddTo, which prepends: the
 * lookup later walks from the head, so of several rules covering a year the
 * one with the highest key number wins. Loading is all or nothing: any
 * failure releases what was read and leaves the caller's handle null.
 */
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_mem.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"
#include "kvlib/profile_internal.h"
#include "kvlib/tz_internal.h"

static_assert(sizeof(KV_TZRule) == 56, "rule record is a 56-byte list id");
static_assert(offsetof(KV_TZRule, firstDate) == 0, "KV_TZRule layout");
static_assert(offsetof(KV_TZRule, lastDate) == 24, "KV_TZRule layout");
static_assert(offsetof(KV_TZRule, minuteOfDay) == 48, "KV_TZRule layout");
static_assert(offsetof(KV_TZRule, weekDay) == 50, "KV_TZRule layout");
static_assert(offsetof(KV_TZRule, offset) == 52, "KV_TZRule layout");
static_assert(offsetof(KV_TZZone, name) == 0, "KV_TZZone layout");
static_assert(offsetof(KV_TZZone, country) == KV_TZ_TEXT_SIZE, "KV_TZZone layout");
static_assert(offsetof(KV_TZZone, beginRules) == 2 * KV_TZ_TEXT_SIZE, "KV_TZZone layout");
static_assert(offsetof(KV_TZZone, endRules) == 2 * KV_TZ_TEXT_SIZE + sizeof(HList),
              "KV_TZZone layout");

namespace kv_tz {

void MakeZoneKey(const char* zoneId, ZoneKey* key) {
    std::memset(key->id, 0, sizeof key->id);
    for (size_t i = 0; i < KV_TZ_ID_SIZE && zoneId[i] != '\0'; ++i) key->id[i] = zoneId[i];
}

int32_t FindZone(TZRules rules, const char* zoneId, ZoneKey* key, KV_TZZone* zone) {
    if (rules == nullptr || zoneId == nullptr) return KV_TZ_ERR_NULL_ARG;
    MakeZoneKey(zoneId, key);
    return KV_ListAlwaysGet(rules->zones, key->id, zone);
}

}  // namespace kv_tz

namespace {

using kv_tz::MakeZoneKey;
using kv_tz::ZoneKey;

constexpr const char kBeginWord[] = "begin";
constexpr const char kEndWord[] = "end";
constexpr const char kNameKey[] = "name";
constexpr const char kCountryKey[] = "country";
// Rule keys count up from "1" through the character set ("9" is followed
// by ":"); the last printable character bounds a file that never stops.
constexpr char kFirstRuleChar = '1';
constexpr char kLastRuleChar = '~';
constexpr size_t kRuleKeySize = sizeof kBeginWord + 1;
constexpr uint32_t kNumberCap = UINT16_MAX;  // a longer digit run saturates
constexpr int32_t kMinutesPerHour = 60;
constexpr int kRuleFields = 6;
enum RuleField { kMinute, kHour, kDay, kMonth, kYear, kWeekDay };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Decimal digits at *p, saturating; none reads as 0.
uint32_t ReadNumber(const char** p) {
    uint32_t value = 0;
    for (; IsDigit(**p); ++*p) {
        value = value * 10 + static_cast<uint32_t>(**p - '0');
        if (value > kNumberCap) value = kNumberCap;
    }
    return value;
}

struct Field {
    uint32_t first = 0;
    uint32_t last = 0;
    bool range = false;
};

// One field: a number or "a-b"; the rest of a malformed field up to the
// next blank is passed over.
Field ReadField(const char** p) {
    while (IsBlank(**p)) ++*p;
    Field field;
    field.first = ReadNumber(p);
    field.last = field.first;
    if (**p == '-') {
        ++*p;
        field.range = true;
        field.last = ReadNumber(p);
    }
    while (**p != '\0' && !IsBlank(**p)) ++*p;
    return field;
}

// "[-]hours[:minutes]" in minutes, held within the 16-bit record field.
int16_t ReadOffset(const char** p) {
    bool negative = false;
    if (**p == '-') {
        negative = true;
        ++*p;
    }
    int32_t minutes = static_cast<int32_t>(ReadNumber(p)) * kMinutesPerHour;
    if (**p == ':') {
        ++*p;
        minutes += static_cast<int32_t>(ReadNumber(p));
    }
    if (minutes > INT16_MAX) minutes = INT16_MAX;
    return static_cast<int16_t>(negative ? -minutes : minutes);
}

uint16_t Narrow(uint32_t value) {
    return static_cast<uint16_t>(value > kNumberCap ? kNumberCap : value);
}

// Month numbers are 1-based in the file and 0-based in KV_Date; a month 0
// becomes an index KV_DateSet refuses.
uint16_t MonthIndex(uint32_t month) { return month == 0 ? UINT16_MAX : Narrow(month - 1); }

int32_t ParseRule(const char* text, KV_TZRule* rule) {
    Field fields[kRuleFields];
    const char* p = text;
    for (Field& field : fields) field = ReadField(&p);
    while (IsBlank(*p)) ++p;
    while (IsCapital(*p)) ++p;  // the abbreviation is read over
    while (IsBlank(*p)) ++p;

    std::memset(rule, 0, sizeof *rule);
    const uint16_t day = Narrow(fields[kDay].first);
    int32_t rc = KV_DateSet(&rule->firstDate, day, MonthIndex(fields[kMonth].first),
                            Narrow(fields[kYear].first));
    if (rc == 0) {
        rc = KV_DateSet(&rule->lastDate, day, MonthIndex(fields[kMonth].last),
                        Narrow(fields[kYear].last));
    }
    if (rc != 0) return rc;
    rule->minuteOfDay = Narrow(fields[kHour].first * kMinutesPerHour + fields[kMinute].first);
    const Field& weekDay = fields[kWeekDay];
    // Week days above Saturday name no day: the transition is on the exact
    // day, as with a range of two different days.
    const bool exactDay =
        (weekDay.range && weekDay.first != weekDay.last) || weekDay.first >= KV_DATE_DAYS_PER_WEEK;
    rule->weekDay = static_cast<uint16_t>(exactDay ? uint32_t{KV_TZ_NO_WEEKDAY} : weekDay.first);
    rule->offset = ReadOffset(&p);
    return 0;
}

int32_t CreateRuleList(HList* list) {
    return KV_ListCreate(list, sizeof(KV_TZRule), 0, KV_LIST_ORDINARY, nullptr, nullptr);
}

void DestroyZoneLists(KV_TZZone* zone) {
    if (zone->beginRules != nullptr) KV_ListDestroy(&zone->beginRules);
    if (zone->endRules != nullptr) KV_ListDestroy(&zone->endRules);
}

// The value of key in the zone's section cut to size bytes, as
// KV_GetProfileStr gives it ("" and its code when it cannot be read).
int32_t ReadValue(const kvprofile::Lines& section, const char* key, char* text, uint32_t size) {
    kvprofile::Buf value;
    const int32_t rc = kvprofile::LookupInSection(section, key, value);
    kvprofile::CopyCut(text, size, rc == 0 ? value.view() : std::string_view());
    return rc;
}

// Reads word1, word2, ... of the zone's section into rules, up to the
// first missing key.
int32_t ReadRules(const kvprofile::Lines& section, const char* word, HList rules) {
    char key[kRuleKeySize] = {};
    const size_t wordLength = std::strlen(word);
    std::memcpy(key, word, wordLength);
    for (char c = kFirstRuleChar; c <= kLastRuleChar; ++c) {
        key[wordLength] = c;
        char text[KV_TZ_RULE_TEXT_SIZE] = {};
        int32_t rc = ReadValue(section, key, text, sizeof text);
        if (rc == KV_PROFILE_ERR_NO_KEY) return 0;
        if (rc != 0) return rc;
        KV_TZRule rule;
        rc = ParseRule(text, &rule);
        if (rc == 0) rc = KV_ListAddTo(rules, &rule, nullptr);
        if (rc != 0) return rc;
    }
    return 0;
}

// A display text of the zone: empty when its key is missing.
int32_t ReadText(const kvprofile::Lines& section, const char* key, char* text) {
    int32_t rc = ReadValue(section, key, text, KV_TZ_TEXT_SIZE);
    return rc == KV_PROFILE_ERR_NO_KEY ? 0 : rc;
}

// Reads the section of zone id of the file into *zone; on failure nothing
// stays allocated.
int32_t LoadZone(const kvprofile::Buf& file, const char* id, KV_TZZone* zone) {
    std::memset(zone, 0, sizeof *zone);
    kvprofile::Lines section(file.view());
    if (!kvprofile::FindSection(section, id)) return KV_TZ_ERR_ZONE_NOT_FOUND;
    int32_t rc = ReadText(section, kNameKey, zone->name);
    if (rc == 0) rc = ReadText(section, kCountryKey, zone->country);
    if (rc == 0) rc = CreateRuleList(&zone->beginRules);
    if (rc == 0) rc = CreateRuleList(&zone->endRules);
    if (rc == 0) rc = ReadRules(section, kBeginWord, zone->beginRules);
    if (rc == 0) rc = ReadRules(section, kEndWord, zone->endRules);
    if (rc != 0) DestroyZoneLists(zone);
    return rc;
}

// Loads zone id and puts it first in zones.
int32_t AddZone(const kvprofile::Buf& file, const char* id, HList zones) {
    KV_TZZone zone;
    int32_t rc = LoadZone(file, id, &zone);
    if (rc != 0) return rc;
    ZoneKey key;
    MakeZoneKey(id, &key);
    rc = KV_ListAddTo(zones, key.id, &zone);
    if (rc != 0) DestroyZoneLists(&zone);
    return rc;
}

// Every section as a zone. The section list comes in reverse file order
// and each zone is prepended, so the zones end up in file order. A header
// whose listed name does not lead back to it (a blank after "[", or a name
// longer than the section list keeps) cannot be read and is passed over.
int32_t AddAllZones(const char* path, const kvprofile::Buf& file, HList zones) {
    HList sections = nullptr;
    int32_t rc = KV_GetProfileSections(path, &sections);
    if (rc != 0) return rc;
    char name[KV_PROFILE_SECTION_ID_SIZE + 1] = {};
    for (rc = KV_ListGetFirst(sections, name, nullptr); rc == 0;
         rc = KV_ListGetNext(sections, name, nullptr)) {
        if (name[0] == '\0') continue;
        rc = AddZone(file, name, zones);
        if (rc == KV_TZ_ERR_ZONE_NOT_FOUND) rc = 0;
        if (rc != 0) break;
    }
    KV_ListDestroy(&sections);
    return rc == KV_LIST_END ? 0 : rc;
}

}  // namespace

extern "C" {

int32_t KV_TZRulesCreate(TZRules* rules, const char* path, const char* zoneId) {
    if (rules == nullptr) return KV_TZ_ERR_NULL_ARG;
    *rules = nullptr;
    if (path == nullptr) return KV_TZ_ERR_NULL_ARG;
    TZRules handle = static_cast<TZRules>(kv_alloc::Calloc(1, sizeof(KV_TZRulesRecord)));
    if (handle == nullptr) return KV_TZ_ERR_NO_MEMORY;
    int32_t rc = KV_ListCreate(&handle->zones, KV_TZ_ID_SIZE, sizeof(KV_TZZone), KV_LIST_ORDINARY,
                               KV_MemStrnCmp, nullptr);
    kvprofile::Buf file;
    if (rc == 0) rc = kvprofile::LoadFile(path, file);
    if (rc == 0)
        rc = zoneId != nullptr ? AddZone(file, zoneId, handle->zones)
                               : AddAllZones(path, file, handle->zones);
    if (rc != 0) {
        KV_TZRulesDestroy(&handle);
        return rc;
    }
    *rules = handle;
    return 0;
}

int32_t KV_TZRulesListDestroy(HList* zones) {
    if (zones == nullptr || *zones == nullptr) return 0;
    char id[KV_TZ_ID_SIZE + 1];
    KV_TZZone zone;
    for (int32_t rc = KV_ListGetFirst(*zones, id, &zone); rc == 0;
         rc = KV_ListGetNext(*zones, id, &zone)) {
        DestroyZoneLists(&zone);
    }
    KV_ListDestroy(zones);
    return 0;
}

int32_t KV_TZRulesDestroy(TZRules* rules) {
    if (rules == nullptr || *rules == nullptr) return 0;
    KV_TZRulesListDestroy(&(*rules)->zones);
    kv_alloc::Free(*rules);
    *rules = nullptr;
    return 0;
}

}  // extern "C"
