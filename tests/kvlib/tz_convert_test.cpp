// Local-time types and conversions of the zones in tests/data/tz/zones.ini:
// both transitions of a northern and a southern zone, the rule that wins a
// year, a year without a rule, a zone without rules, and a round trip over
// every minute of the transition days.
#include <gtest/gtest.h>

#include <string>

#include "kvlib/kv_date.h"
#include "kvlib/kv_tz.h"

namespace {

const std::string kZones = std::string(VCAL_TEST_DATA_DIR) + "/tz/zones.ini";

// Tarvapi minutes of a wall-clock reading.
uint32_t At(uint16_t year, uint16_t month, uint16_t day, uint32_t hour, uint32_t minute) {
    // KV_DateSet takes day, month, year in that order, with months counted from 0, hence the month
    // - 1. The checks are EXPECT because the ASSERT macros can't be used in a function that
    // returns a value.
    KV_Date date;
    EXPECT_EQ(0, KV_DateSet(&date, day, static_cast<uint16_t>(month - 1), year));
    DayId id = 0;
    EXPECT_EQ(0, KV_DateGetDayId(&date, &id));
    // Day ids are taken as starting at 1, so midnight of day 1 is minute 0. A reading of 01:30 on
    // day 3 gives 2 * 1440 + 90 = 2970.
    return (static_cast<uint32_t>(id) - 1) * 1440 + hour * 60 + minute;
}

// The rules are loaded anew for each test and released after it, so no test depends on what
// another did with the handle.
class TZConvert : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, KV_TZRulesCreate(&rules_, kZones.c_str(), nullptr)); }
    void TearDown() override { KV_TZRulesDestroy(&rules_); }
    TZRules rules_ = nullptr;
};

struct TypeCase {
    const char* id;
    const char* zone;
    uint32_t local;
    int32_t code;
    int32_t type;
};

