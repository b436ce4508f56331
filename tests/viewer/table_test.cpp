// Tests of the item table in the viewer: one row per loaded item with its
// icon and title, the selection marks, the "Select All" button and the
// details following the selection, by the grid's functions and by real
// clicks, and the icon images themselves.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "plugin/plugin.h"
#include "viewer/support/viewer_fixture.h"
#include "viewer/drag.h"
#include "viewer/viewer.h"

#include <X11/keysym.h>
#include <Xm/DragDrop.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

class TableTest : public harness::ShownViewerTest {
protected:
    void Select(int row) {
        XmLGridSelectRow(browser_.ItemGrid(), row, True);
        xtest::Pump(browser_.app);
    }
    void Deselect(int row) {
        XmLGridDeselectRow(browser_.ItemGrid(), row, True);
        xtest::Pump(browser_.app);
    }
    // The selection marks of the rows, as "1 0 1".
    static std::string Marks() {
        std::string out;
        for (int row = 0; row < NumRows(); ++row)
            out += (row ? " " : "") + std::to_string(Selected(GetNthRowData(row)));
        return out;
    }
};

TEST_F(TableTest, EachItemGetsARowWithItsIconAndTitle) {
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    struct Case {
        int row;
        int slot;
        const char* title;
    };
    const Case cases[] = {
        {0, VCAL_ICON_APPOINTMENT, "Project meeting"},
        {1, VCAL_ICON_HOLIDAY, "Good Friday"},
        {2, VCAL_ICON_AWAY, "Trade fair"},
        {3, VCAL_ICON_MISC, "Only a description here"},
        {4, VCAL_ICON_APPOINTMENT, "Sixty characters: the row shows forty-eight and three dots!x"},
        {5, VCAL_ICON_AWAY, "Fifty characters exactly, so the row shows it all."},
        {6, VCAL_ICON_APPOINTMENT, ""},
        {7, VCAL_ICON_TODO_OPEN,
         "Send the report"},  // a to-do of category TRAVEL still gets a box: an open one
    };
    ASSERT_EQ(browser_.Rows(), 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The cell holds the whole title; the grid cuts what it cannot show.
        EXPECT_EQ(browser_.RowTitle(c.row), c.title);
        ASSERT_NE(IconPixmap(c.slot), None);
        EXPECT_EQ(browser_.RowPixmap(c.row), IconPixmap(c.slot));
        ASSERT_NE(GetNthRowData(c.row), nullptr);
        EXPECT_EQ(RowRecord(GetNthRowData(c.row))->ItemType,
                  c.row == 7 ? VCAL_ITEM_TODO : VCAL_ITEM_EVENT);
    }
    EXPECT_EQ(GetNthRowData(-1), nullptr);
    EXPECT_EQ(GetNthRowData(NumRows()), nullptr);
}

// A to-do shows whether it is done: a ticked box for a COMPLETED time or
// STATUS:COMPLETED, an empty box for anything else.
TEST_F(TableTest, ToDoIconsTellDoneFromOpen) {
    struct Case {
        const char* id;
        const char* lines;
        int slot;
    };
    const Case cases[] = {
        {"completed time", "COMPLETED:19970403T100000Z\r\n", VCAL_ICON_TODO},
        {"completed status", "STATUS:COMPLETED\r\n", VCAL_ICON_TODO},
        {"needs action", "STATUS:NEEDS ACTION\r\n", VCAL_ICON_TODO_OPEN},
        {"no status", "", VCAL_ICON_TODO_OPEN},
    };
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (const Case& c : cases)
        text += std::string("BEGIN:VTODO\r\nDTSTART:19970402T080000Z\r\nDUE:19970405T160000Z\r\n") +
                "SUMMARY:" + c.id + "\r\n" + c.lines + "END:VTODO\r\n";
    browser_.Load(text + "END:VCALENDAR\r\n");
    ASSERT_EQ(browser_.Rows(), 4);
    ASSERT_NE(IconPixmap(VCAL_ICON_TODO), IconPixmap(VCAL_ICON_TODO_OPEN));
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(cases[row].id);
        EXPECT_EQ(browser_.RowTitle(row), cases[row].id);
        EXPECT_EQ(browser_.RowPixmap(row), IconPixmap(cases[row].slot));
    }
}

