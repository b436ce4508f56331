// Tests of what the viewer says when a document is not plain good
// vCalendar data, in both readings the page can ask for: strict (no
// attribute: a failed parse shows no rows, only the first calendar) and
// lenient (lenient="true": the stream is repaired, every calendar's kept
// items are shown, and the notice line counts what could not be).
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "plugin/driver.h"
#include "plugin/driver_internal.h"
#include "plugin/plugin.h"
#include "viewer/drag.h"
#include "viewer/support/plugin_harness.h"
#include "viewer/viewer.h"

#include <Xm/Label.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

std::string Event(const std::string& summary, const std::string& day = "19970402") {
    return "BEGIN:VEVENT\r\nDTSTART:" + day + "T080000Z\r\nDTEND:" + day +
           "T090000Z\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// Two events with an empty line between them: line 8 is empty.
const std::string kBlankLine = kHead + Event("one") + "\r\n" + Event("two") + kTail;
// Its version is 2.0 and its event has a start but no end. Strict reading refuses it with a title
// of its own, while lenient reading gives one row, "ical".
const std::string kICalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
    "DTSTAMP:20260101T000000Z\r\nDTSTART:20260105T090000Z\r\nSUMMARY:ical\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";
// Two complete calendars back to back in one stream. Strict reading stops after the first; lenient
// reading lists both, in stream order.
const std::string kTwoCalendars =
    kHead + Event("first calendar") + kTail + kHead + Event("second calendar", "19970403") + kTail;
// The second event has no start: the parser cannot keep it.
const std::string kUnkeepable = kHead + Event("kept") +
                                "BEGIN:VEVENT\r\nDTEND:19970402T090000Z\r\nSUMMARY:lost\r\n"
                                "END:VEVENT\r\n" +
                                kTail;
// The document ends inside an alarm block of its second event:
// the block cannot be read, the event is kept. Line 11 begins the block.
const std::string kCutInsideABlock = kHead + Event("kept") +
                                     "BEGIN:VEVENT\r\nDTSTART:19970403T080000Z\r\n"
                                     "SUMMARY:alarmed\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\n";

// Each test shows a document through the browser harness and then checks the widgets as well as
// the plug-in's global state. Because that state is global, a test that shows several documents
// closes the browser before the next one.
class NoticeTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, so closing must also
    // work on a browser that was never opened.
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        // Pins the local time zone, so that results do not vary with the machine's setting; tzset
        // makes the C library take up the changed variable.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    // Also covers a test that leaves its loop early on a failed ASSERT, before its own Close.
    // After a loop that ran to its end this is a second Close in a row.
    void TearDown() override { browser_.Close(); }

    // The reading mode is chosen when the viewer opens, before any data arrives, so changing it
    // takes a Close and a new Show.
    void Show(const std::string& text, bool lenient) {
        browser_.Open(700, 500, lenient);
        browser_.Load(text);
    }
    // Reads back what the label widget really holds, as opposed to the string NoticeText returns.
    // Line breaks are not part of the result: without a parse table XmStringUnparse has nothing to
    // turn separators into, so two lines come back joined.
    std::string LabelText(Widget label) {
        XmString s = nullptr;
        // Motif hands out a copy of the label string, which the caller must free; the unparsed
        // text is a separate allocation, released with XtFree.
        XtVaGetValues(label, XmNlabelString, &s, nullptr);
        char* text = s ? static_cast<char*>(XmStringUnparse(
                             s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))
                       : nullptr;
        std::string out = text ? text : "";
        XtFree(text);
        XmStringFree(s);
        return out;
    }

    // Counts the lines in the compound string itself, since LabelText loses the breaks between
    // them.
    int LabelLines(Widget label) {
        XmString s = nullptr;
        XtVaGetValues(label, XmNlabelString, &s, nullptr);
        int lines = s ? XmStringLineCount(s) : 0;
        XmStringFree(s);
        return lines;
    }

    harness::Browser browser_;
};

