// Tests of the viewer window as built in a real browser-like window: the
// widget tree with its names, classes and layout resources, the grids'
// set-up, the minimum size, a repeated NPP_SetWindow (resize, move, new
// browser widget) and the "Select All" button.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "viewer/support/plugin_harness.h"
#include "viewer/viewer.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>

#include <string>

namespace {

// Fixture for the window tests. Each test opens the browser itself, since the size it starts with
// matters. The static helpers read one resource each through XtVaGetValues, which stores as many
// bytes as the resource's type has, so every local must have exactly that type: an int in place of
// a Dimension would be filled only in part.
class WindowTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but gtest still calls TearDown, so Close also
    // runs on a browser that was never opened.
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { browser_.Close(); }

    static Dimension Width(Widget w) { return Size(w).first; }
    static std::pair<Dimension, Dimension> Size(Widget w) {
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        return {width, height};
    }
    // For resources kept in one byte, such as attachments and policies. Xt leaves the variable
    // alone when the widget does not know the name, so the odd starting value makes such a read
    // fail the comparison instead of passing by chance.
    static unsigned char Byte(Widget w, const char* name) {
        unsigned char v = 0xee;
        XtVaGetValues(w, name, &v, nullptr);
        return v;
    }
    static Widget WidgetValue(Widget w, const char* name) {
        Widget v = nullptr;
        XtVaGetValues(w, name, &v, nullptr);
        return v;
    }
    // Counts managed and unmanaged children alike, so a leftover tree that is merely hidden would
    // show up too.
    static int Children(Widget w) {
        Cardinal n = 0;
        XtVaGetValues(w, XmNnumChildren, &n, nullptr);
        return static_cast<int>(n);
    }
    // XmNcolumn is not a value to read here: it selects the column that the XmNcolumnWidth after
    // it refers to, so the two must stay in this order.
    static short ColumnWidth(Widget grid, int column) {
        short width = -1;
        XtVaGetValues(grid, XmNcolumn, column, XmNcolumnWidth, &width, nullptr);
        return width;
    }

    harness::Browser browser_;
};