TEST_F(TableTest, TitlesOfAnyLengthAreKeptWithoutOverrun) {
    std::string longSummary(5000, 'L');
    std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\n"
        "DTEND:19970402T090000Z\r\nSUMMARY:   " +
        longSummary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    browser_.Load(text);
    ASSERT_EQ(browser_.Rows(), 1);
    EXPECT_EQ(browser_.RowTitle(0), longSummary) << "leading blanks are stripped first";
    std::string heading = browser_.Title();
    heading.erase(std::remove(heading.begin(), heading.end(), '\n'), heading.end());
    EXPECT_EQ(heading, longSummary) << "the details keep the whole text (with line breaks)";
}

TEST_F(TableTest, FirstRowIsSelectedAtOnceAndTheButtonFollows) {
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    const std::string event =
        "BEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\nDTEND:19970402T090000Z\r\n"
        "SUMMARY:One\r\nEND:VEVENT\r\n";
    browser_.Load(head + event + "END:VCALENDAR\r\n");
    EXPECT_EQ(browser_.Selection(), "0");
    EXPECT_EQ(Marks(), "1");
    EXPECT_EQ(browser_.Title(), "One");
    EXPECT_FALSE(browser_.ButtonSensitive()) << "its one row is selected";

    harness::Browser second;  // a fresh instance in a fresh shell, with two rows
    browser_.Close();
    second.Open(kPageWidth, kPageHeight);
    second.Load(head + event + event + "END:VCALENDAR\r\n");
    EXPECT_EQ(second.Selection(), "0");
    EXPECT_TRUE(second.ButtonSensitive());
    EXPECT_EQ(second.Title(), "One");
    second.Close();
}

TEST_F(TableTest, DetailsFollowASingleSelectionAndMarksFollowTheGrid) {
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    EXPECT_EQ(Marks(), "1 0 0 0 0 0 0 0");
    Select(2);
    EXPECT_EQ(browser_.Title(), "") << "two rows: details cleared";
    EXPECT_EQ(browser_.Body(), "");
    EXPECT_EQ(Marks(), "1 0 1 0 0 0 0 0");
    EXPECT_TRUE(browser_.ButtonSensitive());
    Deselect(2);
    EXPECT_EQ(browser_.Title(), "Project meeting") << "back to the one row left";
    EXPECT_EQ(Marks(), "1 0 0 0 0 0 0 0");
    Deselect(0);
    EXPECT_EQ(browser_.Title(), "");
    EXPECT_EQ(Marks(), "0 0 0 0 0 0 0 0");
    Select(5);
    EXPECT_EQ(browser_.Title(), RowRecord(GetNthRowData(5))->Summary);
}

TEST_F(TableTest, ClicksSelectLikeAnExtendedList) {
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    browser_.ClickRow(3);
    EXPECT_EQ(browser_.Selection(), "3");
    EXPECT_EQ(Marks(), "0 0 0 1 0 0 0 0");
    EXPECT_EQ(browser_.Title(), "Only a description here");

    browser_.ClickRow(5, ControlMask);
    EXPECT_EQ(browser_.Selection(), "3 5");
    EXPECT_EQ(browser_.Title(), "");

    browser_.ClickRow(3, ControlMask);
    EXPECT_EQ(browser_.Selection(), "5");
    EXPECT_EQ(browser_.Title(), RowRecord(GetNthRowData(5))->Summary);

    browser_.ClickRow(1);
    browser_.ClickRow(4, ShiftMask);
    EXPECT_EQ(browser_.Selection(), "1 2 3 4");
    EXPECT_EQ(Marks(), "0 1 1 1 1 0 0 0");
    EXPECT_TRUE(browser_.ButtonSensitive());

    browser_.ClickRow(0);
    browser_.ClickRow(7, ShiftMask);
    EXPECT_EQ(Marks(), "1 1 1 1 1 1 1 1");
    EXPECT_FALSE(browser_.ButtonSensitive()) << "all rows selected by hand";
}