// Going forward skips an hour of the wall clock, and going back repeats one. On 5 April 1998 the
// readings 02:00 to 02:59 don't exist and give an error, while on 25 October 01:00 to 01:59 occur
// twice and succeed with the ambiguous type. The rows at the edges show that the first minute
// belongs to the gap or repeat and that the hour after it is already outside.
TEST_F(TZConvert, LocalTypeAroundTransitions) {
    // Two failures are kept apart: a zone that isn't in the loaded rules gives the list's
    // not-found code, while a known zone without a rule for that year gives the no-rule code. In
    // failing rows the type is a filler and isn't compared.
    const TypeCase cases[] = {
        {"spring-before-gap", "EST5EDT", At(1998, 4, 5, 1, 59), 0, KV_TZ_TYPE_STANDARD},
        {"spring-gap-start", "EST5EDT", At(1998, 4, 5, 2, 0), KV_TZ_ERR_NONEXISTENT, 0},
        {"spring-gap", "EST5EDT", At(1998, 4, 5, 2, 30), KV_TZ_ERR_NONEXISTENT, 0},
        {"spring-after-gap", "EST5EDT", At(1998, 4, 5, 3, 0), 0, KV_TZ_TYPE_DAYLIGHT},
        {"summer", "EST5EDT", At(1998, 7, 1, 12, 0), 0, KV_TZ_TYPE_DAYLIGHT},
        {"autumn-before", "EST5EDT", At(1998, 10, 25, 0, 59), 0, KV_TZ_TYPE_DAYLIGHT},
        {"autumn-repeat-start", "EST5EDT", At(1998, 10, 25, 1, 0), 0, KV_TZ_TYPE_AMBIGUOUS},
        {"autumn-repeat", "EST5EDT", At(1998, 10, 25, 1, 30), 0, KV_TZ_TYPE_AMBIGUOUS},
        {"autumn-after", "EST5EDT", At(1998, 10, 25, 2, 0), 0, KV_TZ_TYPE_STANDARD},
        {"winter", "EST5EDT", At(1998, 1, 15, 12, 0), 0, KV_TZ_TYPE_STANDARD},
        {"day-before-gap", "EST5EDT", At(1998, 4, 4, 2, 30), 0, KV_TZ_TYPE_STANDARD},
        {"no-rule-2007", "EST5EDT", At(2007, 7, 1, 12, 0), KV_TZ_ERR_NO_RULE, 0},
        {"not-loaded", "PST8PDT", At(1998, 7, 1, 12, 0), KV_LIST_ERR_NOT_FOUND, 0},
        {"no-rules-zone", "UTC0", At(1998, 7, 1, 12, 0), KV_TZ_ERR_NO_RULE, 0},
        // Southern zone: standard time from April, daylight time from October.
        {"south-summer", "AEST-10AEDT", At(1998, 1, 15, 12, 0), 0, KV_TZ_TYPE_DAYLIGHT},
        {"south-repeat", "AEST-10AEDT", At(1998, 4, 5, 2, 30), 0, KV_TZ_TYPE_AMBIGUOUS},
        {"south-after-repeat", "AEST-10AEDT", At(1998, 4, 5, 3, 0), 0, KV_TZ_TYPE_STANDARD},
        {"south-winter", "AEST-10AEDT", At(1998, 7, 1, 12, 0), 0, KV_TZ_TYPE_STANDARD},
        {"south-gap", "AEST-10AEDT", At(1998, 10, 4, 2, 30), KV_TZ_ERR_NONEXISTENT, 0},
        {"south-after-gap", "AEST-10AEDT", At(1998, 10, 4, 3, 0), 0, KV_TZ_TYPE_DAYLIGHT},
        // begin2 (15 March, any week day) beats begin1 in 1995-1999 only.
        {"later-key-wins", "TST5TDT", At(1998, 3, 15, 1, 30), KV_TZ_ERR_NONEXISTENT, 0},
        {"later-key-daylight", "TST5TDT", At(1998, 3, 20, 12, 0), 0, KV_TZ_TYPE_DAYLIGHT},
        {"first-key-outside", "TST5TDT", At(2005, 3, 20, 12, 0), 0, KV_TZ_TYPE_STANDARD},
        {"first-key-gap", "TST5TDT", At(2005, 4, 3, 2, 30), KV_TZ_ERR_NONEXISTENT, 0},
        // Equal offsets (read as an inverted zone): the hours around the
        // transitions of 3 May and 6 September 1998 exist exactly once.
        {"same-offset-before-begin", "KST9KDT", At(1998, 5, 3, 1, 30), 0, KV_TZ_TYPE_DAYLIGHT},
        {"same-offset-after-begin", "KST9KDT", At(1998, 5, 3, 2, 30), 0, KV_TZ_TYPE_STANDARD},
        {"same-offset-before-end", "KST9KDT", At(1998, 9, 6, 1, 30), 0, KV_TZ_TYPE_STANDARD},
        {"same-offset-after-end", "KST9KDT", At(1998, 9, 6, 2, 30), 0, KV_TZ_TYPE_DAYLIGHT},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t type = -1;
        EXPECT_EQ(c.code, KV_TZGetLocalType(rules_, c.zone, &type, c.local));
        if (c.code == 0) {
            EXPECT_EQ(c.type, type);
        }
    }
}

// A type of 0 leaves the choice to the rules. Any other value is the caller's claim, which picks
// one pass of a repeated hour and must agree with the rules elsewhere.
struct ToUtcCase {
    const char* id;
    uint32_t local;
    int32_t type;
    int32_t code;
    uint32_t utc;
};