TEST_F(NoticeTest, StrictReadingNamesTheCauseAndShowsNoRows) {
    struct Case {
        const char* id;
        std::string text;
        std::string title;
    };
    // Titles are compared as prefixes, so the last case accepts whatever line number and reason
    // follow "Error, line ".
    const Case cases[] = {
        {"empty line", kBlankLine,
         "Error, line 8: the line is empty, and vCalendar data holds no empty lines"},
        {"iCalendar", kICalendar, VCAL_TEXT_ICALENDAR},
        {"item without start", kUnkeepable, "Error, line "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Show(c.text, false);
        EXPECT_EQ(gVcalPlugin.lenient, 0);
        EXPECT_EQ(browser_.Rows(), 0);
        EXPECT_EQ(browser_.Title().rfind(c.title, 0), 0u) << browser_.Title();
        EXPECT_EQ(browser_.Title().find("unknown BEGIN"), std::string::npos);
        EXPECT_FALSE(browser_.ButtonSensitive()) << "an empty table has nothing to select";
        browser_.Close();
    }
}

TEST_F(NoticeTest, StrictReadingShowsOnlyTheFirstCalendar) {
    Show(kTwoCalendars, false);
    ASSERT_EQ(browser_.Rows(), 1);
    EXPECT_EQ(browser_.RowTitle(0), "first calendar");
    // The second calendar is passed over without a word: leaving it out is not counted as
    // something missing in strict reading.
    EXPECT_STREQ(NoticeText(), "");
    EXPECT_FALSE(XtIsManaged(browser_.Notice()));
}

TEST_F(NoticeTest, LenientReadingShowsWhatCanBeReadAndCountsTheRest) {
    struct Case {
        const char* id;
        std::string text;
        std::vector<std::string> rows;
        std::string notice;  // its beginning; "" for no notice
    };
    const Case cases[] = {
        {"empty line repaired", kBlankLine, {"one", "two"}, ""},
        {"every calendar", kTwoCalendars, {"first calendar", "second calendar"}, ""},
        {"iCalendar read as what it maps to", kICalendar, {"ical"}, ""},
        {"a start made up from the end", kUnkeepable, {"kept", "lost"}, ""},
        {"an unreadable block",
         kCutInsideABlock,
         {"kept", "alarmed"},
         "1 line could not be read. First reason: line 11: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Show(c.text, true);
        EXPECT_EQ(gVcalPlugin.lenient, 1);
        // Must stop the test on a mismatch, because the loop below asks for the title of each
        // expected row.
        ASSERT_EQ(browser_.Rows(), static_cast<int>(c.rows.size()));
        for (size_t row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ(browser_.RowTitle(static_cast<int>(row)), c.rows[row]);
        const std::string notice = NoticeText();
        if (c.notice.empty()) {
            EXPECT_EQ(notice, "");
            EXPECT_FALSE(XtIsManaged(browser_.Notice()));
        } else {
            EXPECT_EQ(notice.rfind(c.notice, 0), 0u) << notice;
            EXPECT_NE(notice.find("line "), std::string::npos) << "the reason names its line";
            EXPECT_TRUE(XtIsManaged(browser_.Notice()));
            // Shown one sentence per line: two lines, the blank after the
            // first full stop being the break.
            EXPECT_EQ(LabelLines(browser_.Notice()), 2);
            // Keeps the full stop and drops the blank after it, to match a label text read without
            // its line break: "...be read. First reason" becomes "...be read.First reason".
            const size_t stop = notice.find(". ");
            ASSERT_NE(stop, std::string::npos);
            EXPECT_EQ(LabelText(browser_.Notice()),
                      notice.substr(0, stop + 1) + notice.substr(stop + 2));
        }
        browser_.Close();
    }
}

TEST_F(NoticeTest, LenientDragWritesEachItemInItsOwnCalendarsBlock) {
    // Four rows result: a1 and a2 from the first calendar, b1 from the second, c1 from the third.
    // Only the second calendar has a TZ line, which marks its block in the dragged text.
    const std::string text = kHead + Event("a1") + Event("a2") + kTail + kHead + "TZ:+02\r\n" +
                             Event("b1", "19970403") + kTail + kHead + Event("c1") + kTail;
    Show(text, true);
    ASSERT_EQ(browser_.Rows(), 4);
    // Clears whatever the load left selected, so that the drag holds exactly the two rows chosen
    // next.
    XmLGridDeselectAllRows(browser_.ItemGrid(), True);
    XmLGridSelectRow(browser_.ItemGrid(), 1, True);  // a2
    XmLGridSelectRow(browser_.ItemGrid(), 2, True);  // b1
    xtest::Pump(browser_.app);
    unsigned long length = 0;
    ASSERT_EQ(GetTableVCalData(nullptr, &length), 0);
    // Copies the text by its reported length before ReleaseDragText gives the buffer up.
    const std::string dragged(DragText(), length);
    ReleaseDragText();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = dragged.find(what); at != std::string::npos;
             at = dragged.find(what, at + 1))
            ++n;
        return n;
    };
    // Three calendars were loaded, but the third has no selected row and so gets no block.
    EXPECT_EQ(count("BEGIN:VCALENDAR"), 2u) << dragged;
    EXPECT_EQ(count("BEGIN:VEVENT"), 2u) << dragged;
    // Searching from offset 1 steps over the block that opens the text at offset 0 and finds the
    // next one.
    const size_t second = dragged.find("BEGIN:VCALENDAR", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(dragged.find("SUMMARY:a2"), std::string::npos);
    EXPECT_LT(dragged.find("SUMMARY:a2"), second) << "a2 in the first calendar's block";
    EXPECT_GT(dragged.find("TZ:+02"), second) << "b1 with its own calendar's zone";
    EXPECT_GT(dragged.find("SUMMARY:b1"), second);
    EXPECT_EQ(dragged.find("SUMMARY:c1"), std::string::npos);
}

// The counts of the notice, from what the repair dropped and what the
// parser could not keep, and which reason comes first.
TEST(MissingItemsNotice, CountsAndTheFirstReason) {
    struct Case {
        const char* id;
        uint16_t seen;  // events the parser read
        size_t shown;
        uint64_t repairDropped;
        size_t linesDropped;
        const char* repairReason;
        std::string notice;
    };
    // Items missing are those the parser read but the table does not show, plus those the repair
    // dropped: 3 seen less 1 shown is 2, and 2 dropped make 4. Lines are reported in the case
    // where no item is missing, and the reason is added only when there is one.
    const Case cases[] = {
        {"nothing missing", 3, 3, 0, 0, "", ""},
        {"one item", 3, 2, 0, 0, "", "1 item could not be shown."},
        {"repair and parser add up", 3, 1, 2, 0, "line 9: why",
         "4 items could not be shown. First reason: line 9: why"},
        {"lines only", 2, 2, 0, 3, "line 4: block left out",
         "3 lines could not be read. First reason: line 4: block left out"},
    };
    // A reason that quotes a long value is cut, on a character boundary.
    {
        PTree tree{};
        RepairSummary repair;
        repair.linesDropped = 1;
        // The reason is over a megabyte long, yet the notice must stay under 400 bytes and end in
        // the three UTF-8 bytes of an ellipsis.
        repair.firstReason = "line 9: \"" + std::string(1 << 20, 'x') + "\xC3\xA9\"";
        const std::string notice = MissingItemsNotice(0, &tree, 0, repair);
        EXPECT_LT(notice.size(), 400u);
        EXPECT_EQ(notice.rfind("1 line could not be read. First reason: line 9: \"xxx", 0), 0u);
        EXPECT_EQ(notice.substr(notice.size() - 3), "\xE2\x80\xA6");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PTree tree{};
        tree.eventCount = c.seen;
        RepairSummary repair;
        repair.itemsDropped = c.repairDropped;
        repair.linesDropped = c.linesDropped;
        repair.firstReason = c.repairReason;
        EXPECT_EQ(MissingItemsNotice(0, &tree, c.shown, repair), c.notice);
    }
}

TEST_F(NoticeTest, AttributeValuesThatLeaveLenientOff) {
    struct Case {
        const char* name;
        const char* value;
        int lenient;
    };
    // The attribute's name matches in any case, and an empty value turns lenient reading on just
    // as "true" and "yes" do.
    const Case cases[] = {
        {"lenient", "true", 1},  {"LENIENT", "yes", 1}, {"lenient", "", 1},
        {"lenient", "false", 0}, {"lenient", "0", 0},   {"Lenient", "strict", 0},
        {"other", "true", 0},
    };
    harness::Browser page;
    page.Open(300, 300);
    // Ends the page's own instance, since the loop creates one per case and reads the shared
    // plug-in state while that one is alive. Clearing the live flag records that the page has no
    // instance left to destroy.
    NPP_Destroy(&page.instance, nullptr);
    page.live = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        static char mime[] = "text/x-vCalendar";
        char* argn[] = {const_cast<char*>(c.name)};
        char* argv[] = {const_cast<char*>(c.value)};
        NPP_t instance{};
        ASSERT_EQ(NPP_New(mime, &instance, NP_EMBED, 1, argn, argv, nullptr), NPERR_NO_ERROR);
        EXPECT_EQ(gVcalPlugin.lenient, c.lenient);
        NPP_Destroy(&instance, nullptr);
    }
}

}  // namespace