TEST_F(TableTest, TableOperationsWithoutCallerKeepMarksAndButtonInStep) {
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    SelectAllRows();
    xtest::Pump(browser_.app);
    EXPECT_EQ(Marks(), "1 1 1 1 1 1 1 1");
    EXPECT_FALSE(browser_.ButtonSensitive());
    EXPECT_EQ(browser_.Title(), "");
    int frozen = -1;
    XtVaGetValues(browser_.ItemGrid(), XmNlayoutFrozen, &frozen, nullptr);
    EXPECT_EQ(frozen & 0xff, False);

    UnselectAllCells();
    EXPECT_EQ(browser_.Selection(), "");
    EXPECT_EQ(Marks(), "0 0 0 0 0 0 0 0");
    EXPECT_TRUE(browser_.ButtonSensitive());
    EXPECT_EQ(HaveRowSelection(), 0);
    EXPECT_EQ(HaveAllRowsSelected(), 0);
}

int Children(Widget w) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    return static_cast<int>(count);
}

// An ending instance takes its widgets along: no late input can reach its
// freed tree, and the browser's widget is bare for the next instance.
// A window given anew (the page moved the plug-in to another window)
// builds the table again: every row with its title, icon and selection,
// read again from the tree, and the details of a row asked for later.
TEST_F(TableTest, ANewWindowShowsTheSameRowsAgain) {
    std::string items;
    for (int i = 0; i < 12; ++i)
        items += "BEGIN:" + std::string(i % 3 ? "VEVENT" : "VTODO") +
                 "\r\nDTSTART:19970402T080000Z\r\n" +
                 (i % 3 ? "DTEND:19970402T090000Z\r\nCATEGORIES:HOLIDAY\r\n"
                        : "DUE:19970403T090000Z\r\n") +
                 "SUMMARY: Row " + std::to_string(i) + "\r\nEND:" + (i % 3 ? "VEVENT" : "VTODO") +
                 "\r\n";
    browser_.Load("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + items + "END:VCALENDAR\r\n");
    ASSERT_EQ(browser_.Rows(), 12);
    Select(9);
    std::vector<std::string> titles;
    std::vector<Pixmap> icons;
    for (int row = 0; row < 12; ++row) {
        titles.push_back(browser_.RowTitle(row));
        icons.push_back(browser_.RowPixmap(row));
    }
    // Events first (rows 0 to 7), then the to-dos.
    EXPECT_EQ(titles[4], "Row 7");
    EXPECT_EQ(icons[4], IconPixmap(VCAL_ICON_HOLIDAY));
    EXPECT_EQ(icons[9], IconPixmap(VCAL_ICON_TODO_OPEN));
    const std::string marks = Marks();
    EXPECT_EQ(marks, "1 0 0 0 0 0 0 0 0 1 0 0");

    browser_.area = XtVaCreateManagedWidget("page2", xmDrawingAreaWidgetClass, browser_.area,
                                            XmNwidth, kPageWidth, XmNheight, kPageHeight, nullptr);
    xtest::Pump(browser_.app);
    browser_.SetWindow(kPageWidth, kPageHeight);
    ASSERT_EQ(browser_.Rows(), 12);
    for (int row = 0; row < 12; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(browser_.RowTitle(row), titles[row]);
        EXPECT_EQ(browser_.RowPixmap(row), icons[row]);
    }
    EXPECT_EQ(Marks(), marks);
    UnselectAllCells();
    Select(2);
    EXPECT_EQ(browser_.Title(), "Row 4");
}

TEST_F(TableTest, TheWidgetsOfAnEndedInstanceGoWithIt) {
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    ASSERT_EQ(Children(browser_.area), 1);
    browser_.Close();
    xtest::Pump(browser_.app);
    EXPECT_EQ(browser_.Root(), nullptr);
    EXPECT_EQ(Children(browser_.area), 0);
    EXPECT_EQ(ExposeTableWidget(), nullptr);
    EXPECT_EQ(GetNthRowData(4), nullptr);
    EXPECT_EQ(gVcalPlugin.parseTree, nullptr);
}

// A browser that hands its widget to the next instance finds only that
// instance's tree in it, however often it does so.
TEST_F(TableTest, ManyInstancesInOneWidgetLeaveNoChildBehind) {
    const std::string text = harness::ReadData("viewer/kinds.vcs");
    constexpr int kCycles = 1000;
    constexpr int kLoadEvery = 100;
    browser_.Close();
    int most = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        static char mime[] = "text/x-vCalendar";
        ASSERT_EQ(NPP_New(mime, &browser_.instance, NP_EMBED, 0, nullptr, nullptr, nullptr),
                  NPERR_NO_ERROR);
        browser_.live = true;
        browser_.SetWindow(kPageWidth, kPageHeight);
        if (cycle % kLoadEvery == 0) browser_.Load(text);
        most = std::max(most, Children(browser_.area));
        ASSERT_EQ(NPP_Destroy(&browser_.instance, nullptr), NPERR_NO_ERROR);
        browser_.live = false;
    }
    xtest::Pump(browser_.app);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(Children(browser_.area), 0);

    // The next instance in the same widget shows its own rows and selection.
    harness::Browser next;
    next.Open(kPageWidth, kPageHeight);
    next.Load(text);
    EXPECT_EQ(next.Selection(), "0");
    EXPECT_EQ(Marks(), "1 0 0 0 0 0 0 0");
    EXPECT_EQ(next.Title(), "Project meeting");
    EXPECT_TRUE(next.ButtonSensitive());
    next.Close();
}

