// Tests of the item details: the texts composed from a record for each
// kind of item, the local-time formatting and offset (with the time zone
// set by the test), the text cleaning, and the details pane as the viewer
// shows it for loaded items.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "kvlib/clock.h"
#include "viewer/support/plugin_harness.h"
#include "viewer/viewer.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

// The zone is state of the whole process and outlives the test that set it, so a test that formats
// local time has to set its own. The third argument lets setenv replace an earlier value, and
// tzset makes the C library read the new one at once.
void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// timegm reads the fields as UTC whatever zone is set, so expected instants don't move when a test
// changes the zone. Years count from 1900 and months from 0: April 1997 goes in as 97 and 3.
time_t Utc(int year, int month, int day, int hour, int minute) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

// The record's time unit is whole minutes since the start of 1991 in UTC. 08:00 on 2 April 1997
// lies 2283 days and 480 minutes after it, so 2283 * 1440 + 480 = 3288000. The difference is taken
// in time_t and cast only at the end; an instant before 1991 would wrap to a huge value.
uint32_t Minutes(int year, int month, int day, int hour, int minute) {
    return static_cast<uint32_t>((Utc(year, month, day, hour, minute) - VCAL_UNIX_SECONDS_AT_1991) /
                                 60);
}

// Takes over a malloc'ed text: copies it, then frees it, so the caller must not use the pointer
// afterwards. Null becomes a marker, which lets a test tell "no text" from an empty one.
std::string Owned(char* text) {
    std::string out = text ? text : "<null>";
    free(text);
    return out;
}

// A record as the conversion leaves it: flags set for the fields given.
struct Item {
    uint16_t type = VCAL_ITEM_EVENT;
    uint16_t category = VCAL_CATEGORY_OTHER;
    const char* summary = nullptr;
    const char* description = nullptr;
    const char* location = nullptr;
    // Zero means the time is absent, because Record derives the flags from it. An item at the very
    // first minute of 1991 therefore can't be expressed here.
    uint32_t start = 0, end = 0, due = 0;
    bool flagWithoutText = false;  // DESCRIPTION flag set, no text

    // The record borrows the item's string pointers and copies nothing, so the strings must live
    // as long as the record is used. The casts are needed because the record's fields are plain
    // char pointers.
    PropertyParam Record() const {
        PropertyParam r;
        // Zeroing comes before the initializer and the assignments; the other way round it would
        // wipe what they set.
        std::memset(&r, 0, sizeof r);
        vCal_InitializePropertyParam(&r);
        r.ItemType = type;
        r.Categories = category;
        r.Summary = const_cast<char*>(summary);
        r.Description = const_cast<char*>(description);
        r.Location = const_cast<char*>(location);
        r.DTStart = start;
        r.DTEnd = end;
        r.Due = due;
        PropertyFlags& f = r.PropertyFlags;
        f.hasSummary = summary != nullptr;
        f.hasDescription = description != nullptr || flagWithoutText;
        // The flag follows the pointer and not the length: an empty string still counts as a given
        // location, which the empty-location case relies on.
        f.hasLocation = location != nullptr;
        f.hasDtStart = start != 0;
        f.hasDtEnd = end != 0;
        f.hasDue = due != 0;
        return r;
    }
};

class DetailsTextTest : public ::testing::Test {
protected:
    // Gives each test a known zone before its body runs, including after a test that left another
    // one behind. With UTC the expected texts show the same hours as the arguments of Minutes.
    void SetUp() override { SetZone("UTC0"); }
};

