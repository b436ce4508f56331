// Tests of the viewer as a person sees and handles it: the title column
// fills the list at any width and follows resizing, long titles are cut
// with a visible ellipsis and readable whole in the details, windows below
// the smallest viewer still show it, and the table answers the keyboard.
// Input goes through XTest, as a user's would.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "viewer/support/viewer_fixture.h"
#include "viewer/viewer.h"

#include <X11/keysym.h>

#include <algorithm>
#include <string>

namespace {

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

std::string Event(const std::string& summary, int day) {
    const std::string date = "199704" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    return "BEGIN:VEVENT\r\nDTSTART:" + date + "T080000Z\r\nDTEND:" + date +
           "T090000Z\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// 120 characters, each ten-character run numbered so a cut shows where.
std::string LongTitle() {
    std::string title;
    for (int run = 0; run < 12; ++run) title += "Part " + std::to_string(run) + " of it";
    title.resize(120, '.');
    return title;
}

Dimension WidthOf(Widget w) {
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, nullptr);
    return width;
}

short ColumnWidth(Widget grid, int column) {
    short width = -1;
    XtVaGetValues(grid, XmNcolumn, column, XmNcolumnWidth, &width, nullptr);
    return width;
}

// Right edge (in the grid) of a column, as laid out.
int ColumnRight(Widget grid, unsigned char rowType, int row, int column) {
    XRectangle rect{};
    XmLGridRowColumnToXY(grid, rowType, row, XmCONTENT, column, False, &rect);
    return rect.x + rect.width;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { browser_.Close(); }

    // The page grows (or shrinks), then the browser tells the plug-in.
    void Resize(unsigned width, unsigned height) {
        XtVaSetValues(browser_.app.shell, XmNwidth, width, XmNheight, height, nullptr);
        XtVaSetValues(browser_.area, XmNwidth, width, XmNheight, height, nullptr);
        xtest::Pump(browser_.app);
        browser_.SetWindow(width, height);
        xtest::Pump(browser_.app);
    }
    // The title column reaches the list's right edge (scroll bar aside),
    // and the caption's column ends where the rows' column ends.
    void ExpectTitleColumnFillsTheList() {
        Widget grid = browser_.ItemGrid(), heading = browser_.HeadingGrid();
        EXPECT_EQ(ColumnWidth(heading, 0), ColumnWidth(grid, 0));
        EXPECT_EQ(ColumnWidth(heading, 1), ColumnWidth(grid, 1));
        EXPECT_EQ(ColumnRight(heading, XmHEADING, 2, 1), ColumnRight(grid, XmCONTENT, 0, 1));
        const int right = ColumnRight(grid, XmCONTENT, 0, 1);
        const int width = WidthOf(grid);
        EXPECT_GE(right, width - 4) << "the column ends at the list's edge";
    }

    // Whether text is drawn in the last pixels the list shows of a row's
    // title: a cut title ends in its ellipsis there, a short one leaves
    // them empty.
    bool DrawnAtTheEnd(int row) {
        Widget grid = browser_.ItemGrid();
        XRectangle cell{};
        XmLGridRowColumnToXY(grid, XmCONTENT, row, XmCONTENT, 1, False, &cell);
        const int right = std::min<int>(cell.x + cell.width, WidthOf(grid) - 2) - 3;
        const int y = cell.y + cell.height / 2;
        const unsigned long background = xtest::PixelAt(browser_.app, grid, right, cell.y + 1);
        for (int x = right - kEndStrip; x < right; ++x)
            for (int dy = -3; dy <= 3; ++dy)
                if (xtest::PixelAt(browser_.app, grid, x, y + dy) != background) return true;
        return false;
    }
    static constexpr int kEndStrip = 24;

    harness::Browser browser_;
};

TEST_F(LayoutTest, LongTitlesAtAnyWidthAndAfterResizing) {
    const std::string title = LongTitle();
    browser_.Open(640, 480, true);
    browser_.Load(kHead + Event(title, 2) + Event("short", 3) + kTail);
    ASSERT_EQ(browser_.Rows(), 2);
    ExpectTitleColumnFillsTheList();
    const short narrow = ColumnWidth(browser_.ItemGrid(), 1);
    EXPECT_EQ(browser_.RowTitle(0), title) << "the cell keeps the whole title";
    EXPECT_TRUE(DrawnAtTheEnd(0)) << "the cut title's ellipsis ends at the list's edge";
    EXPECT_FALSE(DrawnAtTheEnd(1));
    EXPECT_EQ(browser_.Title(), title) << "the whole title is the details' heading";

    Resize(1200, 700);
    ExpectTitleColumnFillsTheList();
    EXPECT_GT(ColumnWidth(browser_.ItemGrid(), 1), narrow + 30)
        << "a wider window shows more of the title";
    EXPECT_TRUE(DrawnAtTheEnd(0));
    EXPECT_FALSE(DrawnAtTheEnd(1));

    Resize(640, 480);
    EXPECT_EQ(ColumnWidth(browser_.ItemGrid(), 1), narrow) << "and shrinks back with the window";
    ExpectTitleColumnFillsTheList();
    EXPECT_TRUE(DrawnAtTheEnd(0));
}

TEST_F(LayoutTest, WindowsBelowTheSmallestViewerShowItClipped) {
    struct Case {
        unsigned width, height;
    };
    for (const Case& c : {Case{200, 150}, Case{259, 300}, Case{260, 299}, Case{300, 200}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        harness::Browser page;
        page.Open(c.width, c.height, true);
        page.Load(kHead + Event("first", 2) + Event("second", 3) + kTail);
        Dimension width = 0, height = 0;
        XtVaGetValues(page.Root(), XmNwidth, &width, XmNheight, &height, nullptr);
        EXPECT_GE(width, VCAL_VIEWER_MIN_WIDTH);
        EXPECT_GE(height, VCAL_VIEWER_MIN_HEIGHT);
        // The list is there, rows and all, where the window shows it.
        EXPECT_GT(WidthOf(page.ItemGrid()), 100);
        EXPECT_EQ(page.Rows(), 2);
        EXPECT_EQ(page.RowTitle(0), "first");
        page.ClickRow(1);
        EXPECT_EQ(page.Selection(), "1") << "a click reaches the rows";
        page.Close();
        XtDestroyWidget(page.app.shell);
    }
}

TEST_F(LayoutTest, TheTableAnswersTheKeyboard) {
    std::string text = kHead;
    for (int day = 1; day <= 30; ++day) text += Event("Item " + std::to_string(day), day);
    browser_.Open(640, 480, true);
    browser_.Load(text + kTail);
    ASSERT_EQ(browser_.Rows(), 30);
    browser_.ClickRow(0);
    ASSERT_EQ(browser_.Selection(), "0");
    struct Step {
        const char* id;
        KeySym key;
        unsigned modifiers;
        std::string selection;
    };
    const Step steps[] = {
        {"down", XK_Down, 0, "1"}, {"down again", XK_Down, 0, "2"}, {"up", XK_Up, 0, "1"},
        {"end", XK_End, 0, "29"},  {"home", XK_Home, 0, "0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        xtest::PressKey(browser_.app, s.key, s.modifiers);
        EXPECT_EQ(browser_.Selection(), s.selection);
        EXPECT_EQ(browser_.Title(), "Item " + std::to_string(std::stoi(s.selection) + 1))
            << "the details follow the selection";
    }
    xtest::PressKey(browser_.app, XK_Next);
    const int paged = std::stoi(browser_.Selection());
    EXPECT_GT(paged, 1) << "Page Down moves by a page";
    xtest::PressKey(browser_.app, XK_Prior);
    EXPECT_EQ(browser_.Selection(), "0");

    EXPECT_TRUE(browser_.ButtonSensitive());
    xtest::PressKey(browser_.app, XK_a, ControlMask);
    EXPECT_EQ(gridtest::IntValue(browser_.ItemGrid(), XmNrows), 30);
    EXPECT_EQ(XmLGridGetSelectedRowCount(browser_.ItemGrid()), 30) << "Ctrl+A selects all";
    EXPECT_FALSE(browser_.ButtonSensitive());
    EXPECT_EQ(browser_.Title(), "") << "several rows: no details";
}

TEST_F(LayoutTest, SelectAllIsInsensitiveOnAnEmptyTable) {
    browser_.Open(640, 480, true);
    browser_.Load(kHead + kTail);
    EXPECT_EQ(browser_.Rows(), 0);
    EXPECT_FALSE(browser_.ButtonSensitive());
    Dimension w = 0, h = 0;
    XtVaGetValues(browser_.Button(), XmNwidth, &w, XmNheight, &h, nullptr);
    xtest::Click(browser_.app, browser_.Button(), w / 2, h / 2);
    EXPECT_FALSE(browser_.ButtonSensitive());
}

}  // namespace
