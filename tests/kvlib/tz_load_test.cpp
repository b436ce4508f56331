// Loading zones (all or one), the failures that leave no handle behind,
// and the enumeration and lookup of what was loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvlib/kv_date.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"

namespace {

// Joins the data folder and a file name into a temporary string, so a c_str() taken from it lasts
// to the end of the full expression that uses it. The case table below stores the std::string
// itself for that reason.
std::string Data(const char* name) { return std::string(VCAL_TEST_DATA_DIR) + "/tz/" + name; }

// A null zone asks for every zone in the file. The code is the exact return value expected, with 0
// for success, so a load that fails for another reason fails the case too.
struct CreateCase {
    const char* id;
    std::string path;
    const char* zone;
    int32_t code;
};

TEST(TZLoad, CreateSucceedsOrLeavesNoHandle) {
    const CreateCase cases[] = {
        {"all-zones", Data("zones.ini"), nullptr, 0},
        {"one-zone", Data("zones.ini"), "EST5EDT", 0},
        {"zone-without-rules", Data("zones.ini"), "UTC0", 0},
        {"missing-zone", Data("zones.ini"), "PST8PDT", KV_TZ_ERR_ZONE_NOT_FOUND},
        {"missing-file", Data("no-such.ini"), nullptr, KV_PROFILE_ERR_OPEN},
        {"missing-file-one-zone", Data("no-such.ini"), "EST5EDT", KV_PROFILE_ERR_OPEN},
        // 31 April: a rule with an invalid date fails its zone.
        {"bad-rule-zone", Data("bad_rule.ini"), "BAD5", KV_DATE_ERR_DAY_PAST_MONTH},
        {"bad-rule-in-all", Data("bad_rule.ini"), nullptr, KV_DATE_ERR_DAY_PAST_MONTH},
        {"good-zone-beside-bad", Data("bad_rule.ini"), "GOOD0", 0},
        {"duplicate-section", Data("duplicate.ini"), nullptr, KV_PROFILE_ERR_DUP_SECTION},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Starting from the variable's own address gives a value that is neither null nor a real
        // handle. A failed load that forgot to write null would then show up in the handle check.
        TZRules rules = reinterpret_cast<TZRules>(&rules);  // must be overwritten
        EXPECT_EQ(c.code, KV_TZRulesCreate(&rules, c.path.c_str(), c.zone));
        // The handle is non-null exactly when the load succeeds: for "missing-zone" both sides are
        // false, for "one-zone" both are true.
        EXPECT_EQ(c.code == 0, rules != nullptr);
        // Runs after failed loads as well, so destroying through a variable that already holds
        // null has to return 0.
        EXPECT_EQ(0, KV_TZRulesDestroy(&rules));
        EXPECT_EQ(nullptr, rules);
    }
    // A null output pointer and a null path share one error code. The null zone in these calls is
    // not the error, since it means all zones.
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZRulesCreate(nullptr, Data("zones.ini").c_str(), nullptr));
    TZRules rules = nullptr;
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZRulesCreate(&rules, nullptr, nullptr));
    EXPECT_EQ(0, KV_TZRulesDestroy(&rules));
    EXPECT_EQ(0, KV_TZRulesDestroy(nullptr));
}

TEST(TZLoad, EnumerationFollowsTheFileOrder) {
    TZRules rules = nullptr;
    ASSERT_EQ(0, KV_TZRulesCreate(&rules, Data("zones.ini").c_str(), nullptr));
    std::vector<std::string> seen;
    int32_t end = 0;
    // The loop has no condition of its own: the end flag breaks it. The calls pass only a first or
    // next mode and no position.
    for (int32_t mode = KV_TZ_ENUM_FIRST;; mode = KV_TZ_ENUM_NEXT) {
        // The buffers start as "x", so the empty texts expected on the final call must have been
        // written by that call.
        char id[32] = "x";
        char name[32] = "x";
        char country[32] = "x";
        ASSERT_EQ(0, KV_TZEnum(rules, mode, id, sizeof id, name, sizeof name, country,
                               sizeof country, &end));
        // Running out of zones is not an error: the call still returns 0 and sets the flag. With
        // six zones this happens on the seventh call.
        if (end != 0) {
            EXPECT_STREQ("", id);
            EXPECT_STREQ("", name);
            EXPECT_STREQ("", country);
            break;
        }
        seen.push_back(std::string(id) + "|" + name + "|" + country);
        // Stops an enumeration that does not come to an end: six zones are expected and a tenth
        // one aborts the test.
        ASSERT_LT(seen.size(), 10u);
    }
    // Each entry is id, name and country. A bar at the end, as for Newfoundland, means an empty
    // country. The order is not alphabetical, so a sorted list would fail here.
    const std::vector<std::string> expected = {
        "EST5EDT|Eastern Time|USA", "NST3:30NDT|Newfoundland|", "AEST-10AEDT|Sydney|Australia",
        "TST5TDT|Two rules|",       "UTC0|Universal time|",     "KST9KDT|Same offsets|"};
    EXPECT_EQ(expected, seen);

    // Four bytes hold three characters and the terminator, so "EST5EDT" comes back as "EST" and
    // the call still succeeds. The null buffers of size 0 leave name and country out.
    char shortId[4];
    EXPECT_EQ(0, KV_TZEnum(rules, KV_TZ_ENUM_FIRST, shortId, sizeof shortId, nullptr, 0, nullptr, 0,
                           &end));
    EXPECT_STREQ("EST", shortId);
    EXPECT_EQ(0, end);
    EXPECT_EQ(KV_TZ_ERR_ENUM_MODE,
              KV_TZEnum(rules, 15, shortId, sizeof shortId, nullptr, 0, nullptr, 0, &end));
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG,
              KV_TZEnum(nullptr, KV_TZ_ENUM_FIRST, nullptr, 0, nullptr, 0, nullptr, 0, &end));
    KV_TZRulesDestroy(&rules);
}

