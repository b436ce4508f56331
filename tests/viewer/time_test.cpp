// Tests of the times the details show, read from the screen after real
// clicks on the rows: each time with the offset the user's zone has at
// that date (a zone with daylight saving and one without, items in both
// halves of the year), times written without a zone in the calendar's own
// TZ and DAYLIGHT, and all-day items as dates only.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "viewer/support/plugin_harness.h"
#include "viewer/viewer.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

std::string Event(const std::string& summary, const std::string& start, const std::string& end,
                  const std::string& more = "") {
    return "BEGIN:VEVENT\r\nDTSTART:" + start + "\r\nDTEND:" + end + "\r\nSUMMARY:" + summary +
           "\r\n" + more + "END:VEVENT\r\n";
}

// The start line of the details body of the row.
class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {
        browser_.Close();
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void ShowIn(const char* zone, const std::string& text) {
        setenv("TZ", zone, 1);
        tzset();
        browser_.Open(700, 500, true);
        browser_.Load(text);
    }
    // Clicks the row (a real click) and gives the details' first lines
    // from "Start:" on.
    std::string TimesOf(int row) {
        browser_.ClickRow(row);
        xtest::Pump(browser_.app);
        const std::string body = browser_.Body();
        const size_t at = body.find("Start: ");
        const size_t end = body.find("\n\n", at);
        return at == std::string::npos ? body : body.substr(at, end - at);
    }

    harness::Browser browser_;
};

TEST_F(TimeTest, EachTimeHasTheOffsetOfItsOwnDate) {
    const std::string text = kHead + Event("summer", "20260615T080000Z", "20260615T093000Z") +
                             Event("winter", "20261215T080000Z", "20261215T093000Z") + kTail;
    struct Case {
        const char* zone;
        int row;
        const char* times;
    };
    const Case cases[] = {
        {"Europe/Berlin", 0, "Start: 10:00:00 , 06/15/2026\nEnd:   11:30:00 , 06/15/2026"},
        {"Europe/Berlin", 1, "Start: 09:00:00 , 12/15/2026\nEnd:   10:30:00 , 12/15/2026"},
        {"Asia/Tokyo", 0, "Start: 17:00:00 , 06/15/2026\nEnd:   18:30:00 , 06/15/2026"},
        {"Asia/Tokyo", 1, "Start: 17:00:00 , 12/15/2026\nEnd:   18:30:00 , 12/15/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " row " + std::to_string(c.row));
        ShowIn(c.zone, text);
        EXPECT_EQ(TimesOf(c.row), c.times);
        browser_.Close();
    }
}

TEST_F(TimeTest, TimesWithoutAZoneAreReadInTheCalendarsZone) {
    struct Case {
        const char* id;
        const char* zone;
        std::string text;
        const char* times;
    };
    const Case cases[] = {
        // 10:00 at +02 is 08:00 UTC: 03:00 in New York's winter.
        {"calendar TZ, winter", "America/New_York",
         kHead + "TZ:+02\r\n" + Event("x", "20261210T100000", "20261210T110000") + kTail,
         "Start: 03:00:00 , 12/10/2026\nEnd:   04:00:00 , 12/10/2026"},
        {"calendar TZ, summer", "America/New_York",
         kHead + "TZ:+02\r\n" + Event("x", "20260610T100000", "20260610T110000") + kTail,
         "Start: 04:00:00 , 06/10/2026\nEnd:   05:00:00 , 06/10/2026"},
        // The daylight period of the calendar moves its offset to -04.
        {"calendar DAYLIGHT", "UTC0",
         kHead + "TZ:-05\r\nDAYLIGHT:TRUE;-04;19970406T020000;19971026T020000;EST;EDT\r\n" +
             Event("x", "19970701T090000", "19970701T100000") +
             Event("y", "19971201T090000", "19971201T100000") + kTail,
         "Start: 13:00:00 , 07/01/1997\nEnd:   14:00:00 , 07/01/1997"},
        // Without a TZ the time is the user's own: shown as written, in
        // summer and in winter alike.
        {"user's zone, summer", "Europe/Berlin",
         kHead + Event("x", "20260610T100000", "20260610T110000") + kTail,
         "Start: 10:00:00 , 06/10/2026\nEnd:   11:00:00 , 06/10/2026"},
        {"user's zone, winter", "Europe/Berlin",
         kHead + Event("x", "20261210T100000", "20261210T110000") + kTail,
         "Start: 10:00:00 , 12/10/2026\nEnd:   11:00:00 , 12/10/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ShowIn(c.zone, c.text);
        EXPECT_EQ(TimesOf(0), c.times);
        browser_.Close();
    }
    ShowIn("UTC0", cases[2].text);
    EXPECT_EQ(TimesOf(1), "Start: 14:00:00 , 12/01/1997\nEnd:   15:00:00 , 12/01/1997")
        << "outside the daylight period the TZ offset holds";
}

TEST_F(TimeTest, AllDayItemsShowTheirDatesOnly) {
    const std::string text =
        kHead + Event("marked", "20260301T000000", "20260302T000000", "X-VCAL-ALLDAY:TRUE\r\n") +
        Event("three days", "20260310T000000", "20260313T000000") +
        Event("ends at 23:59", "20260315T000000", "20260316T235959") +
        Event("midnight meeting", "20260320T000000Z", "20260320T010000Z") + kTail;
    // Far from UTC, so a date converted as a time would move a day.
    ShowIn("Pacific/Honolulu", text);
    EXPECT_EQ(TimesOf(0), "Start: 03/01/2026\nEnd:   03/01/2026");
    EXPECT_EQ(TimesOf(1), "Start: 03/10/2026\nEnd:   03/12/2026");
    EXPECT_EQ(TimesOf(2), "Start: 03/15/2026\nEnd:   03/16/2026");
    EXPECT_EQ(TimesOf(3), "Start: 14:00:00 , 03/19/2026\nEnd:   15:00:00 , 03/19/2026")
        << "a UTC midnight is a time like any other";
}

}  // namespace
