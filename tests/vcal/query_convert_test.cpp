// The query interface's texts and conversions: the original token of a
// date property, occurrence lists, date and time texts, and local time to
// universal time through fixture profile and zone files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvlib/kv_date.h"
#include "kvlib/kv_profile.h"
#include "kvlib/kv_tz.h"
#include "vcal/vcal_parser.h"
#include "support/parse_text.h"
#include "vcal/vcal_query.h"
#include "support/records.h"

namespace {

using vcal_test::TreePtr;

// Wraps the given items in a version 1.0 calendar and hands back the parsed tree. The calls here
// use EXPECT because the function returns a value, so each test must check the tree for null
// before it follows a pointer.
TreePtr Parse(const std::string& items) {
    vcal_test::Parsed parsed =
        vcal_test::ParseText("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + items + "END:VCALENDAR\r\n");
    // VCAL_ERR_PARSE_ERRORS is accepted as well, because the parser can report errors and still
    // deliver a usable tree.
    EXPECT_TRUE(parsed.code == 0 || parsed.code == VCAL_ERR_PARSE_ERRORS)
        << parsed.code << parsed.errors;
    // The tree is a member of a local struct, so a plain return would not move it; the explicit
    // move passes ownership to the caller.
    return std::move(parsed.tree);
}

using vcal_test::Record;

TEST(QueryOriginalDate, CopiesTheTokenOfTheFirstDateProperty) {
    TreePtr tree = Parse("BEGIN:VEVENT\r\nDTSTART:19960401T120000Z\r\nDTEND: 19960401T130000Z\r\n"
                         "DCREATED:19960301\r\nEND:VEVENT\r\n"
                         "BEGIN:VTODO\r\nDUE:19960405T235959Z\r\nEND:VTODO\r\n");
    ASSERT_NE(nullptr, tree);
    // These are plain pointers into the tree, so tree has to stay alive for the whole test.
    const VEventNode* event = tree->firstCalendar->events;
    const VTodoNode* todo = tree->firstCalendar->todos;
    ASSERT_NE(nullptr, event);
    ASSERT_NE(nullptr, todo);
    struct Case {
        const char* id;
        // Untyped because the same call takes event and to-do nodes; the type field tells the
        // function which kind it has been given.
        const void* node;
        uint16_t type;
        uint16_t property;
        uint16_t size;
        int32_t code;
        // found separates three outcomes: 1 when the property is there, 0 when the item lacks it
        // but the call still succeeds, and -1, the value set before the call, when the call fails
        // and leaves it alone.
        int32_t found;
        const char* text;  // buffer afterwards ("-" untouched)
    };
    const Case cases[] = {
        {"dtstart", event, VCAL_ITEM_EVENT, VCAL_PROP_DTSTART, 17, 0, 1, "19960401T120000Z"},
        {"blank-after-colon", event, VCAL_ITEM_EVENT, VCAL_PROP_DTEND, 17, 0, 1,
         "19960401T130000Z"},
        {"date-only", event, VCAL_ITEM_EVENT, VCAL_PROP_DCREATED, 17, 0, 1, "19960301"},
        {"todo-due", todo, VCAL_ITEM_TODO, VCAL_PROP_DUE, 32, 0, 1, "19960405T235959Z"},
        {"absent", event, VCAL_ITEM_EVENT, VCAL_PROP_DUE, 17, 0, 0, "-"},
        // Sixteen bytes pass the size check; the token is cut to fit them.
        {"sixteen-bytes", event, VCAL_ITEM_EVENT, VCAL_PROP_DTSTART, 16, 0, 1, "19960401T120000"},
        {"too-small", event, VCAL_ITEM_EVENT, VCAL_PROP_DTSTART, 15, VCAL_ERR_BUFFER_TOO_SMALL, -1,
         "-"},
        {"summary", event, VCAL_ITEM_EVENT, VCAL_PROP_SUMMARY, 17, VCAL_ERR_NOT_A_DATE_PROPERTY, -1,
         "-"},
        {"bad-type", event, 4, VCAL_PROP_DTSTART, 17, VCAL_ERR_BAD_ITEM_TYPE, -1, "-"},
        {"null-node", nullptr, VCAL_ITEM_EVENT, VCAL_PROP_DTSTART, 17, VCAL_ERR_NULL_ARG, -1, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Eight bytes beyond the stated size stay filled with x to reveal a write past the end.
        // The first two bytes form the text "-", so a call that writes nothing still leaves a
        // string that can be compared. With size 16 the 16-character token loses its Z: 15
        // characters and the terminator fill the buffer.
        std::vector<char> buffer(c.size + 8, 'x');
        buffer[0] = '-';
        buffer[1] = '\0';
        int32_t found = -1;
        EXPECT_EQ(c.code, vCal_GetOriginalDateString(c.node, c.type, c.property, buffer.data(),
                                                     c.size, &found));
        EXPECT_EQ(c.found, found);
        EXPECT_STREQ(c.text, buffer.data());
        // Starts at the stated size, not at the end of the text, since the function may use every
        // byte it was offered.
        for (size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ('x', buffer[i]) << "written past";
    }
    EXPECT_EQ(VCAL_ERR_NULL_BUFFER,
              vCal_GetOriginalDateString(event, VCAL_ITEM_EVENT, VCAL_PROP_DTSTART, nullptr, 17,
                                         nullptr));
}

// Sorted (start, duration) pairs of an occurrence list.
std::vector<std::pair<uint32_t, uint32_t>> Occurrences(HList list) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // The loop ends on the first nonzero code, whether that means the end or an error. The test
    // below also passes a null list for an item that does not recur, and expects an empty result
    // from it.
    TimePlaceRecur occurrence;
    for (int32_t rc = KV_ListGetFirst(list, &occurrence, nullptr); rc == 0;
         rc = KV_ListGetNext(list, &occurrence, nullptr)) {
        out.emplace_back(occurrence.Start, occurrence.Duration);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An event's occurrences last from DTSTART to DTEND: 12:00 to 13:30 gives 90 minutes. The third
// event lasts 48 hours, and its occurrences are expected to be 60 minutes long instead.
TEST(QueryRecurList, OccurrencesCarryTheItemsDuration) {
    TreePtr tree = Parse(
        "BEGIN:VEVENT\r\nSUMMARY:daily\r\nDTSTART:19960401T120000Z\r\nDTEND:19960401T133000Z\r\n"
        "RRULE:D1 #3\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:once\r\nDTSTART:19960401T120000Z\r\nDTEND:19960401T130000Z\r\nEND:"
        "VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:long\r\nDTSTART:19960401T120000Z\r\nDTEND:19960403T120000Z\r\n"
        "RRULE:D1 #2\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nSUMMARY:todo\r\nDTSTART:19960401T120000Z\r\nDUE:19960401T130000Z\r\n"
        "RRULE:D1 #2\r\nEND:VTODO\r\n");
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = tree->firstCalendar;
    // 1 April 1996 is 1917 days after 1 January 1991, so noon is 1917 * 1440 + 720 = 2761200.
    const uint32_t noon = 2761200;  // 1 April 1996 12:00 UTC
    const uint32_t day = 1440;
    struct Case {
        const char* id;
        int32_t recurring;
        std::vector<std::pair<uint32_t, uint32_t>> occurrences;
    };
    const Case events[] = {
        {"daily", 1, {{noon, 90}, {noon + day, 90}, {noon + 2 * day, 90}}},
        {"once", 0, {}},
        {"longer-than-a-day", 1, {{noon, 60}, {noon + day, 60}}},
    };
    Record record;
    int32_t rc = vCal_GetFirstEvent(calendar, &record.r, nullptr, nullptr, nullptr);
    // Cases and walk advance together, so the table must keep the order of the events in the text.
    // Each pass checks the code of the step that filled the record, and the code left after the
    // last pass must be the end of the walk.
    for (const Case& c : events) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(0, rc);
        int32_t recurring = -1;
        // A non-null address that is not a list. For the event without a rule the call has to
        // overwrite it with null, which a null start value could not show.
        HList list = reinterpret_cast<HList>(&recurring);
        ASSERT_EQ(0, vCal_GetRecurDateList(&record.r, &recurring, &list));
        EXPECT_EQ(c.recurring, recurring);
        EXPECT_EQ(c.recurring == 1, list != nullptr);
        EXPECT_EQ(c.occurrences, Occurrences(list));
        if (list != nullptr) KV_ListDestroy(&list);
        // The record is filled again by the next step, so what it holds must be released first.
        record.Release();
        rc = vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(VCAL_END_OF_WALK, rc);

    // A to-do has no DTEND: its occurrences last 60 minutes.
    Record todo;
    ASSERT_EQ(0, vCal_GetFirstTodo(calendar, &todo.r, nullptr, nullptr, nullptr));
    HList list = nullptr;
    // The recurring output is optional: null is accepted here, while a null list pointer is
    // refused below.
    ASSERT_EQ(0, vCal_GetRecurDateList(&todo.r, nullptr, &list));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{noon, 60}, {noon + day, 60}};
    EXPECT_EQ(expected, Occurrences(list));
    KV_ListDestroy(&list);

    EXPECT_EQ(VCAL_ERR_NULL_RECORD, vCal_GetRecurDateList(nullptr, nullptr, &list));
    EXPECT_EQ(VCAL_ERR_NULL_LIST, vCal_GetRecurDateList(&todo.r, nullptr, nullptr));
}

// Two results are kept apart: valid tells whether the text has an acceptable form and range, code
// whether the conversion itself failed. 2/30/1996 passes the first check and fails the second, so
// it gives valid 1 with an error code. Two-digit years run from 91 as 1991 to 90 as 2090.
TEST(QueryDateText, MonthDayYearToMinutes) {
    struct Case {
        const char* id;
        const char* text;
        char separator;
        int32_t code;
        int32_t valid;
        uint32_t minutes;
    };
    const Case cases[] = {
        {"short-year", "4/1/96", '/', 0, 1, 2760480},
        {"long-year", "04/01/1996", '/', 0, 1, 2760480},
        {"dashes", "4-1-96", '-', 0, 1, 2760480},
        {"first-day", "1/1/91", '/', 0, 1, 0},
        {"three-digit-fields", "004/001/1996", '/', 0, 1, 2760480},
        {"last-year", "12/31/2099", '/', 0, 1, 0},  // minutes checked below
        {"2037", "1/1/2037", '/', 0, 1, 24194880},
        {"before-1991", "4/1/1990", '/', 0, 0, 0},
        {"90-is-2090", "4/1/90", '/', 0, 1, 52200000},
        {"2100", "1/1/2100", '/', 0, 0, 0},
        {"month-13", "13/1/1996", '/', 0, 0, 0},
        {"month-0", "0/1/1996", '/', 0, 0, 0},
        {"day-32", "1/32/1996", '/', 0, 0, 0},
        {"four-digit-month", "0004/1/1996", '/', 0, 0, 0},
        {"three-digit-year", "4/1/996", '/', 0, 0, 0},
        {"one-digit-year", "4/1/6", '/', 0, 0, 0},
        {"wrong-separator", "4.1.96", '/', 0, 0, 0},
        {"empty", "", '/', 0, 0, 0},
        {"day-past-month", "2/30/1996", '/', KV_DATE_ERR_DAY_PAST_MONTH, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Zero is a real answer, the minutes of 1 January 1991, so the untouched marker has to be
        // another value; 7 is not the start of a day.
        uint32_t minutes = 7;
        int32_t valid = -1;
        EXPECT_EQ(c.code, vCal_DateStrToTarvapiTime(c.text, &minutes, c.separator, &valid));
        EXPECT_EQ(c.valid, valid);
        // The last-year row holds 0 as a filler and is left out by its id; its minutes are
        // compared after the loop.
        if (c.code == 0 && c.valid == 1 && std::strcmp(c.id, "last-year") != 0) {
            EXPECT_EQ(c.minutes, minutes);
        } else if (c.valid == 0 || c.code != 0) {
            // Neither a refused text nor a failed conversion may write the output.
            EXPECT_EQ(7u, minutes);
        }
    }
    uint32_t minutes = 0;
    int32_t valid = 0;
    ASSERT_EQ(0, vCal_DateStrToTarvapiTime("12/31/2036", &minutes, '/', &valid));
    uint32_t firstOf2036 = 0;
    ASSERT_EQ(0, vCal_DateStrToTarvapiTime("1/1/2036", &firstOf2036, '/', &valid));
    EXPECT_EQ(firstOf2036 + 365u * 1440u, minutes);  // 2036 is a leap year
    ASSERT_EQ(0, vCal_DateStrToTarvapiTime("12/31/2099", &minutes, '/', &valid));
    EXPECT_EQ(57327840u, minutes);  // 39811 days after 1 January 1991
    EXPECT_EQ(VCAL_ERR_NULL_ARG, vCal_DateStrToTarvapiTime(nullptr, &minutes, '/', &valid));
    EXPECT_EQ(VCAL_ERR_NULL_ARG, vCal_DateStrToTarvapiTime("4/1/96", nullptr, '/', &valid));
    EXPECT_EQ(VCAL_ERR_NULL_ARG, vCal_DateStrToTarvapiTime("4/1/96", &minutes, '/', nullptr));
}

// Malformed text is reported through valid alone, and the code stays 0. Hours may have one to
// three digits but a single minute digit is refused: 9:05 gives 9 * 60 + 5 = 545, and 9:5 is
// invalid.
TEST(QueryTimeText, HoursAndMinutes) {
    struct Case {
        const char* id;
        const char* text;
        int32_t valid;
        uint32_t minutes;
    };
    const Case cases[] = {
        {"morning", "9:05", 1, 545},
        {"evening", "23:59", 1, 1439},
        {"midnight", "0:00", 1, 0},
        {"three-digit-minutes", "009:059", 1, 599},
        {"hour-24", "24:00", 0, 0},
        {"one-digit-minute", "9:5", 0, 0},
        {"minute-60", "9:60", 0, 0},
        {"no-hours", ":30", 0, 0},
        {"four-digit-hours", "0009:05", 0, 0},
        {"no-colon", "905", 0, 0},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        uint32_t minutes = 7;
        int32_t valid = -1;
        EXPECT_EQ(0, vCal_TimeStrToTarvapiTime(c.text, &minutes, &valid));
        EXPECT_EQ(c.valid, valid);
        EXPECT_EQ(c.valid == 1 ? c.minutes : 7u, minutes);
    }
    int32_t valid = -1;
    // Unlike the date conversion, which returns VCAL_ERR_NULL_ARG, a null text here counts as an
    // invalid time with code 0, even when the minutes pointer is null too.
    EXPECT_EQ(0, vCal_TimeStrToTarvapiTime(nullptr, nullptr, &valid));
    EXPECT_EQ(0, valid);
}

// Local time through the fixture profile and zone files.
class QueryLocalToUTC : public ::testing::Test {
protected:
    static std::string Data(const char* name) {
        return std::string(VCAL_TEST_DATA_DIR) + "/query/" + name;
    }
    // The variables are cleared so that the shell running the tests cannot influence which files
    // are read.
    void SetUp() override {
        unsetenv(VCAL_ENV_TARVEL_INI);
        unsetenv(VCAL_ENV_TIMEZONE_INI);
        ASSERT_EQ(0, vCal_SetConfigFiles(Data("tarvel.ini").c_str(), Data("timezone.ini").c_str()));
    }
    // The chosen files and the environment belong to the whole process, so both are reset to keep
    // later tests from inheriting them.
    void TearDown() override {
        vCal_SetConfigFiles(nullptr, nullptr);
        unsetenv(VCAL_ENV_TARVEL_INI);
        unsetenv(VCAL_ENV_TIMEZONE_INI);
    }
};

// Tarvapi minutes of a wall-clock reading.
uint32_t At(uint16_t year, uint16_t month, uint16_t day, uint32_t hour, uint32_t minute) {
    KV_Date date;
    EXPECT_EQ(0, KV_DateSet(&date, day, static_cast<uint16_t>(month - 1), year));
    DayId id = 0;
    EXPECT_EQ(0, KV_DateGetDayId(&date, &id));
    return (static_cast<uint32_t>(id) - 1) * 1440 + hour * 60 + minute;
}

// These are computed during static initialization, before any SetUp has run, so At must not depend
// on the configured files.
const uint32_t kJulyNoon1998 = At(1998, 7, 1, 12, 0);
// In United States Eastern time the clocks went back on this day, and forward on 5 April, which
// gives one reading that occurs twice and one that does not occur.
const uint32_t kOctober25th1998 = At(1998, 10, 25, 0, 0);
const uint32_t kApril5th1998 = At(1998, 4, 5, 0, 0);
// Stands for 00:01 on 1 January 1991, a result that no case produces.
constexpr uint32_t kUnwritten = 1;

TEST_F(QueryLocalToUTC, ZoneFromArgumentUserOrDefault) {
    const uint16_t sydneyUser = 42;
    const uint16_t unknownUser = 99;
    const uint16_t emptyUser = 7;
    const uint16_t marsUser = 8;
    struct Case {
        const char* id;
        uint32_t local;
        const char* zone;
        const uint16_t* user;
        int32_t code;
        uint32_t utc;
    };
    // EST5EDT is four hours behind in July, so 12:00 becomes 16:00 (+240); Sydney is ten hours
    // ahead, so it becomes 02:00 (-600). On 25 October 01:30 occurs twice and is read as standard
    // time (+300); on 5 April 02:30 is skipped and fails. An empty zone returns 0 without writing
    // a result, so callers cannot tell it from a conversion by the code.
    const Case cases[] = {
        {"named-zone", kJulyNoon1998, "EST5EDT", nullptr, 0, kJulyNoon1998 + 240},
        {"named-beats-user", kJulyNoon1998, "EST5EDT", &sydneyUser, 0, kJulyNoon1998 + 240},
        {"user-zone", kJulyNoon1998, nullptr, &sydneyUser, 0, kJulyNoon1998 - 600},
        {"unknown-user-default", kJulyNoon1998, nullptr, &unknownUser, 0, kJulyNoon1998 + 240},
        {"no-user-default", kJulyNoon1998, nullptr, nullptr, 0, kJulyNoon1998 + 240},
        {"empty-user-zone", kJulyNoon1998, nullptr, &emptyUser, 0, kUnwritten},
        {"empty-named-zone", kJulyNoon1998, "", nullptr, 0, kUnwritten},
        {"ambiguous-is-standard", kOctober25th1998 + 90, "EST5EDT", nullptr, 0,
         kOctober25th1998 + 90 + 300},
        {"nonexistent", kApril5th1998 + 150, "EST5EDT", nullptr, KV_TZ_ERR_NONEXISTENT, kUnwritten},
        {"zone-not-in-file", kJulyNoon1998, nullptr, &marsUser, KV_TZ_ERR_ZONE_NOT_FOUND,
         kUnwritten},
        {"no-rule-for-year", At(2007, 7, 1, 12, 0), "EST5EDT", nullptr, KV_TZ_ERR_NO_RULE,
         kUnwritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        uint32_t utc = kUnwritten;
        EXPECT_EQ(c.code, vCal_LocalToUTC(c.local, &utc, c.zone, c.user));
        EXPECT_EQ(c.utc, utc);
    }
    EXPECT_EQ(VCAL_ERR_NULL_ARG, vCal_LocalToUTC(kJulyNoon1998, nullptr, "EST5EDT", nullptr));
}

TEST_F(QueryLocalToUTC, MissingProfileOrDefaultIsAFailure) {
    uint32_t utc = kUnwritten;
    ASSERT_EQ(0, vCal_SetConfigFiles(Data("no_default.ini").c_str(), Data("timezone.ini").c_str()));
    EXPECT_EQ(KV_PROFILE_ERR_NO_SECTION, vCal_LocalToUTC(kJulyNoon1998, &utc, nullptr, nullptr));
    const uint16_t sydneyUser = 42;
    // The default section matters just when it is needed: the same file still serves a user who
    // has an entry of their own.
    EXPECT_EQ(0, vCal_LocalToUTC(kJulyNoon1998, &utc, nullptr, &sydneyUser));
    EXPECT_EQ(kJulyNoon1998 - 600, utc);

    utc = kUnwritten;
    ASSERT_EQ(0, vCal_SetConfigFiles(Data("missing.ini").c_str(), Data("missing.ini").c_str()));
    EXPECT_EQ(KV_PROFILE_ERR_OPEN, vCal_LocalToUTC(kJulyNoon1998, &utc, nullptr, &sydneyUser));
    // Naming the zone makes the profile unnecessary, but the zone file must still be opened, so
    // this fails as well.
    EXPECT_EQ(KV_PROFILE_ERR_OPEN, vCal_LocalToUTC(kJulyNoon1998, &utc, "EST5EDT", nullptr));
    EXPECT_EQ(kUnwritten, utc);
}

// Setter first, then the environment, then the fixed defaults.
TEST_F(QueryLocalToUTC, FilesChosenBySetterThenEnvironment) {
    uint32_t utc = kUnwritten;
    // Null for both drops the files chosen in SetUp; otherwise they would hide the environment.
    ASSERT_EQ(0, vCal_SetConfigFiles(nullptr, nullptr));
    setenv(VCAL_ENV_TARVEL_INI, Data("tarvel.ini").c_str(), 1);
    setenv(VCAL_ENV_TIMEZONE_INI, Data("timezone.ini").c_str(), 1);
    EXPECT_EQ(0, vCal_LocalToUTC(kJulyNoon1998, &utc, nullptr, nullptr));
    EXPECT_EQ(kJulyNoon1998 + 240, utc);

    // The profile now comes from the setter, although the variable still names a file with a
    // default. The empty second argument counts as no choice, so the zones keep coming from the
    // environment.
    ASSERT_EQ(0, vCal_SetConfigFiles(Data("no_default.ini").c_str(), ""));
    EXPECT_EQ(KV_PROFILE_ERR_NO_SECTION, vCal_LocalToUTC(kJulyNoon1998, &utc, nullptr, nullptr));
    EXPECT_EQ(0, vCal_LocalToUTC(kJulyNoon1998, &utc, "AEST-10AEDT",
                                 nullptr));  // zones from the environment
    EXPECT_EQ(kJulyNoon1998 - 600, utc);

    // Nothing chosen, empty variable: the fixed default, absent here.
    ASSERT_EQ(0, vCal_SetConfigFiles(nullptr, nullptr));
    setenv(VCAL_ENV_TIMEZONE_INI, "", 1);
    // The last step expects the default file to be absent, which depends on the machine, so the
    // test is skipped where the file can be opened. TearDown still runs after a skip.
    if (FILE* probe = std::fopen(VCAL_DEFAULT_TIMEZONE_INI, "r")) {
        std::fclose(probe);
        GTEST_SKIP() << "this machine has a default time-zone file";
    }
    EXPECT_EQ(KV_PROFILE_ERR_OPEN, vCal_LocalToUTC(kJulyNoon1998, &utc, "EST5EDT", nullptr));
}

}  // namespace