TEST_F(DetailsTextTest, LayoutFollowsTheKindOfItem) {
    const uint32_t start = Minutes(1997, 4, 2, 8, 0), end = Minutes(1997, 4, 2, 9, 30),
                   due = Minutes(1997, 4, 4, 16, 0);
    // Makes a complete event in which just the category varies, so differences between the
    // expected texts come from the category alone: times with dates, dates alone, or a single Date
    // line.
    auto event = [&](uint16_t category) {
        Item i;
        i.category = category;
        i.summary = "Meeting";
        i.location = "Room 4";
        i.start = start;
        i.end = end;
        return i;
    };
    Item todo;
    todo.type = VCAL_ITEM_TODO;
    todo.summary = "Report";
    todo.due = due;
    todo.location = "ignored";
    // Copied before the end and start are added, so the first to-do keeps nothing but its due
    // time. In the copy the Due line shows the end, 09:30 on 2 April, and not the due time of
    // 16:00 on 4 April.
    Item todoWithEnd = todo;
    todoWithEnd.end = end;
    todoWithEnd.start = start;
    Item untitled;
    untitled.start = start;
    Item bothTexts = event(0);
    bothTexts.description = "The longer text";
    // The flag claims a description while the pointer is null; the composer has to check the
    // pointer too. The expected text equals that of an event without a description.
    Item missingText = event(0);
    missingText.flagWithoutText = true;
    Item locationOnly;
    locationOnly.location = "Hall 9";
    // Has a summary but no time, location or description. The summary goes to the title and
    // nothing is left for the body, which is then null and not an empty string.
    Item nothing;
    nothing.summary = "Bare";
    Item emptyLocation = event(0);
    emptyLocation.location = "";

    struct Case {
        const char* id;
        Item item;
        const char* title;
        const char* body;
    };
    const Case cases[] = {
        {"event", event(VCAL_CATEGORY_OTHER), "Meeting",
         "Start: 08:00:00 , 04/02/1997\nEnd:   09:30:00 , 04/02/1997\n\nLocation: Room 4\n"},
        {"category 2 counts as ordinary", event(2), "Meeting",
         "Start: 08:00:00 , 04/02/1997\nEnd:   09:30:00 , 04/02/1997\n\nLocation: Room 4\n"},
        {"holiday", event(VCAL_CATEGORY_HOLIDAY), "Meeting",
         "Start: 04/02/1997\nEnd:   04/02/1997\n\nLocation: Room 4\n"},
        {"travel", event(VCAL_CATEGORY_AWAY), "Meeting", "Date: 04/02/1997\nLocation: Room 4\n"},
        {"miscellaneous", event(VCAL_CATEGORY_MISCELLANEOUS), "Meeting",
         "Date: 04/02/1997\nLocation: Room 4\n"},
        {"to-do with due", todo, "Report", "Due:   16:00:00 , 04/04/1997\n\nLocation: ignored\n"},
        {"to-do end before due", todoWithEnd, "Report",
         "Start: 08:00:00 , 04/02/1997\nDue:   09:30:00 , 04/02/1997\n\nLocation: ignored\n"},
        {"untitled", untitled, "Untitled", "Start: 08:00:00 , 04/02/1997\n"},
        {"summary heads, description below", bothTexts, "Meeting",
         "The longer text\n\nStart: 08:00:00 , 04/02/1997\nEnd:   09:30:00 , 04/02/1997\n\n"
         "Location: Room 4\n"},
        {"flag without text", missingText, "Meeting",
         "Start: 08:00:00 , 04/02/1997\nEnd:   09:30:00 , 04/02/1997\n\nLocation: Room 4\n"},
        {"location only", locationOnly, "Untitled", "Location: Hall 9\n"},
        {"no line applies", nothing, "Bare", "<null>"},
        {"an empty location is no line", emptyLocation, "Meeting",
         "Start: 08:00:00 , 04/02/1997\nEnd:   09:30:00 , 04/02/1997\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PropertyParam record = c.item.Record();
        char* title = nullptr;
        char* body = nullptr;
        // The return value is the record passed in, and both texts are new allocations owned by
        // the caller, which Owned releases below.
        EXPECT_EQ(GetDetailsFromParam(&record, &title, &body), &record);
        EXPECT_EQ(Owned(title), c.title);
        EXPECT_EQ(Owned(body), c.body);
    }
    char* title = nullptr;
    char* body = nullptr;
    // Without a record the result is null and both outputs remain null, so there is nothing to
    // free.
    EXPECT_EQ(GetDetailsFromParam(nullptr, &title, &body), nullptr);
    EXPECT_EQ(title, nullptr);
    EXPECT_EQ(body, nullptr);
}

// Runs without a blank get a line break every VCAL_DETAILS_MAX_RUN bytes.
std::string Broken(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size(); at += VCAL_DETAILS_MAX_RUN) {
        // The break goes before each run except the first, so a text whose length is an exact
        // multiple of the run gets no break at its end, and an empty text stays empty.
        if (at) out += '\n';
        out += text.substr(at, VCAL_DETAILS_MAX_RUN);
    }
    return out;
}