TEST_F(TZConvert, LocalToUniversal) {
    // Universal time is local time plus 5 hours in winter and plus 4 in summer, so 12:00 becomes
    // 17:00 or 16:00. The repeated 01:30 becomes 06:30 as standard and 05:30 as daylight time, and
    // without a type it is refused. A type that contradicts the rules is an error, not an
    // override.
    const ToUtcCase cases[] = {
        {"summer-by-rules", At(1998, 7, 1, 12, 0), 0, 0, At(1998, 7, 1, 16, 0)},
        {"winter-by-rules", At(1998, 1, 1, 12, 0), 0, 0, At(1998, 1, 1, 17, 0)},
        {"repeat-as-standard", At(1998, 10, 25, 1, 30), KV_TZ_TYPE_STANDARD, 0,
         At(1998, 10, 25, 6, 30)},
        {"repeat-as-daylight", At(1998, 10, 25, 1, 30), KV_TZ_TYPE_DAYLIGHT, 0,
         At(1998, 10, 25, 5, 30)},
        {"repeat-undecided", At(1998, 10, 25, 1, 30), 0, KV_TZ_ERR_AMBIGUOUS, 0},
        {"gap", At(1998, 4, 5, 2, 30), 0, KV_TZ_ERR_NONEXISTENT, 0},
        {"contradicts-summer", At(1998, 7, 1, 12, 0), KV_TZ_TYPE_STANDARD,
         KV_TZ_ERR_TYPE_CONTRADICTS, 0},
        {"contradicts-winter", At(1998, 1, 1, 12, 0), KV_TZ_TYPE_DAYLIGHT,
         KV_TZ_ERR_TYPE_CONTRADICTS, 0},
        {"unknown-type", At(1998, 1, 1, 12, 0), 7, KV_TZ_ERR_TYPE_CONTRADICTS, 0},
    };
    for (const ToUtcCase& c : cases) {
        SCOPED_TRACE(c.id);
        uint32_t utc = 12345;
        EXPECT_EQ(c.code, KV_TZFromLocalTimeToUTC(rules_, "EST5EDT", &utc, c.local, c.type));
        // On failure the output must keep its start value 12345, so a caller never sees a
        // half-converted time.
        EXPECT_EQ(c.code == 0 ? c.utc : 12345u, utc);
    }
}

struct ToLocalCase {
    const char* id;
    const char* zone;
    uint32_t utc;
    int32_t code;
    uint32_t local;
    int32_t type;
    const char* abbreviation;
};

// This direction has no gap and no ambiguity, since each universal minute has one local reading.
// At 06:59 the clock shows 01:59, and one minute later it shows 03:00. In autumn 05:30 and 06:30
// both give 01:30, and just the type and the abbreviation tell them apart.
TEST_F(TZConvert, UniversalToLocalWithAbbreviation) {
    // The sign in the zone name counts hours west of Greenwich, so "-10" puts the zone ahead:
    // 12:00 becomes 22:00. Minute 0 fails for EST5EDT because five hours earlier would lie before
    // the time base, which the unsigned count can't express.
    const ToLocalCase cases[] = {
        {"before-spring", "EST5EDT", At(1998, 4, 5, 6, 59), 0, At(1998, 4, 5, 1, 59),
         KV_TZ_TYPE_STANDARD, "EST"},
        {"spring-jump", "EST5EDT", At(1998, 4, 5, 7, 0), 0, At(1998, 4, 5, 3, 0),
         KV_TZ_TYPE_DAYLIGHT, "EDT"},
        {"after-spring", "EST5EDT", At(1998, 4, 5, 7, 30), 0, At(1998, 4, 5, 3, 30),
         KV_TZ_TYPE_DAYLIGHT, "EDT"},
        {"first-pass", "EST5EDT", At(1998, 10, 25, 5, 30), 0, At(1998, 10, 25, 1, 30),
         KV_TZ_TYPE_DAYLIGHT, "EDT"},
        {"second-pass", "EST5EDT", At(1998, 10, 25, 6, 30), 0, At(1998, 10, 25, 1, 30),
         KV_TZ_TYPE_STANDARD, "EST"},
        {"half-hour-zone", "NST3:30NDT", At(1998, 1, 1, 12, 0), 0, At(1998, 1, 1, 8, 30),
         KV_TZ_TYPE_STANDARD, "NST"},
        {"half-hour-daylight", "NST3:30NDT", At(1998, 7, 1, 12, 0), 0, At(1998, 7, 1, 9, 30),
         KV_TZ_TYPE_DAYLIGHT, "NDT"},
        {"east-of-greenwich", "AEST-10AEDT", At(1998, 7, 1, 12, 0), 0, At(1998, 7, 1, 22, 0),
         KV_TZ_TYPE_STANDARD, "AEST"},
        {"no-rule-year", "EST5EDT", At(2007, 7, 1, 12, 0), KV_TZ_ERR_NO_RULE, 0, 0, ""},
        {"before-time-base", "EST5EDT", 0, KV_TZ_ERR_TIME_RANGE, 0, 0, ""},
    };
    for (const ToLocalCase& c : cases) {
        SCOPED_TRACE(c.id);
        uint32_t local = 12345;
        int32_t type = -1;
        // The "junk" start value shows that a failing call empties the abbreviation instead of
        // leaving old text in it.
        char abbreviation[8] = "junk";
        EXPECT_EQ(c.code, KV_TZFromUTCToLocalTime(rules_, c.zone, &local, &type, c.utc,
                                                  abbreviation, sizeof abbreviation));
        EXPECT_STREQ(c.abbreviation, abbreviation);
        // After a failure the local time and type columns are fillers, so the comparison stops
        // here.
        if (c.code != 0) continue;
        EXPECT_EQ(c.local, local);
        EXPECT_EQ(c.type, type);
    }
}