// Unloading gives the icons back to the X server once no viewer shows
// them (an ended instance took its viewer along): every load would
// otherwise leave another set of pixmaps there.
TEST_F(TableTest, UnloadingFreesTheIconsOnceNoViewerShowsThem) {
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    const Pixmap icon = IconPixmap(VCAL_ICON_TODO), mask = IconMask(VCAL_ICON_TODO);
    ASSERT_NE(icon, static_cast<Pixmap>(None));
    ASSERT_NE(mask, static_cast<Pixmap>(None));
    NP_Shutdown();
    EXPECT_EQ(IconPixmap(VCAL_ICON_TODO), icon) << "the live instance still shows the rows";
    ASSERT_EQ(NP_Initialize(&browser_.browserFuncs, &browser_.pluginFuncs), NPERR_NO_ERROR);

    browser_.Close();
    NP_Shutdown();
    EXPECT_EQ(IconPixmap(VCAL_ICON_TODO), static_cast<Pixmap>(None));
    for (Pixmap gone : {icon, mask}) {
        Window root;
        int x, y;
        unsigned width, height, border, depth;
        XSync(browser_.app.display, False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Status known = XGetGeometry(browser_.app.display, gone, &root, &x, &y, &width, &height,
                                    &border, &depth);
        XSync(browser_.app.display, False);
        XSetErrorHandler(previous);
        EXPECT_EQ(known, 0) << "pixmap 0x" << std::hex << gone << " is still on the server";
    }
}

TEST_F(TableTest, IconsAreMadeForTheConnectionTheyAreShownOn) {
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    Pixmap first = IconPixmap(VCAL_ICON_TODO);
    browser_.Close();

    // The next instance's page lives on another connection, which may
    // outlive the first: it gets pixmaps of its own.
    harness::Browser next;
    next.Open(kPageWidth, kPageHeight);
    ASSERT_NE(next.app.display, browser_.app.display);
    next.Load(harness::ReadData("viewer/kinds.vcs"));
    EXPECT_NE(IconPixmap(VCAL_ICON_TODO), first);
    EXPECT_EQ(next.RowPixmap(7), IconPixmap(VCAL_ICON_TODO_OPEN));
    next.Close();
}

TEST_F(TableTest, IconImagesShareOneColourTable) {
    std::set<std::string> pictures;
    for (int slot = 0; slot < VCAL_ICON_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        const char* const* image = IconImage(slot);
        ASSERT_NE(image, nullptr);
        EXPECT_STREQ(image[0], "16 16 17 1");
        EXPECT_STREQ(image[1], "  c none");
        EXPECT_STREQ(image[17], "p c #000000");
        for (int colour = 1; colour <= 17; ++colour)
            EXPECT_STREQ(image[colour], IconImage(0)[colour]);
        std::string picture;
        for (int row = 0; row < 16; ++row) {
            const char* line = image[18 + row];
            EXPECT_EQ(std::strlen(line), 16u) << row;
            for (const char* p = line; *p; ++p)
                EXPECT_TRUE(*p == ' ' || (*p >= 'a' && *p <= 'p')) << row;
            picture += line;
        }
        pictures.insert(picture);
    }
    EXPECT_EQ(IconImage(VCAL_ICON_COUNT), nullptr);
    EXPECT_EQ(IconImage(-1), nullptr);
    EXPECT_EQ(pictures.size(), 6u) << "slot 2 repeats the balloons, the others differ";
    EXPECT_EQ(std::string(IconImage(1)[20]), IconImage(2)[20]);
}

}  // namespace