TEST(TZLoad, SectionsThatCannotBeReadBackArePassedOver) {
    TZRules rules = nullptr;
    ASSERT_EQ(0, KV_TZRulesCreate(&rules, Data("odd_names.ini").c_str(), nullptr));
    char id[32];
    int32_t end = 0;
    ASSERT_EQ(0, KV_TZEnum(rules, KV_TZ_ENUM_FIRST, id, sizeof id, nullptr, 0, nullptr, 0, &end));
    EXPECT_STREQ("OK0", id);
    ASSERT_EQ(0, KV_TZEnum(rules, KV_TZ_ENUM_NEXT, id, sizeof id, nullptr, 0, nullptr, 0, &end));
    // One zone has been listed and the next call already reports the end, although the load of the
    // whole file succeeded.
    EXPECT_EQ(1, end);
    KV_TZRulesDestroy(&rules);

    // Asked for by its full name, the long zone loads under its first 20
    // characters.
    ASSERT_EQ(0, KV_TZRulesCreate(&rules, Data("odd_names.ini").c_str(),
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ5"));
    char name[16];
    // The lookup uses the shortened id, the letters A to T, and not the 37 characters the zone was
    // requested by.
    EXPECT_EQ(0, KV_TZFind(rules, "ABCDEFGHIJKLMNOPQRST", name, sizeof name, nullptr, 0));
    EXPECT_STREQ("Long", name);
    ASSERT_EQ(0, KV_TZEnum(rules, KV_TZ_ENUM_FIRST, id, sizeof id, nullptr, 0, nullptr, 0, &end));
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRST", id);
    KV_TZRulesDestroy(&rules);
}

TEST(TZLoad, FindGivesNameAndCountryOfLoadedZonesOnly) {
    TZRules rules = nullptr;
    // Loads a single zone from a file that also holds EST5EDT. The failing lookup below therefore
    // shows that a search covers what was loaded, not what the file contains.
    ASSERT_EQ(0, KV_TZRulesCreate(&rules, Data("zones.ini").c_str(), "AEST-10AEDT"));
    char name[8] = "x";
    char country[80] = "x";
    EXPECT_EQ(0, KV_TZFind(rules, "AEST-10AEDT", name, sizeof name, country, sizeof country));
    EXPECT_STREQ("Sydney", name);
    EXPECT_STREQ("Australia", country);
    EXPECT_EQ(KV_TZ_ERR_ZONE_NOT_FOUND,
              KV_TZFind(rules, "EST5EDT", name, sizeof name, country, sizeof country));
    // The buffers still held "Sydney" and "Australia" from the successful lookup, so a failed one
    // has to empty them.
    EXPECT_STREQ("", name);
    EXPECT_STREQ("", country);
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZFind(rules, nullptr, nullptr, 0, nullptr, 0));
    KV_TZRulesDestroy(&rules);
}

// Gives a local time as minutes counted from the first day id, which is 1: day id 2 at 1:30
// becomes 1 * 1440 + 90 = 1530. The month is 1 to 12 here and is lowered by one because KV_DateSet
// counts from 0.
uint32_t At(uint16_t year, uint16_t month, uint16_t day, uint32_t hour, uint32_t minute) {
    KV_Date date;
    EXPECT_EQ(0, KV_DateSet(&date, day, static_cast<uint16_t>(month - 1), year));
    DayId id = 0;
    EXPECT_EQ(0, KV_DateGetDayId(&date, &id));
    return (static_cast<uint32_t>(id) - 1) * 1440 + hour * 60 + minute;
}

// Written forms of a begin rule, each in a zone file of its own with the
// same end rule (standard offset -60): what loads, where its skipped hour
// lies and which offset daylight time gets.
TEST(TZLoad, RuleTextForms) {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char folder[] = "/tmp/vcal-tz-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/zone.ini";
    // Both probes lie half an hour before the 2:00 that the rules name in their first two fields.
    // The cases expect 1:30 not to exist and 0:30 to be standard time still.
    const uint32_t lastSunday = At(1998, 3, 29, 1, 30);
    const uint32_t the25th = At(1998, 3, 25, 1, 30);  // a Wednesday
    struct Case {
        const char* id;
        const char* rule;
        int32_t code;
        uint32_t skipped;  // a local time in the skipped hour
        int32_t daylight;  // offset of daylight time
    };
    // Days 25-31 with weekday 0 pick the Sunday of that week, 29 March in 1998. With the single
    // day 25, neither weekday 0-6 nor 9 keeps the rule from the Wednesday. The day with eleven
    // digits must not wrap round to a valid one. In "last-date-invalid" 31 January exists but 31
    // April does not, so checking the first month alone is not enough.
    const Case cases[] = {
        {"plain", "0 2 25-31 3 1991-2030 0 CEST -2", 0, lastSunday, -120},
        {"colon-minutes", "0 2 25-31 3 1991-2030 0 X -1:30", 0, lastSunday, -90},
        {"no-abbreviation", "0 2 25-31 3 1991-2030 0 -2", 0, lastSunday, -120},
        {"tabs", "0\t2\t25-31\t3\t1991-2030\t0\tX\t-2", 0, lastSunday, -120},
        {"quoted", "\"0 2 25-31 3 1991-2030 0 X -2\"", 0, lastSunday, -120},
        {"comment", "0 2 25-31 3 1991-2030 0 X -2 # summer", 0, lastSunday, -120},
        {"weekday-range-exact-day", "0 2 25 3 1991-2030 0-6 X -2", 0, the25th, -120},
        {"weekday-above-saturday", "0 2 25 3 1991-2030 9 X -2", 0, the25th, -120},
        {"month-zero", "0 2 25 0 1991-2030 0 X -2", KV_DATE_ERR_BAD_MONTH, 0, 0},
        {"fields-missing", "0 2", KV_DATE_ERR_BAD_MONTH, 0, 0},
        {"huge-day", "0 2 99999999999 3 1991-2030 0 X -2", KV_DATE_ERR_BAD_DAY, 0, 0},
        {"last-date-invalid", "0 2 31 1-4 1991-2030 0 X -2", KV_DATE_ERR_DAY_PAST_MONTH, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Mode "w" empties the file left by the previous case. It is closed before the load so
        // that the buffered text has reached it.
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        std::fprintf(file, "[Z-1Y]\nbegin1 = %s\nend1 = 0 3 25-31 10 1991-2030 0 Z -1\n", c.rule);
        std::fclose(file);
        TZRules rules = nullptr;
        ASSERT_EQ(c.code, KV_TZRulesCreate(&rules, path.c_str(), "Z-1Y"));
        // A failed load leaves a null handle, so there is nothing to destroy before the next case.
        if (c.code != 0) continue;
        int32_t type = 0;
        EXPECT_EQ(KV_TZ_ERR_NONEXISTENT, KV_TZGetLocalType(rules, "Z-1Y", &type, c.skipped));
        EXPECT_EQ(0, KV_TZGetLocalType(rules, "Z-1Y", &type, c.skipped - 60));
        EXPECT_EQ(KV_TZ_TYPE_STANDARD, type);
        // Noon on 1 July lies between the March and October changes. UTC is local time plus the
        // offset, so -120 turns 12:00 into 10:00; the sum is done in signed 64 bits because the
        // offset is negative.
        const uint32_t summer = At(1998, 7, 1, 12, 0);
        uint32_t utc = 0;
        EXPECT_EQ(0, KV_TZFromLocalTimeToUTC(rules, "Z-1Y", &utc, summer, 0));
        EXPECT_EQ(static_cast<int64_t>(summer) + c.daylight, static_cast<int64_t>(utc));
        KV_TZRulesDestroy(&rules);
    }
    // The file goes first, since rmdir removes empty folders only.
    std::remove(path.c_str());
    rmdir(folder);
}

TEST(TZLoad, BareZoneListDestroyClearsTheHandle) {
    HList zones = nullptr;
    EXPECT_EQ(0, KV_TZRulesListDestroy(&zones));
    ASSERT_EQ(0, KV_ListCreate(&zones, KV_TZ_ID_SIZE, sizeof(KV_TZZone), KV_LIST_ORDINARY,
                               KV_MemStrnCmp, nullptr));
    KV_TZZone zone = {};
    // The zone owns a list of its own, nested in the outer list's data. Destroying the outer list
    // has to release this one too, and to cope with the members that = {} left null.
    ASSERT_EQ(0, KV_ListCreate(&zone.beginRules, sizeof(KV_TZRule), 0, KV_LIST_ORDINARY, nullptr,
                               nullptr));
    // The array has the full key size the list was created with, and the bytes after "Z0" are
    // zero.
    char id[KV_TZ_ID_SIZE] = "Z0";
    ASSERT_EQ(0, KV_ListAddLast(zones, id, &zone));
    EXPECT_EQ(0, KV_TZRulesListDestroy(&zones));  // leak check under the sanitizer
    EXPECT_EQ(nullptr, zones);
}

}  // namespace