TEST_F(WindowTest, BuildsTheNamedTreeInTheBrowsersWidget) {
    browser_.Open(640, 480);
    struct Case {
        const char* path;
        WidgetClass cls;
        const char* parent;
    };
    // The parents ending in "SW" are the scrolled windows Motif puts around a scrolled text; it
    // forms their names by adding "SW" to the name of the text.
    const Case cases[] = {
        {"RootWin", xmFrameWidgetClass, "page"},
        {"RootWin.container", xmFormWidgetClass, "RootWin"},
        {"*Grid1iTitle", xmlGridWidgetClass, "container"},
        {"*Grid1", xmlGridWidgetClass, "container"},
        {"*Select All", xmPushButtonWidgetClass, "container"},
        {"*Event Details", xmLabelWidgetClass, "container"},
        {"*Title", xmTextWidgetClass, "TitleSW"},
        {"*Details Body", xmTextWidgetClass, "Details BodySW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Widget w = browser_.Find(c.path);
        // ASSERT leaves the test at the first widget not found, because the checks below would
        // follow a null pointer.
        ASSERT_NE(w, nullptr);
        // Compares the exact class; a widget of a derived class would not pass.
        EXPECT_EQ(XtClass(w), c.cls);
        EXPECT_STREQ(XtName(XtParent(w)), c.parent);
        EXPECT_TRUE(XtIsManaged(w));
    }
    EXPECT_EQ(browser_.ItemGrid(), ExposeTableWidget());
    EXPECT_EQ(Children(browser_.area), 1);
    // No label string is set: the widget names are the texts.
    XmString label = nullptr;
    // Reading XmNlabelString gives a copy that belongs to the caller, and XmStringUnparse
    // allocates its text as well. Hence the XmStringFree and the XtFree below, and an EXPECT in
    // between, which lets both run even when the text differs.
    XtVaGetValues(browser_.Button(), XmNlabelString, &label, nullptr);
    char* text = static_cast<char*>(
        XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    EXPECT_STREQ(text, "Select All");
    XtFree(text);
    XmStringFree(label);
}

// Checks the layout twice: first the resources as set on the widgets, then the geometry the form
// works out from them. A failure in the second half alone points to how the attachments act
// together and not to a single value.
TEST_F(WindowTest, LayoutResourcesAreInForce) {
    browser_.Open(640, 480);
    Widget heading = browser_.HeadingGrid(), grid = browser_.ItemGrid(), button = browser_.Button();
    Widget titleWindow = XtParent(browser_.TitleText()), bodyWindow = XtParent(browser_.BodyText());

    // Both grids take the width the form gives them; the heading asks for
    // the height of its rows.
    EXPECT_EQ(Byte(heading, XmNhorizontalSizePolicy), XmCONSTANT);
    EXPECT_EQ(Byte(heading, XmNverticalSizePolicy), XmVARIABLE);
    EXPECT_EQ(Byte(grid, XmNhorizontalSizePolicy), XmCONSTANT);
    EXPECT_EQ(Byte(grid, XmNverticalSizePolicy), XmCONSTANT);
    EXPECT_EQ(Byte(grid, XmNselectionPolicy), XmSELECT_MULTIPLE_ROW);
    unsigned char policy = 0;
    // With XmRESIZE_NONE the form keeps its size whatever its children ask for, so the size comes
    // from outside.
    XtVaGetValues(browser_.Container(), XmNresizePolicy, &policy, nullptr);
    EXPECT_EQ(policy, XmRESIZE_NONE);

    struct Attach {
        const char* id;
        Widget w;
        const char* name;
        int value;
    };
    // A position attachment ties an edge to a share of the form, a widget attachment to the facing
    // edge of a neighbour, and an opposite-widget attachment to the same edge of a neighbour. The
    // last kind is what lines up the right edges of the two grids.
    const Attach attachments[] = {
        {"heading top", heading, XmNtopAttachment, XmATTACH_POSITION},
        {"heading right", heading, XmNrightAttachment, XmATTACH_POSITION},
        {"grid top", grid, XmNtopAttachment, XmATTACH_WIDGET},
        {"grid bottom", grid, XmNbottomAttachment, XmATTACH_POSITION},
        {"grid right", grid, XmNrightAttachment, XmATTACH_OPPOSITE_WIDGET},
        {"button left", button, XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET},
        {"title top", titleWindow, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET},
        {"title right", titleWindow, XmNrightAttachment, XmATTACH_POSITION},
        {"body bottom", bodyWindow, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET},
    };
    for (const Attach& a : attachments) {
        SCOPED_TRACE(a.id);
        EXPECT_EQ(Byte(a.w, a.name), a.value);
    }
    struct Place {
        const char* id;
        Widget w;
        const char* name;
        int value;
    };
    // The Position entries are shares of the form's fraction base and grow with the window; the
    // Offset entries are pixels and stay fixed.
    const Place places[] = {
        {"heading top", heading, XmNtopPosition, 5},
        {"heading left", heading, XmNleftPosition, 1},
        {"heading right", heading, XmNrightPosition, 58},
        {"grid bottom", grid, XmNbottomPosition, 75},
        {"title bottom", titleWindow, XmNbottomPosition, 22},
        {"title right", titleWindow, XmNrightPosition, 99},
        {"button top", button, XmNtopOffset, 8},
        {"button left", button, XmNleftOffset, 20},
        {"button right", button, XmNrightOffset, 20},
        {"title left", titleWindow, XmNleftOffset, 10},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(gridtest::IntValue(p.w, p.name), p.value);
    }
    // A widget attachment also needs to know its neighbour. The grid hangs on the heading at the
    // top and the right, so moving the heading's right position moves the grid, and with it the
    // button and the details.
    EXPECT_EQ(WidgetValue(grid, XmNtopWidget), heading);
    EXPECT_EQ(WidgetValue(grid, XmNrightWidget), heading);
    EXPECT_EQ(WidgetValue(button, XmNtopWidget), grid);
    EXPECT_EQ(WidgetValue(bodyWindow, XmNbottomWidget), button);
    EXPECT_EQ(WidgetValue(bodyWindow, XmNtopWidget), titleWindow);

    // What the attachments make of it on screen: the grid under the
    // heading and as wide, the button under the grid, 20 pixels in on each
    // side, the details to the right of the grid, the body down to the
    // button's bottom edge.
    ::Position hx, hy, gx, gy, bx, by, tx, sx, sy;
    Dimension hw, hh, gw, gh, bw, bh, sh;
    XtVaGetValues(heading, XmNx, &hx, XmNy, &hy, XmNwidth, &hw, XmNheight, &hh, nullptr);
    XtVaGetValues(grid, XmNx, &gx, XmNy, &gy, XmNwidth, &gw, XmNheight, &gh, nullptr);
    XtVaGetValues(button, XmNx, &bx, XmNy, &by, XmNwidth, &bw, XmNheight, &bh, nullptr);
    XtVaGetValues(titleWindow, XmNx, &tx, nullptr);
    XtVaGetValues(bodyWindow, XmNx, &sx, XmNy, &sy, XmNheight, &sh, nullptr);
    EXPECT_EQ(gy, hy + hh);
    EXPECT_EQ(gx + gw, hx + hw);
    // The 8 and 20 are the button offsets from the table above. For example, a grid at x 6 that is
    // 365 wide ends at 371, so the button runs from 26 to 351 and the details start at 381.
    EXPECT_EQ(by, gy + gh + 8);
    EXPECT_EQ(bx, gx + 20);
    EXPECT_EQ(bx + bw, gx + gw - 20);
    EXPECT_EQ(tx, gx + gw + 10);
    EXPECT_EQ(sx, tx);
    // Compares bottom edges, as the body is attached to the button's bottom and not to its top.
    EXPECT_EQ(sy + sh, by + bh);
    EXPECT_EQ(bh, 34);
}

TEST_F(WindowTest, GridsAreSetUpWithCaptionsColumnsAndCellDefaults) {
    browser_.Open(640, 480);
    Widget heading = browser_.HeadingGrid(), grid = browser_.ItemGrid();
    // The captions are heading rows of a grid of their own, above the grid that holds the items.
    EXPECT_EQ(gridtest::IntValue(heading, XmNheadingRows), 3);
    EXPECT_EQ(gridtest::IntValue(heading, XmNcolumns), 2);
    EXPECT_EQ(gridtest::GetText(heading, XmHEADING, 0, 0), "VCal Items");
    EXPECT_EQ(gridtest::GetText(heading, XmHEADING, 2, 0), "Type");
    EXPECT_EQ(gridtest::GetText(heading, XmHEADING, 2, 1), "Title");
    // A span counts the cells beyond the cell itself. Spans of 1 and 1 therefore stretch "VCal
    // Items" over heading rows 0 and 1 and both columns, which leaves row 2 for "Type" and
    // "Title".
    int rowSpan = -1, columnSpan = -1;
    XtVaGetValues(heading, XmNrowType, XmHEADING, XmNrow, 0, XmNcolumn, 0, XmNcellRowSpan, &rowSpan,
                  XmNcellColumnSpan, &columnSpan, nullptr);
    EXPECT_EQ(rowSpan, 1);
    EXPECT_EQ(columnSpan, 1);
    // The captions stand over their columns: both grids' columns are as
    // wide, the title column as wide as the list lets it be.
    EXPECT_EQ(ColumnWidth(heading, 0), 5);
    EXPECT_EQ(ColumnWidth(grid, 0), 5);
    EXPECT_EQ(ColumnWidth(heading, 1), ColumnWidth(grid, 1));
    EXPECT_GT(ColumnWidth(grid, 1), 20) << "most of the list's width";
    // The grid has to be empty at this point, so that the row appended below becomes row 0, the
    // one the cell checks read.
    EXPECT_EQ(gridtest::IntValue(grid, XmNrows), 0);

    // A row added now shows the cell defaults: icon cell and text cell
    // without borders, the text left-aligned, both on the texts' background.
    XmLGridAddRows(grid, XmCONTENT, -1, 1);
    Pixel textBackground = 0;
    XtVaGetValues(browser_.BodyText(), XmNbackground, &textBackground, nullptr);
    struct Cell {
        int column;
        unsigned char type;
    };
    for (const Cell& c : {Cell{0, XmPIXMAP_CELL}, Cell{1, XmSTRING_CELL}}) {
        SCOPED_TRACE(c.column);
        // The borders start at 9 so that one that is not read spoils the sum below. The values are
        // unsigned and cannot cancel out, so a single sum covers the four sides.
        unsigned char type = 0, left = 9, right = 9, top = 9, bottom = 9;
        Pixel background = 0;
        XtVaGetValues(grid, XmNrow, 0, XmNcolumn, c.column, XmNcellType, &type,
                      XmNcellLeftBorderType, &left, XmNcellRightBorderType, &right,
                      XmNcellTopBorderType, &top, XmNcellBottomBorderType, &bottom,
                      XmNcellBackground, &background, nullptr);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(left + right + top + bottom, XmBORDER_NONE);
        EXPECT_EQ(background, textBackground);
    }
    unsigned char alignment = 9;
    Dimension margin = 0;
    XtVaGetValues(grid, XmNrow, 0, XmNcolumn, 1, XmNcellAlignment, &alignment, XmNcellMarginLeft,
                  &margin, nullptr);
    EXPECT_EQ(alignment, XmALIGNMENT_LEFT);
    EXPECT_EQ(margin, 10);
}

// Width and height are raised independently: 200x150 becomes 260x300, while 259x900 gains one
// pixel of width and keeps its height. 800x600 shows that a larger window is left alone.
TEST_F(WindowTest, SmallWindowsAreRaisedToTheMinimum) {
    struct Case {
        unsigned width, height, frameWidth, frameHeight;
    };
    for (const Case& c :
         {Case{200, 150, 260, 300}, Case{800, 600, 800, 600}, Case{259, 900, 260, 900}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Every case gets a browser of its own, so the size is that of a first window and not of a
        // resize. The fixture's browser_ stays unopened, and the shell is destroyed at the end of
        // each round.
        harness::Browser browser;
        browser.Open(c.width, c.height);
        auto size = Size(browser.Root());
        EXPECT_EQ(size.first, c.frameWidth);
        EXPECT_EQ(size.second, c.frameHeight);
        browser.Close();
        XtDestroyWidget(browser.app.shell);
    }
}

TEST_F(WindowTest, ARepeatedWindowResizesTheOneTree) {
    browser_.Open(640, 480);
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    // Kept to compare the pointer later: the second SetWindow must reuse this widget, not build an
    // equal one.
    Widget root = browser_.Root();
    // Loading leaves row 0 selected, so this makes the selection "0 2". A selection that differs
    // from the one after loading shows that the resize did not simply load the rows again.
    XmLGridSelectRow(browser_.ItemGrid(), 2, True);
    xtest::Pump(browser_.app);

    // The page grows first (the shell takes its only child along), then
    // the browser tells the plug-in.
    XtVaSetValues(browser_.app.shell, XmNwidth, 910, XmNheight, 710, nullptr);
    xtest::Pump(browser_.app);
    // Precondition for the next step: the area must have followed the shell to 910x710, so that a
    // window of 900x700 at 3,4 fits inside it.
    ASSERT_EQ(Size(browser_.area).first, 910);
    EXPECT_EQ(browser_.SetWindow(900, 700, 3, 4), NPERR_NO_ERROR);
    EXPECT_EQ(browser_.Root(), root) << "the same tree";
    EXPECT_EQ(Children(browser_.area), 1) << "no second tree in the browser's widget";
    auto size = Size(root);
    EXPECT_EQ(size.first, 900);
    EXPECT_EQ(size.second, 700);
    ::Position x = 0, y = 0;
    XtVaGetValues(root, XmNx, &x, XmNy, &y, nullptr);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(browser_.Rows(), 8);
    EXPECT_EQ(browser_.Selection(), "0 2");
    EXPECT_GT(Width(browser_.ItemGrid()), 0);
}

// Unlike a resize, a new parent widget means a new tree. Rows and selection must come over from
// the old one, as the test does not load the data a second time.
TEST_F(WindowTest, ANewBrowserWidgetGetsTheTreeWithRowsAndSelection) {
    browser_.Open(640, 480);
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    XmLGridSelectRow(browser_.ItemGrid(), 3, True);
    xtest::Pump(browser_.app);
    Widget oldArea = browser_.area;

    // The page is laid out anew in another widget of the browser.
    XtUnmanageChild(oldArea);
    // A shell manages one child at a time, which is why the old area is unmanaged before this one
    // is created.
    browser_.area = XtVaCreateManagedWidget("page2", xmDrawingAreaWidgetClass, browser_.app.shell,
                                            XmNwidth, 640, XmNheight, 480, nullptr);
    xtest::Pump(browser_.app);
    browser_.SetWindow(640, 480);
    // The old area itself is only unmanaged, not destroyed, so looking up a name in it is still
    // valid.
    EXPECT_EQ(XtNameToWidget(oldArea, "RootWin"), nullptr) << "the old tree is gone";
    ASSERT_NE(browser_.ItemGrid(), nullptr);
    // The viewer's own accessor must give the new grid, since the old one went with its tree.
    EXPECT_EQ(browser_.ItemGrid(), ExposeTableWidget());
    EXPECT_EQ(browser_.Rows(), 8);
    EXPECT_EQ(browser_.RowTitle(2), "Trade fair");
    EXPECT_EQ(browser_.Selection(), "0 3");
}

TEST_F(WindowTest, SelectAllButtonSelectsEveryRowOncePerRow) {
    browser_.Open(640, 480);
    browser_.Load(harness::ReadData("viewer/kinds.vcs"));
    gridtest::Recorder recorder;
    // Attached after loading, so the selection of row 0 made by the load is not in the record. The
    // button still reports that row: "+0" is expected although it was selected before.
    recorder.Attach(browser_.ItemGrid());
    ASSERT_TRUE(browser_.ButtonSensitive());
    Dimension w = 0, h = 0;
    XtVaGetValues(browser_.Button(), XmNwidth, &w, XmNheight, &h, nullptr);
    xtest::Click(browser_.app, browser_.Button(), w / 2, h / 2);

    EXPECT_EQ(recorder.Joined(), "+0 +1 +2 +3 +4 +5 +6 +7");
    EXPECT_EQ(browser_.Selection(), "0 1 2 3 4 5 6 7");
    EXPECT_FALSE(browser_.ButtonSensitive()) << "every row is selected";
    EXPECT_EQ(browser_.Title(), "") << "several rows: no details";
    // The viewer keeps a selected state with the data of each row besides the grid's own
    // selection; both must agree after the click.
    for (int row = 0; row < 8; ++row) EXPECT_EQ(Selected(GetNthRowData(row)), 1) << row;
}

// The two button functions remember the last state in a flag and touch the widget only when that
// flag changes. The test sets the widget's sensitivity directly, so a call that is skipped can be
// told from one that is sent.
TEST_F(WindowTest, ButtonSwitchesOnlyWhenItsStateChanges) {
    browser_.Open(640, 480);
    Widget button = browser_.Button();
    EXPECT_FALSE(XtIsSensitive(button)) << "an empty table has nothing to select";
    EnableSelectAllButton();
    EXPECT_TRUE(XtIsSensitive(button));
    DisableSelectAllButton();
    EXPECT_FALSE(XtIsSensitive(button));
    // Made sensitive behind the flag's back: a second disable is not sent,
    // since the flag already says insensitive.
    XtSetSensitive(button, True);
    DisableSelectAllButton();
    EXPECT_TRUE(XtIsSensitive(button));
    // The flag says insensitive here, so this call is sent and turns the flag. The widget is then
    // made insensitive directly, and the second enable must leave it so, because the flag already
    // says sensitive.
    EnableSelectAllButton();
    XtSetSensitive(button, False);
    EnableSelectAllButton();
    EXPECT_FALSE(XtIsSensitive(button));
}

}  // namespace
