// Loading zones (all or one), the failures that leave no handle behind,
// and the enumeration and lookup of what was loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvlib/kv_date.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"

namespace {

std::string Data(const char* name) { return std::string(VCAL_TEST_DATA_DIR) + "/tz/" + name; }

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
        TZRules rules = reinterpret_cast<TZRules>(&rules);  // must be overwritten
        EXPECT_EQ(c.code, KV_TZRulesCreate(&rules, c.path.c_str(), c.zone));
        EXPECT_EQ(c.code == 0, rules != nullptr);
        EXPECT_EQ(0, KV_TZRulesDestroy(&rules));
        EXPECT_EQ(nullptr, rules);
    }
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
    for (int32_t mode = KV_TZ_ENUM_FIRST;; mode = KV_TZ_ENUM_NEXT) {
        char id[32] = "x";
        char name[32] = "x";
        char country[32] = "x";
        ASSERT_EQ(0, KV_TZEnum(rules, mode, id, sizeof id, name, sizeof name, country,
                               sizeof country, &end));
        if (end != 0) {
            EXPECT_STREQ("", id);
            EXPECT_STREQ("", name);
            EXPECT_STREQ("", country);
            break;
        }
        seen.push_back(std::string(id) + "|" + name + "|" + country);
        ASSERT_LT(seen.size(), 10u);
    }
    const std::vector<std::string> expected = {
        "EST5EDT|Eastern Time|USA", "NST3:30NDT|Newfoundland|", "AEST-10AEDT|Sydney|Australia",
        "TST5TDT|Two rules|", "UTC0|Universal time|", "KST9KDT|Same offsets|"};
    EXPECT_EQ(expected, seen);

    char shortId[4];
    EXPECT_EQ(0, KV_TZEnum(rules, KV_TZ_ENUM_FIRST, shortId, sizeof shortId, nullptr, 0, nullptr,
                           0, &end));
    EXPECT_STREQ("EST", shortId);
    EXPECT_EQ(0, end);
    EXPECT_EQ(KV_TZ_ERR_ENUM_MODE,
              KV_TZEnum(rules, 15, shortId, sizeof shortId, nullptr, 0, nullptr, 0, &end));
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG,
              KV_TZEnum(nullptr, KV_TZ_ENUM_FIRST, nullptr, 0, nullptr, 0, nullptr, 0, &end));
    KV_TZRulesDestroy(&rules);
}

TEST(TZLoad, FindGivesNameAndCountryOfLoadedZonesOnly) {
    TZRules rules = nullptr;
    ASSERT_EQ(0, KV_TZRulesCreate(&rules, Data("zones.ini").c_str(), "AEST-10AEDT"));
    char name[8] = "x";
    char country[80] = "x";
    EXPECT_EQ(0, KV_TZFind(rules, "AEST-10AEDT", name, sizeof name, country, sizeof country));
    EXPECT_STREQ("Sydney", name);
    EXPECT_STREQ("Australia", country);
    EXPECT_EQ(KV_TZ_ERR_ZONE_NOT_FOUND,
              KV_TZFind(rules, "EST5EDT", name, sizeof name, country, sizeof country));
    EXPECT_STREQ("", name);
    EXPECT_STREQ("", country);
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZFind(rules, nullptr, nullptr, 0, nullptr, 0));
    KV_TZRulesDestroy(&rules);
}

TEST(TZLoad, BareZoneListDestroyClearsTheHandle) {
    HList zones = nullptr;
    EXPECT_EQ(0, KV_TZRulesListDestroy(&zones));
    ASSERT_EQ(0, KV_ListCreate(&zones, KV_TZ_ID_SIZE, sizeof(KV_TZZone), KV_LIST_ORDINARY,
                               KV_MemStrnCmp, nullptr));
    KV_TZZone zone = {};
    ASSERT_EQ(0, KV_ListCreate(&zone.beginRules, sizeof(KV_TZRule), 0, KV_LIST_ORDINARY, nullptr,
                               nullptr));
    char id[KV_TZ_ID_SIZE] = "Z0";
    ASSERT_EQ(0, KV_ListAddLast(zones, id, &zone));
    EXPECT_EQ(0, KV_TZRulesListDestroy(&zones));  // leak check under the sanitizer
    EXPECT_EQ(nullptr, zones);
}

}  // namespace
