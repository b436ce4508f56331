// profile_fuzz.cpp - profile files and time-zone rule files as the readers
// find them on disk: the input is written to a file of its own, then every
// section and entry is read with every reader (scalars into buffers of
// several sizes, lists, the item enumerator), the file is loaded as a set
// of time-zone rules and every zone converted both ways, the query's
// local-time conversion reads it as both of its configuration files, and
// the writers change it and the result is read back.
//
// Readers must stop at the buffer size they were given: each buffer has a
// guard byte behind it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"
#include "vcal/vcal_query.h"

namespace {

constexpr char kGuard = '\x5A';
// Every reader opens and reads the whole file, so the walk is bounded to
// keep a run fast; the fuzzer moves what matters to the first entries.
constexpr size_t kMostSections = 6;
constexpr size_t kMostEntries = 6;
constexpr size_t kMostZones = 8;
constexpr uint32_t kReadSizes[] = {1, 2, 16, KV_PROFILE_VALUE_MAX + 1,
                                   KV_PROFILE_LONG_VALUE_MAX + 2};
// Instants around the time base's ends and the transitions of common rules.
constexpr uint32_t kTimes[] = {0,       59,      2761200,  2761320,         2761380,
                               2989200, 2989260, 24194879, UINT32_MAX - 30, UINT32_MAX};

size_t gTurn = 0;  // which readers the next entry gets; set from each input
std::string gFolder;
std::string gPath;

void WriteFile(const uint8_t* data, size_t size) {
    FILE* f = fopen(gPath.c_str(), "wb");
    fuzz::Require(f != nullptr, "temporary profile file");
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

std::vector<std::string> Names(HList list, uint32_t idSize, size_t most) {
    std::vector<std::string> names;
    std::vector<char> id(idSize + 1, 0);
    for (int32_t code = KV_ListGetFirst(list, id.data(), nullptr); code == 0 && names.size() < most;
         code = KV_ListGetNext(list, id.data(), nullptr))
        names.emplace_back(id.data(), strnlen(id.data(), idSize));
    return names;
}

// Reads the entry with one string reader size, one number reader and one
// list reader, chosen by turn (every reader opens and reads the whole file,
// so each entry gets a few of them; the corpus as a whole gets all).
void ReadScalars(const char* section, const char* key, size_t turn) {
    uint32_t size = kReadSizes[turn % (sizeof kReadSizes / sizeof kReadSizes[0])];
    std::vector<char> dst(size + 1, kGuard);
    KV_GetProfileStr(gPath.c_str(), section, key, dst.data(), size, "default");
    fuzz::Require(dst[size] == kGuard, "KV_GetProfileStr wrote past its size");
    fuzz::Require(memchr(dst.data(), 0, size) != nullptr, "KV_GetProfileStr not terminated");

    uint16_t u16;
    int16_t s16;
    uint32_t u32 = 7;
    int32_t s32;
    const char* p = gPath.c_str();
    switch (turn % 7) {
    case 0: KV_GetProfileU16(p, section, key, &u16, 1); break;
    case 1: KV_GetProfileS16(p, section, key, &s16, 1); break;
    case 2: KV_GetProfileU32(p, section, key, &u32, 1); break;
    case 3: KV_GetProfileS32(p, section, key, &s32, 1); break;
    case 4: KV_GetProfileInt(p, section, key, &s32, 1); break;
    case 5: KV_GetProfileUInt(p, section, key, &u32, 1); break;
    default: KV_GetProfileBool(p, section, key, &s32, 1); break;
    }

    using ListReader = int32_t (*)(const char*, const char*, const char*, HList*, uint32_t);
    constexpr ListReader kLists[] = {KV_GetProfileStrList, KV_GetProfileU32List,
                                     KV_GetProfileU16List, KV_GetProfileS16List,
                                     KV_GetProfileS32List, KV_GetProfileBoolList};
    HList list = nullptr;
    uint32_t flags = turn % 2 ? KV_LIST_ORDINARY : KV_LIST_SORTED | KV_LIST_UNIQUE;
    kLists[turn % (sizeof kLists / sizeof kLists[0])](p, section, key, &list, flags);
    KV_ListDestroy(&list);
}

void EnumerateItems(const char* value) {
    char item[KV_PROFILE_ITEM_SIZE + 1];
    item[KV_PROFILE_ITEM_SIZE] = kGuard;
    const char* cursor = value;
    int32_t end = 0;
    for (int32_t mode = KV_PROFILE_ENUM_FIRST; cursor && *cursor; mode = KV_PROFILE_ENUM_NEXT) {
        const char* before = cursor;
        if (KV_EnumProfileStr(item, &cursor, mode, &end) != 0 || end) break;
        fuzz::Require(item[KV_PROFILE_ITEM_SIZE] == kGuard, "list item written past 151 bytes");
        fuzz::Require(cursor > before, "the item enumerator stood still");
    }
}

void ReadProfile() {
    HList sections = nullptr;
    KV_GetProfileSections(gPath.c_str(), &sections);
    std::vector<std::string> names = Names(sections, KV_PROFILE_SECTION_ID_SIZE, kMostSections);
    KV_ListDestroy(&sections);
    KV_GetProfileNumericSections(gPath.c_str(), &sections);
    KV_ListDestroy(&sections);

    for (const std::string& section : names) {
        int32_t found = -1;
        KV_IsAProfileSection(gPath.c_str(), section.c_str(), &found);
        HList entries = nullptr;
        if (KV_GetProfileSection(gPath.c_str(), section.c_str(), &entries) != 0) continue;
        char key[KV_PROFILE_KEY_ID_SIZE + 1] = {};
        std::vector<char> value(KV_PROFILE_ENTRY_DATA_SIZE + 1, 0);
        size_t n = 0;
        for (int32_t code = KV_ListGetFirst(entries, key, value.data());
             code == 0 && n < kMostEntries;
             code = KV_ListGetNext(entries, key, value.data()), ++n) {
            ReadScalars(section.c_str(), key, gTurn++);
            EnumerateItems(value.data());
        }
        KV_ListDestroy(&entries);
    }
}

void ConvertZones(TZRules rules) {
    char id[KV_TZ_ID_SIZE + 1];
    char name[KV_TZ_TEXT_SIZE];
    char country[KV_TZ_TEXT_SIZE];
    int32_t end = 0;
    size_t zones = 0;
    for (int32_t mode = KV_TZ_ENUM_FIRST; zones < kMostZones; mode = KV_TZ_ENUM_NEXT, ++zones) {
        if (KV_TZEnum(rules, mode, id, sizeof id, name, sizeof name, country, sizeof country,
                      &end) != 0 ||
            end)
            break;
        KV_TZFind(rules, id, name, sizeof name, country, sizeof country);
        for (uint32_t t : kTimes) {
            int32_t type = 0;
            uint32_t out = 0;
            char abbreviation[8];
            KV_TZGetLocalType(rules, id, &type, t);
            for (int32_t asked : {KV_TZ_TYPE_NONE, KV_TZ_TYPE_STANDARD, KV_TZ_TYPE_DAYLIGHT})
                KV_TZFromLocalTimeToUTC(rules, id, &out, t, asked);
            if (KV_TZFromUTCToLocalTime(rules, id, &out, &type, t, abbreviation,
                                        sizeof abbreviation) == 0)
                fuzz::Require(type == KV_TZ_TYPE_STANDARD || type == KV_TZ_TYPE_DAYLIGHT,
                              "local type of a universal time");
            fuzz::Require(memchr(abbreviation, 0, sizeof abbreviation) != nullptr,
                          "abbreviation not terminated");
        }
    }
}

void ReadZones(const std::vector<std::string>& sections) {
    TZRules rules = nullptr;
    if (KV_TZRulesCreate(&rules, gPath.c_str(), nullptr) == 0)
        ConvertZones(rules);
    else
        fuzz::Require(rules == nullptr, "a failed load left a rules handle");
    KV_TZRulesDestroy(&rules);
    if (!sections.empty() && KV_TZRulesCreate(&rules, gPath.c_str(), sections[0].c_str()) == 0)
        ConvertZones(rules);
    KV_TZRulesDestroy(&rules);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is such a file system: the writers sync the
    // file they replace, which on a disk would cost most of the time.
    char memory[] = "/dev/shm/vcal-profile-fuzz-XXXXXX";
    char disk[] = "/tmp/vcal-profile-fuzz-XXXXXX";
    const char* folder = mkdtemp(memory);
    if (!folder) folder = mkdtemp(disk);
    fuzz::Require(folder != nullptr, "temporary folder");
    gFolder = folder;
    gPath = gFolder + "/fuzz.ini";
    vCal_SetConfigFiles(gPath.c_str(), gPath.c_str());
    atexit([] {
        unlink(gPath.c_str());
        rmdir(gFolder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFile(data, size);
    gTurn = size;
    HList list = nullptr;
    KV_GetProfileSections(gPath.c_str(), &list);
    std::vector<std::string> sections = Names(list, KV_PROFILE_SECTION_ID_SIZE, kMostSections);
    KV_ListDestroy(&list);

    // One of three passes per input, chosen by its length: every reader
    // opens and reads the whole file, and a run that did all three would
    // be too slow to reach far.
    switch (size % 3) {
    case 0: ReadProfile(); break;
    case 1: {
        ReadZones(sections);
        uint32_t utc = 0;
        uint16_t user = static_cast<uint16_t>(size % 100);
        vCal_LocalToUTC(kTimes[2], &utc,
                        size % 2 ? nullptr : (sections.empty() ? "EST5EDT" : sections[0].c_str()),
                        &user);
        break;
    }
    default: {
        // The writers on this file; what they leave must read back.
        std::string value(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
        value = value.substr(0, value.find_first_of(std::string("\r\n\0", 3)));
        const char* section = sections.empty() ? "fuzz" : sections.back().c_str();
        KV_AddSection(gPath.c_str(), "fuzz section");
        if (KV_AddOrUpdateProfileStr(gPath.c_str(), section, "key", value.c_str()) == 0) {
            char back[KV_PROFILE_VALUE_MAX + 1];
            // Written as passed, so its quotes or braces may not read as a
            // value; but the entry must be found.
            int32_t code = KV_GetProfileStr(gPath.c_str(), section, "key", back, sizeof back, "");
            fuzz::Require(code != KV_PROFILE_ERR_NO_SECTION && code != KV_PROFILE_ERR_NO_KEY &&
                              code != KV_PROFILE_ERR_OPEN,
                          "an entry just written is not found");
        }
        break;
    }
    }
    return 0;
}