TEST_F(TZConvert, AbbreviationIsCutToItsBuffer) {
    uint32_t local = 0;
    char abbreviation[3] = "xx";
    // Three bytes hold two letters and the terminator. Cutting still returns 0, and the null type
    // pointer shows that this output is optional.
    ASSERT_EQ(0, KV_TZFromUTCToLocalTime(rules_, "AEST-10AEDT", &local, nullptr,
                                         At(1998, 1, 1, 0, 0), abbreviation, sizeof abbreviation));
    EXPECT_STREQ("AE", abbreviation);
}

// Every universal minute of a transition day maps to a local time that maps
// back to it with the type the first conversion reported.
TEST_F(TZConvert, RoundTripOverTransitionDays) {
    for (const char* zone : {"EST5EDT", "AEST-10AEDT", "KST9KDT"}) {
        for (uint32_t dayStart :
             {At(1998, 4, 4, 12, 0), At(1998, 5, 2, 12, 0), At(1998, 9, 5, 12, 0),
              At(1998, 10, 3, 12, 0), At(1998, 10, 24, 12, 0)}) {
            // Each start is noon of the day before a transition and the run covers 48 hours, so a
            // change is met whether the zone lies west or east of Greenwich. For the eastern zone,
            // 02:00 on 4 October is 16:00 universal time on 3 October.
            for (uint32_t utc = dayStart; utc < dayStart + 2 * 1440; ++utc) {
                uint32_t local = 0;
                int32_t type = 0;
                // A null buffer with size 0 means that no abbreviation is wanted; the conversion
                // must still succeed.
                ASSERT_EQ(0, KV_TZFromUTCToLocalTime(rules_, zone, &local, &type, utc, nullptr, 0))
                    << zone << " " << utc;
                uint32_t back = 0;
                // Passing the reported type back is what makes the repeated hour reversible. With
                // 0 instead, those minutes would fail as ambiguous.
                ASSERT_EQ(0, KV_TZFromLocalTimeToUTC(rules_, zone, &back, local, type))
                    << zone << " " << utc;
                ASSERT_EQ(utc, back) << zone;
            }
        }
    }
}

// One pointer at a time is null. The last call also passes minute 0, which gives the time-range
// code for EST5EDT with valid rules, so the null check has to come first.
TEST_F(TZConvert, NullArgumentsAreRefused) {
    uint32_t time = 0;
    int32_t type = 0;
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZGetLocalType(nullptr, "EST5EDT", &type, 0));
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZGetLocalType(rules_, nullptr, &type, 0));
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZGetLocalType(rules_, "EST5EDT", nullptr, 0));
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG, KV_TZFromLocalTimeToUTC(rules_, "EST5EDT", nullptr, 0, 0));
    EXPECT_EQ(KV_TZ_ERR_NULL_ARG,
              KV_TZFromUTCToLocalTime(nullptr, "EST5EDT", &time, &type, 0, nullptr, 0));
}

}  // namespace