TEST_F(DetailsTextTest, TextsUpToTheBoundAreKeptWhole) {
    // 20000 bytes is well under the bound of 65536, so nothing may be cut. Being a single run
    // without blanks, the text still gets its line breaks.
    std::string longText(20000, 'w');
    std::string words;
    while (words.size() < 20000) words += "seven words of a text a person reads. ";
    Item item;
    // With no summary the description becomes the title. The pointers are taken once both strings
    // are complete, since appending to a string later could move its buffer.
    item.description = longText.c_str();
    item.location = words.c_str();
    PropertyParam record = item.Record();
    char* title = nullptr;
    char* body = nullptr;
    GetDetailsFromParam(&record, &title, &body);
    EXPECT_EQ(Owned(title), Broken(longText));
    // The location consists of short words, so it comes back without inserted breaks, and its
    // trailing blank is kept before the line feed.
    EXPECT_EQ(Owned(body), "Location: " + words + "\n");
}

TEST_F(DetailsTextTest, LongerTextsShowTheBeginningAndHowMuchIsNotShown) {
    struct Case {
        const char* id;
        std::string text;
        std::string shown;
    };
    const std::string bound(VCAL_DETAILS_MAX_TEXT, 'a');
    // A two-byte character across the bound is kept or dropped whole.
    std::string across = std::string(VCAL_DETAILS_MAX_TEXT - 1, ' ') + "\xC3\xA9" + "tail";
    // The count covers bytes of the source text left out, not the inserted breaks. A megabyte is
    // 1048576 bytes, less the 65536 shown leaves 983040. In the last case the two-byte character
    // starts at the final byte within the bound, so it is dropped whole: its 2 bytes and the 4 of
    // "tail" make 6.
    const Case cases[] = {
        {"exactly the bound", bound, Broken(bound)},
        {"one byte more", bound + "b", Broken(bound) + "\n[1 more bytes not shown]"},
        {"a megabyte", std::string(1 << 20, 'c'),
         Broken(std::string(VCAL_DETAILS_MAX_TEXT, 'c')) + "\n[983040 more bytes not shown]"},
        {"character across the bound", across,
         std::string(VCAL_DETAILS_MAX_TEXT - 1, ' ') + "\n[6 more bytes not shown]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char* shown = BoundDetailsText(c.text.c_str());
        EXPECT_EQ(Owned(shown), c.shown);
    }
    // Null passes through as null, which is distinct from an empty text.
    EXPECT_EQ(BoundDetailsText(nullptr), nullptr);
}

TEST_F(DetailsTextTest, FormatsLocalTimeWithTheFlags) {
    const uint32_t at = Minutes(1997, 4, 2, 8, 5);
    struct Case {
        const char* id;
        const char* zone;
        int flags;
        const char* text;
    };
    // All cases format one instant, 08:05 UTC. EST5 takes five hours off, giving 03:05 on the same
    // date; IST-5:30 adds five and a half, giving 13:35. In these zone strings a positive number
    // lies west of Greenwich. Flags that ask for neither time nor date yield null.
    const Case cases[] = {
        {"time and date", "UTC0", VCAL_FORMAT_TIME_AND_DATE, "08:05:00 , 04/02/1997"},
        {"time", "UTC0", VCAL_FORMAT_TIME, "08:05:00"},
        {"date", "UTC0", VCAL_FORMAT_DATE, "04/02/1997"},
        {"five hours behind", "EST5", VCAL_FORMAT_TIME_AND_DATE, "03:05:00 , 04/02/1997"},
        {"behind, day before", "EST5", VCAL_FORMAT_DATE, "04/02/1997"},
        {"half an hour zone", "IST-5:30", VCAL_FORMAT_TIME, "13:35:00"},
        {"wall clock keeps the zone out", "EST5", VCAL_FORMAT_ALL_DAY, "04/02/1997"},
        {"wall clock alone has no part", "UTC0", VCAL_FORMAT_WALL_CLOCK, "<null>"},
        {"no flags", "UTC0", 0, "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetZone(c.zone);
        EXPECT_EQ(Owned(FormatDateTimeTogether(at, c.flags)), c.text);
    }
    // Minute 0 is midnight UTC on 1 January 1991. Five hours earlier falls below zero in the
    // record's unsigned unit, so the shift must be done in a signed or wider type to reach 19:00
    // of the day before.
    SetZone("EST5");
    EXPECT_EQ(Owned(FormatDateTimeTogether(0, VCAL_FORMAT_TIME_AND_DATE)), "19:00:00 , 12/31/1990")
        << "the first minute, shifted before 1991";
}

// Each time gets the offset its own date has in the user's zone, not the
// offset of today: summer and winter items of one file differ by the
// zone's daylight saving, and a zone without it shifts both alike.
TEST_F(DetailsTextTest, EachTimeUsesTheOffsetInForceAtItsDate) {
    struct Case {
        const char* id;
        const char* zone;
        uint32_t at;
        const char* text;
    };
    // These names are looked up in the system's time zone database, which holds the daylight
    // saving rules; strings such as EST5 carry their offset themselves. Berlin adds 2 hours in
    // June and 1 in December, New York takes off 4 in July and 5 in January.
    const Case cases[] = {
        {"Berlin in June", "Europe/Berlin", Minutes(2026, 6, 15, 8, 0), "10:00:00 , 06/15/2026"},
        {"Berlin in December", "Europe/Berlin", Minutes(2026, 12, 15, 8, 0),
         "09:00:00 , 12/15/2026"},
        {"Tokyo in June", "Asia/Tokyo", Minutes(2026, 6, 15, 8, 0), "17:00:00 , 06/15/2026"},
        {"Tokyo in December", "Asia/Tokyo", Minutes(2026, 12, 15, 8, 0), "17:00:00 , 12/15/2026"},
        {"New York in July", "America/New_York", Minutes(1997, 7, 1, 12, 0),
         "08:00:00 , 07/01/1997"},
        {"New York in January", "America/New_York", Minutes(1997, 1, 1, 12, 0),
         "07:00:00 , 01/01/1997"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetZone(c.zone);
        EXPECT_EQ(Owned(FormatDateTimeTogether(c.at, VCAL_FORMAT_TIME_AND_DATE)), c.text);
    }
}

// The locale's date pattern, with the full year whatever the locale writes.
TEST_F(DetailsTextTest, DatesFollowTheLocaleWithFourDigitYears) {
    struct Case {
        const char* locale;
        const char* date;
    };
    const Case cases[] = {
        {"C", "04/02/1997"},           {"C.UTF-8", "04/02/1997"},     {"en_US.UTF-8", "04/02/1997"},
        {"de_DE.UTF-8", "02.04.1997"}, {"en_GB.UTF-8", "02/04/1997"},
    };
    // setlocale returns storage that a later call may overwrite, so the name is copied before the
    // loop changes the locale.
    const std::string before = setlocale(LC_TIME, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // A failed call leaves the previous locale in force, so going on would compare the date
        // with the wrong pattern.
        if (!setlocale(LC_TIME, c.locale)) continue;  // not installed here
        EXPECT_EQ(Owned(FormatDateTimeTogether(Minutes(1997, 4, 2, 8, 5), VCAL_FORMAT_DATE)),
                  c.date);
    }
    // The locale belongs to the process, so it is put back for later tests. The checks above use
    // EXPECT, which lets a failing case still reach this line.
    setlocale(LC_TIME, before.c_str());
}

TEST_F(DetailsTextTest, UtcOffsetCrossesDayMonthAndYearEnds) {
    struct Case {
        const char* id;
        const char* zone;
        time_t when;
        int32_t offset;
    };
    // Comparing hours alone fails when the local date differs. At 02:00 UTC on 3 April EST5 reads
    // 21:00 on the 2nd: 19 hours ahead by the clock, less one day, gives -300. At a year end the
    // day of the year also jumps, so its plain difference is not one day.
    const Case cases[] = {
        {"behind, local day before", "EST5", Utc(1997, 4, 3, 2, 0), -300},
        {"ahead, local day after", "IST-5:30", Utc(1997, 4, 2, 20, 30), 330},
        {"behind across a month end", "EST5", Utc(1997, 5, 1, 2, 0), -300},
        {"behind across a year end", "EST5", Utc(1998, 1, 1, 2, 0), -300},
        {"ahead across a year end", "NZST-12", Utc(1997, 12, 31, 20, 0), 720},
        {"same day", "EST5", Utc(1997, 4, 3, 12, 0), -300},
        {"universal", "UTC0", Utc(1997, 4, 3, 12, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetZone(c.zone);
        EXPECT_EQ(UtcOffsetInMinutesAt(c.when), c.offset);
    }
    // This call takes no instant and uses the current one. A zone without daylight saving gives
    // 330 on whatever day the test runs.
    SetZone("IST-5:30");
    EXPECT_EQ(CalcSystemTimeToUTCOffsetInMinutes(), 330);
}

// The offset the load converts with is the one at the clock's instant:
// summer and winter time of one zone, on either side of its changes.
TEST_F(DetailsTextTest, SystemOffsetIsTheOneAtTheClocksInstant) {
    struct Case {
        const char* id;
        time_t now;
        int32_t offset;
    };
    // The changes fall at 02:00 local time. On 6 April that is 02:00 less the -5 hour offset,
    // 07:00 UTC, so 06:59 is still winter; on 26 October it is 02:00 at -4, 06:00 UTC.
    const Case cases[] = {
        {"winter", Utc(1997, 1, 15, 12, 0), -300},
        {"summer", Utc(1997, 7, 4, 12, 0), -240},
        {"hour before the spring change", Utc(1997, 4, 6, 6, 59), -300},
        {"spring change", Utc(1997, 4, 6, 7, 0), -240},
        {"autumn change", Utc(1997, 10, 26, 6, 0), -300},
    };
    // Static storage lets the lambda below read the variable without capturing it, and keeps it
    // valid as long as the clock may call the lambda.
    static time_t gNow = 0;
    // The rule is spelled out so the test doesn't depend on the time zone database: summer time
    // runs from the first Sunday of April to the last Sunday of October.
    SetZone("EST5EDT,M4.1.0,M10.5.0");
    kv_clock::SetTimeSource([] { return gNow; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        gNow = c.now;
        EXPECT_EQ(CalcSystemTimeToUTCOffsetInMinutes(), c.offset);
    }
    // The clock's source is shared by the process; left in place, it would hold later tests at the
    // last instant set here.
    kv_clock::SetTimeSource(nullptr);
}

TEST_F(DetailsTextTest, LeadingWhiteSpaceIsRemovedInPlace) {
    struct Case {
        const char* id;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"blanks and tab", "  \tabc", "abc"},  {"none", "abc  ", "abc  "},
        {"all space", " \r\n\v\f\t", ""},      {"empty", "", ""},
        {"inner space kept", "\n a b", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string text = c.in;
        // The returned pointer is the one passed in, so the rest of the text is moved to the
        // front. A caller that owns the buffer can still free it through the result.
        EXPECT_EQ(stripLeadingWhiteSpace(&text[0]), &text[0]);
        // The comparison stops at the 0 byte; the string object keeps its old size, with stale
        // bytes after the shortened text.
        EXPECT_STREQ(text.c_str(), c.out);
    }
    EXPECT_EQ(stripLeadingWhiteSpace(nullptr), nullptr);
}

TEST_F(DetailsTextTest, QuotedPrintableDecodesInPlace) {
    struct Case {
        const char* id;
        const char* in;
        int drop;
        const char* out;
    };
    // An equals sign that starts no valid escape is dropped and what follows it stays. The drop
    // argument removes a decoded line feed but not a decoded carriage return. "=3D41" becomes
    // "=41" and is not decoded again, and "=00" becomes "^" because a real 0 byte would end the
    // text early.
    const Case cases[] = {
        {"escape", "Hi=21", 0, "Hi!"},
        {"blank", "Two=20words", 1, "Two words"},
        {"lower-case is no escape", "=ab", 0, "ab"},
        {"equals at the end", "end=", 0, "end"},
        {"one digit at the end", "x=4", 0, "x4"},
        {"soft line break", "one=\r\ntwo", 1, "onetwo"},
        {"equals and lone carriage return", "a=\rb", 0, "a\rb"},
        {"line feed dropped", "a=0Ab", 1, "ab"},
        {"line feed kept", "a=0Ab", 0, "a\nb"},
        {"carriage return stays", "a=0Db", 1, "a\rb"},
        {"decoded once only", "x=3D41", 0, "x=41"},
        {"NUL byte stands in", "a=00b", 0, "a^b"},
        {"high byte", "=E9t=E9", 0, "\xe9t\xe9"},
        {"plain", "no escapes", 1, "no escapes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // An exact-size heap copy: a read past the 0 byte would show.
        size_t size = std::strlen(c.in) + 1;
        std::unique_ptr<char[]> text(new char[size]);
        std::memcpy(text.get(), c.in, size);
        // Decoding in place works because the text never grows: an escape of three bytes leaves at
        // most one.
        EXPECT_EQ(StripQuotedPrintable(text.get(), c.drop), text.get());
        EXPECT_STREQ(text.get(), c.out);
    }
    EXPECT_EQ(StripQuotedPrintable(nullptr, 1), nullptr);
}

TEST_F(DetailsTextTest, HexPairsAreUpperCaseDigitsOnly) {
    struct Case {
        const char* pair;
        // Wider than a char, so "FF" is 255 and not a negative number.
        int16_t value;
    };
    // "41" is 4 * 16 + 1 = 65. The pairs "4" and "" end early, so their 0 byte has to count as an
    // invalid digit.
    const Case cases[] = {{"41", 0x41},
                          {"FF", 255},
                          {"0A", 10},
                          {"09", 9},
                          {"0a", VCAL_HEX_INVALID},
                          {"G0", VCAL_HEX_INVALID},
                          {"-1", VCAL_HEX_INVALID},
                          {"4", VCAL_HEX_INVALID},
                          {"", VCAL_HEX_INVALID}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        EXPECT_EQ(EvaluateHexDblChar(c.pair), c.value);
    }
    initHexLUT();  // building the table again changes nothing
    EXPECT_EQ(EvaluateHexDblChar("7E"), 0x7E);
}

// ---------------------------------------------------------------- on screen

class DetailsPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        // The skip returns from SetUp, so neither the rest of it nor the test body runs. TearDown
        // still does, and Close must therefore accept a browser that was never opened.
        if (!why.empty()) GTEST_SKIP() << why;
        // The zone has to be set before the load, which converts times with the offset then in
        // force. The expected texts of these tests are in EST5.
        SetZone("EST5");
        browser_.Open(700, 500);
        browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    }
    void TearDown() override { browser_.Close(); }

    // Clearing first leaves exactly one row selected. True makes the grid call its selection
    // callbacks as a user's click would, and the pump lets the pending events be handled before a
    // test reads the pane.
    void ShowOnly(int row) {
        XmLGridDeselectAllRows(browser_.ItemGrid(), True);
        XmLGridSelectRow(browser_.ItemGrid(), row, True);
        xtest::Pump(browser_.app);
    }

    harness::Browser browser_;
};

TEST_F(DetailsPaneTest, ShowsTheTextsOfTheOneSelectedItem) {
    struct Case {
        const char* id;
        int row;
        const char* title;
        const char* body;
    };
    // The rows count from 0 and depend on the order in which the grid lists the loaded items.
    // Unlike the hand-made records above, loaded items also bring a Categories line. A description
    // that serves as the title is not repeated in the body.
    const Case cases[] = {
        {"event", 0, "Project meeting",
         "Start: 03:00:00 , 04/02/1997\nEnd:   04:30:00 , 04/02/1997\n\nLocation: Room 4.12\n"
         "Categories: MEETING\n"},
        {"holiday", 1, "Good Friday",
         "Start: 04/18/1997\nEnd:   04/19/1997\n\nLocation: Everywhere\nCategories: HOLIDAY\n"},
        {"travel", 2, "Trade fair", "Date: 04/07/1997\nLocation: Hall 9\nCategories: TRAVEL\n"},
        {"description stands in for a summary", 3, "Only a description here",
         "Date: 04/10/1997\nCategories: MISCELLANEOUS\n"},
        {"to-do with due", 7, "Send the report",
         "Due:   11:00:00 , 04/04/1997\n\nCategories: TRAVEL\n"},
    };
    // The cases share one browser, so each also checks that the texts of the case before are
    // replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ShowOnly(c.row);
        EXPECT_EQ(browser_.Title(), c.title);
        EXPECT_EQ(browser_.Body(), c.body);
    }
}

// Details longer than the pane scroll: the body's scroll bar shows and
// spans more than the pane holds.
TEST_F(DetailsPaneTest, LongDetailsScroll) {
    std::string description;
    // Eighty short lines exceed the height of the pane in a window 500 pixels high.
    for (int line = 1; line <= 80; ++line) description += "Line " + std::to_string(line) + "\n";
    PropertyParam record;
    std::memset(&record, 0, sizeof record);
    vCal_InitializePropertyParam(&record);
    record.ItemType = VCAL_ITEM_EVENT;
    record.Summary = const_cast<char*>("Long");
    record.Description = const_cast<char*>(description.c_str());
    record.PropertyFlags.hasSummary = 1;
    record.PropertyFlags.hasDescription = 1;
    // Calls the pane directly, past the grid. The record points into local strings, which live
    // until the test ends.
    ShowDetailsFromParam(&record);
    xtest::Pump(browser_.app);
    Widget bar = nullptr;
    // The text widget's parent is the scrolled window, which owns the scroll bar. The null start
    // value makes a missing bar show up in the assertion, which ends the test before the bar is
    // used.
    XtVaGetValues(XtParent(browser_.BodyText()), XmNverticalScrollBar, &bar, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(XtIsManaged(bar));
    int maximum = 0, minimum = 0, slider = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNminimum, &minimum, XmNsliderSize, &slider, nullptr);
    // The slider's size stands for the visible part of the range; if all lines fitted, it would
    // fill the range from minimum to maximum.
    EXPECT_LT(slider, maximum - minimum) << "more lines than the pane shows";
    // Searching backwards from position 0 can match only at the start, so this tests the prefix:
    // the description comes first with its line feeds intact.
    EXPECT_EQ(browser_.Body().rfind("Line 1\nLine 2\n", 0), 0u);
}

TEST_F(DetailsPaneTest, ShowAndHideTouchOnlyWhatTheyAreGiven) {
    // Fills both texts first, so that the untouched body and the later clearing can be told from a
    // pane that was empty all along.
    ShowOnly(0);
    ShowDetails("Other title", nullptr);
    EXPECT_EQ(browser_.Title(), "Other title");
    EXPECT_EQ(browser_.Body().rfind("Start: ", 0), 0u) << "a null body leaves the body alone";
    HideDetails();
    EXPECT_EQ(browser_.Title(), "");
    EXPECT_EQ(browser_.Body(), "");
    // Hidden already: a second call must not clear a text set behind its back.
    XmTextSetString(browser_.TitleText(), const_cast<char*>("kept"));
    // Writing to the widget directly leaves the pane's own record of being hidden unchanged, so
    // this call must return without clearing.
    HideDetails();
    EXPECT_EQ(browser_.Title(), "kept");
}

}  // namespace
