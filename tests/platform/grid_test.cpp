// Tests of the XmLGrid widget's model and drawing: resource defaults, rows
// and columns, cell values, heading texts and spans, pixmaps on screen,
// scrolling and a large table. Selection by input is in grid_select_test.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "grid/Grid.h"
#include "viewer/support/grid_helpers.h"
#include "viewer/support/xtest_env.h"

#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using gridtest::GetText;
using gridtest::IntValue;
using gridtest::SetText;

// Opens a window per test and leaves the grid to the test. MakeGrid creates it without realising
// it, so tests of the model work on an unrealised grid, while those that read pixels or send input
// call Realize themselves. After later changes they call Pump before looking at the screen.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        app_ = xtest::OpenApp(kWidth, kHeight);
    }

    // With 0 columns the grid keeps its own initial state, which the tests of defaults and of the
    // size policy start from.
    Widget MakeGrid(int columns = 2) {
        Widget g = XtVaCreateManagedWidget("grid", xmlGridWidgetClass, app_.shell, nullptr);
        if (columns > 0) XmLGridAddColumns(g, XmCONTENT, -1, columns);
        return g;
    }

    static constexpr int kWidth = 400;
    // Also used to place a wheel click at half the window's height.
    static constexpr int kHeight = 300;
    xtest::App app_;
};

TEST_F(GridTest, ResourceDefaultsMatchTheHeader) {
    Widget g = MakeGrid(0);
    struct IntCase {
        const char* name;
        int value;
    };
    const IntCase ints[] = {{XmNrows, 0}, {XmNheadingRows, 0}, {XmNcolumns, 0}, {XmNscrollRow, 0}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntValue(g, c.name), c.value);
    }
    // These resources are one byte wide. XtGetValues writes as many bytes as the resource has, so
    // they need a variable of that exact type and cannot share the int table above.
    struct ByteCase {
        const char* name;
        unsigned char value;
    };
    const ByteCase bytes[] = {
        {XmNselectionPolicy, XmSELECT_BROWSE_ROW},
        {XmNhorizontalSizePolicy, XmCONSTANT},
        {XmNverticalSizePolicy, XmCONSTANT},
        {XmNlayoutFrozen, False},
    };
    for (const ByteCase& c : bytes) {
        SCOPED_TRACE(c.name);
        // 0xee is none of the expected values, so a resource the grid does not know is noticed.
        unsigned char v = 0xee;
        XtVaGetValues(g, c.name, &v, nullptr);
        EXPECT_EQ(v, c.value);
    }
    Dimension shadow = 0;
    // The select colours start at 1 and the normal ones at 0, so a query that wrote nothing would
    // not compare equal by chance.
    Pixel fg = 0, bg = 0, selBg = 1, selFg = 1, bottomShadow = 0;
    Widget bar = nullptr;
    XmRenderTable table = nullptr;
    XtVaGetValues(g, XmNshadowThickness, &shadow, XmNforeground, &fg, XmNbackground, &bg,
                  XmNselectBackground, &selBg, XmNselectForeground, &selFg, XmNbottomShadowColor,
                  &bottomShadow, XmNverticalScrollBar, &bar, XmNrenderTable, &table, nullptr);
    EXPECT_EQ(shadow, 2);
    // By default a selected row shows the normal colours swapped.
    EXPECT_EQ(selBg, fg);
    EXPECT_EQ(selFg, bg);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(XmIsScrollBar(bar));
    EXPECT_NE(table, nullptr);

    // Defaults of new cells, as the grid keeps them for new columns, then as
    // a new column and a new cell of it report them.
    XmLGridAddColumns(g, XmCONTENT, -1, 1);
    XmLGridAddRows(g, XmCONTENT, -1, 1);
    XmLGridAddRows(g, XmHEADING, -1, 1);
    // The flags choose the address: with neither row nor column it is the grid's defaults, with a
    // column alone that column's, and with both a single cell.
    struct Where {
        const char* id;
        bool row, column;
        unsigned char rowType;
    };
    const Where places[] = {
        {"grid content", false, false, XmCONTENT}, {"column content", false, true, XmCONTENT},
        {"cell content", true, true, XmCONTENT},   {"grid heading", false, false, XmHEADING},
        {"cell heading", true, true, XmHEADING},
    };
    for (const Where& w : places) {
        SCOPED_TRACE(w.id);
        // The list is built at run time because the address takes one to three entries. With the
        // eleven values that is at most 14 of the 16 places.
        Arg args[16];
        Cardinal n = 0;
        // The counter is raised outside XtSetArg because that macro uses its first argument twice.
        // The comma joins both into one statement, so the conditions on the next two lines cover
        // the setting and the counting.
        XtSetArg(args[n], XmNrowType, w.rowType), ++n;
        if (w.row) XtSetArg(args[n], XmNrow, 0), ++n;
        if (w.column) XtSetArg(args[n], XmNcolumn, 0), ++n;
        // 9 is not among the values expected for the alignment and the borders, so an answer left
        // unwritten fails.
        unsigned char type = 0, align = 9, left = 9, right = 9, top = 9, bottom = 9;
        Dimension marginLeft = 0, marginRight = 0;
        Pixel cellBg = 1, cellFg = 1, border = 1;
        XtSetArg(args[n], XmNcellType, &type), ++n;
        XtSetArg(args[n], XmNcellAlignment, &align), ++n;
        XtSetArg(args[n], XmNcellMarginLeft, &marginLeft), ++n;
        XtSetArg(args[n], XmNcellMarginRight, &marginRight), ++n;
        XtSetArg(args[n], XmNcellLeftBorderType, &left), ++n;
        XtSetArg(args[n], XmNcellRightBorderType, &right), ++n;
        XtSetArg(args[n], XmNcellTopBorderType, &top), ++n;
        XtSetArg(args[n], XmNcellBottomBorderType, &bottom), ++n;
        XtSetArg(args[n], XmNcellBackground, &cellBg), ++n;
        XtSetArg(args[n], XmNcellForeground, &cellFg), ++n;
        XtSetArg(args[n], XmNcellBorderColor, &border), ++n;
        XtGetValues(g, args, n);
        // Heading cells have a line on all four sides, content cells on the right and at the
        // bottom.
        bool heading = w.rowType == XmHEADING;
        EXPECT_EQ(type, XmSTRING_CELL);
        EXPECT_EQ(align, XmALIGNMENT_CENTER);
        EXPECT_EQ(marginLeft, 2);
        EXPECT_EQ(marginRight, 2);
        EXPECT_EQ(left, heading ? XmBORDER_LINE : XmBORDER_NONE);
        EXPECT_EQ(top, heading ? XmBORDER_LINE : XmBORDER_NONE);
        EXPECT_EQ(right, XmBORDER_LINE);
        EXPECT_EQ(bottom, XmBORDER_LINE);
        EXPECT_EQ(cellBg, bg);
        EXPECT_EQ(cellFg, fg);
        EXPECT_EQ(border, bottomShadow);
    }
    // The width is a short, and the 8 expected counts character units, not pixels.
    short width = 0;
    XtVaGetValues(g, XmNcolumn, 0, XmNcolumnWidth, &width, nullptr);
    EXPECT_EQ(width, 8);
    Pixmap pixmap = 1, mask = 1;
    // A span counts the additional cells covered, so an ordinary cell has 0. The 7 shows whether
    // the value was really written.
    int rowSpan = 7, columnSpan = 7;
    XtVaGetValues(g, XmNrow, 0, XmNcolumn, 0, XmNcellPixmap, &pixmap, XmNcellPixmapMask, &mask,
                  XmNcellRowSpan, &rowSpan, XmNcellColumnSpan, &columnSpan, nullptr);
    EXPECT_EQ(pixmap, XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(mask, XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(rowSpan, 0);
    EXPECT_EQ(columnSpan, 0);
    // GetText gives "<null>" for a cell without a string, which keeps it apart from an empty text.
    EXPECT_EQ(GetText(g, XmCONTENT, 0, 0), "<null>");
}

TEST_F(GridTest, RowsAndColumnsGrowShrinkAndKeepTheirCells) {
    Widget g = MakeGrid(2);
    EXPECT_EQ(IntValue(g, XmNcolumns), 2);
    XmLGridAddRows(g, XmHEADING, 0, 3);
    EXPECT_EQ(IntValue(g, XmNheadingRows), 3);
    EXPECT_EQ(IntValue(g, XmNrows), 0) << "heading rows are not content rows";

    // Appended rows are numbered count - 1, whatever else happened before.
    for (int i = 0; i < 40; ++i) {
        XmLGridAddRows(g, XmCONTENT, -1, 1);
        int last = IntValue(g, XmNrows) - 1;
        // Fatal, because the texts below are written by this number, and one wrong row would shift
        // all later checks.
        ASSERT_EQ(last, i);
        SetText(g, XmCONTENT, last, 1, ("row " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(GetText(g, XmCONTENT, 39, 1), "row 39");

    // Inserting in the middle moves the later rows down, cells and selection.
    XmLGridSelectRow(g, 5, False);
    XmLGridAddRows(g, XmCONTENT, 5, 2);
    // 40 rows and 2 inserted make 42. The new rows are 5 and 6, so the old row 5, with its text
    // and its selection, is now row 7.
    EXPECT_EQ(IntValue(g, XmNrows), 42);
    EXPECT_EQ(GetText(g, XmCONTENT, 5, 1), "<null>");
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 1), "row 5");
    EXPECT_TRUE(XmLGridRowIsSelected(g, 7));
    EXPECT_FALSE(XmLGridRowIsSelected(g, 5));

    // A column added in front shifts the texts right; heading cells too.
    SetText(g, XmHEADING, 2, 1, "Title");
    // Position 0 puts the column before the existing ones, so what was in column 1 is read from
    // column 2 from here on.
    XmLGridAddColumns(g, XmCONTENT, 0, 1);
    EXPECT_EQ(IntValue(g, XmNcolumns), 3);
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 2), "row 5");
    EXPECT_EQ(GetText(g, XmHEADING, 2, 2), "Title");
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 0), "<null>");

    // The count resources set the counts; shrinking drops rows at the end.
    XtVaSetValues(g, XmNrows, 8, nullptr);
    // Eight rows are 0 to 7, so the selected row 7 is the last to survive. The step down to seven
    // rows then removes it.
    EXPECT_EQ(IntValue(g, XmNrows), 8);
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 2), "row 5");
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), 1);
    XtVaSetValues(g, XmNrows, 7, nullptr);
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), 0) << "the dropped row leaves the selection";

    XmLGridDeleteAllRows(g, XmCONTENT);
    EXPECT_EQ(IntValue(g, XmNrows), 0);
    EXPECT_EQ(IntValue(g, XmNheadingRows), 3);
    // A new row takes number 0 again and must start empty, without the text the deleted row 0 had.
    XmLGridAddRows(g, XmCONTENT, -1, 1);
    EXPECT_EQ(GetText(g, XmCONTENT, 0, 2), "<null>");

    // Addresses outside the grid are ignored, reads leave the variable alone.
    SetText(g, XmCONTENT, 5, 0, "nowhere");
    SetText(g, XmCONTENT, 0, 9, "nowhere");
    SetText(g, XmCONTENT, -1, 0, "nowhere");  // a negative number is no row, not every row
    SetText(g, XmCONTENT, 0, -1, "nowhere");
    EXPECT_EQ(GetText(g, XmCONTENT, 5, 0), "<null>");
    EXPECT_EQ(GetText(g, XmCONTENT, 0, 0), "<null>");
    EXPECT_EQ(GetText(g, XmCONTENT, 0, 2), "<null>");
    short width = -7;
    // -7 is no possible width, so finding it unchanged shows that the grid wrote nothing for
    // column -1.
    XtVaGetValues(g, XmNcolumn, -1, XmNcolumnWidth, &width, nullptr);
    EXPECT_EQ(width, -7);
    // A null widget and one of another class are both ignored, and the count for the latter is 0.
    XmLGridAddRows(nullptr, XmCONTENT, -1, 1);
    XmLGridAddRows(app_.shell, XmCONTENT, -1, 1);
    EXPECT_EQ(XmLGridGetSelectedRowCount(app_.shell), 0);
}

TEST_F(GridTest, CountsGivenAtCreationAndALargerFontGrowTheRows) {
    // The counts arrive as creation resources here, so the grid must build its rows and columns
    // while it is being initialised.
    Widget g = XtVaCreateManagedWidget("grid", xmlGridWidgetClass, app_.shell, XmNcolumns, 2,
                                       XmNheadingRows, 1, XmNrows, 4, nullptr);
    EXPECT_EQ(IntValue(g, XmNcolumns), 2);
    EXPECT_EQ(IntValue(g, XmNheadingRows), 1);
    EXPECT_EQ(IntValue(g, XmNrows), 4);
    xtest::Realize(app_);
    XRectangle small{}, large{};
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 1, XmCONTENT, 1, False, &small), 0);

    XFontStruct* font = XLoadQueryFont(app_.display, "10x20");
    // The server decides which fonts exist, so their absence skips the test. The font is loaded
    // only to find out and is freed at once; the rendition names it again by itself.
    if (!font) GTEST_SKIP() << "no font 10x20 on this server";
    XFreeFont(app_.display, font);
    Arg args[2];
    XtSetArg(args[0], XmNfontName, "10x20");
    XtSetArg(args[1], XmNfontType, XmFONT_IS_FONT);
    // The cast is needed because Motif takes the tag as a non-const char pointer.
    XmRendition r = XmRenditionCreate(g, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), args, 2);
    XmRenderTable table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XtVaSetValues(g, XmNrenderTable, table, nullptr);
    // Freed after the table has been set: the table keeps what it needs of the rendition.
    XmRenditionFree(r);
    XmRenderTableFree(table);  // the grid keeps a copy
    xtest::Pump(app_);
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 1, XmCONTENT, 1, False, &large), 0);
    EXPECT_GT(large.height, small.height);
    EXPECT_GT(large.width, small.width) << "character units follow the font";
    // The cell moves down because the heading row and content row 0 above it have grown as well.
    EXPECT_GT(large.y, small.y);
}

TEST_F(GridTest, CellValuesAreKeptPerCellAndDefaultsApplyToNewCells) {
    Widget g = MakeGrid(2);
    // These two rows exist before the defaults change, so they must keep the old values.
    XmLGridAddRows(g, XmCONTENT, -1, 2);
    // Defaults for column 0 change only the cells created afterwards.
    XtVaSetValues(g, XmNcellDefaults, True, XmNcolumn, 0, XmNcellType, XmPIXMAP_CELL,
                  XmNcellLeftBorderType, XmBORDER_NONE, XmNcellRightBorderType, XmBORDER_NONE,
                  XmNcellAlignment, XmALIGNMENT_LEFT, XmNcellMarginLeft, 10, nullptr);
    XmLGridAddRows(g, XmCONTENT, -1, 1);
    // Packs cell type, right border, alignment and left margin into one text. "2/1/1/2" is a
    // string cell with a line, centred, margin 2; "1/0/0/10" is a pixmap cell without a line,
    // left-aligned, margin 10.
    auto cell = [&](int row, int column) {
        unsigned char type = 0, right = 9, align = 9;
        Dimension margin = 0;
        XtVaGetValues(g, XmNrow, row, XmNcolumn, column, XmNcellType, &type, XmNcellRightBorderType,
                      &right, XmNcellAlignment, &align, XmNcellMarginLeft, &margin, nullptr);
        return std::to_string(type) + "/" + std::to_string(right) + "/" + std::to_string(align) +
               "/" + std::to_string(margin);
    };
    EXPECT_EQ(cell(0, 0), "2/1/1/2") << "existing cell keeps its values";
    EXPECT_EQ(cell(2, 0), "1/0/0/10") << "new cell of column 0 takes the new defaults";
    EXPECT_EQ(cell(2, 1), "2/1/1/2") << "column 1 keeps the grid's defaults";

    // One cell's values, in any order relative to the address.
    Pixmap pixmap = XCreatePixmap(app_.display, DefaultRootWindow(app_.display), 16, 16,
                                  DefaultDepth(app_.display, DefaultScreen(app_.display)));
    // The mask is one bit deep, as a clip mask must be, while the picture has the depth of the
    // screen it is drawn on.
    Pixmap mask = XCreatePixmap(app_.display, DefaultRootWindow(app_.display), 16, 16, 1);
    XtVaSetValues(g, XmNcellPixmap, pixmap, XmNcellPixmapMask, mask, XmNrow, 1, XmNcolumn, 0,
                  nullptr);
    Pixmap gotPixmap = 0, gotMask = 0, other = 0;
    XtVaGetValues(g, XmNrow, 1, XmNcolumn, 0, XmNcellPixmap, &gotPixmap, XmNcellPixmapMask,
                  &gotMask, nullptr);
    // Reads another row of the same column to show that a value with a full address stays in its
    // one cell.
    XtVaGetValues(g, XmNrow, 0, XmNcolumn, 0, XmNcellPixmap, &other, nullptr);
    EXPECT_EQ(gotPixmap, pixmap);
    EXPECT_EQ(gotMask, mask);
    EXPECT_EQ(other, XmUNSPECIFIED_PIXMAP);

    // Strings are copied in and out; setting NULL clears.
    SetText(g, XmCONTENT, 1, 1, "Meeting with the board");
    EXPECT_EQ(GetText(g, XmCONTENT, 1, 1), "Meeting with the board");
    // The first nullptr is the value of the string resource and the second ends the argument list.
    XtVaSetValues(g, XmNrow, 1, XmNcolumn, 1, XmNcellString, nullptr, nullptr);
    EXPECT_EQ(GetText(g, XmCONTENT, 1, 1), "<null>");

    // A value for a column without a row reaches every row of that column.
    Pixel red = xtest::NamedPixel(app_, "red");
    XtVaSetValues(g, XmNcolumn, 1, XmNcellBackground, red, nullptr);
    // Covers the two rows made before the defaults changed and the one made afterwards.
    for (int row = 0; row < 3; ++row) {
        Pixel bg = 0;
        XtVaGetValues(g, XmNrow, row, XmNcolumn, 1, XmNcellBackground, &bg, nullptr);
        EXPECT_EQ(bg, red) << row;
    }
    // Out-of-range enumerations are refused.
    XtVaSetValues(g, XmNrow, 0, XmNcolumn, 0, XmNcellType, 77, XmNcellAlignment, 9, nullptr);
    // Both values are refused and the cell keeps what it had, not a substitute.
    EXPECT_EQ(cell(0, 0), "2/1/1/2");

    XtDestroyWidget(g);  // releases the cells; the pixmaps stay the caller's
    // The pixmaps are freed once the grid that refers to them has been destroyed.
    XFreePixmap(app_.display, pixmap);
    XFreePixmap(app_.display, mask);
}

TEST_F(GridTest, SetStringsFillsHeadingRowsThenContentRows) {
    // expected: cells h0.0 h0.1 h1.0 h1.1 h2.0 h2.1 c0.0 c0.1, with "-" for none
    struct Case {
        const char* id;
        // Written first, so that the case can show which of the old texts the second call replaces
        // and which it leaves.
        const char* before;
        const char* data;
        const char* expected;
    };
    // Lines fill rows and bars separate cells. With three heading rows the fourth line lands in
    // content row 0. Fields past the second column and lines past the last row are dropped. "|y\n"
    // clears cell 0.0 and sets 0.1; its final newline opens an empty line that clears 1.0, while
    // 1.1 keeps its x because no field reaches it. Empty data counts as one empty field and clears
    // the first cell.
    const Case cases[] = {
        {"caption", "", "VCal Items\n\nType|Title", "VCal Items,-,-,-,Type,Title,-,-"},
        {"into content", "", "a\nb\nc\nd|e", "a,-,b,-,c,-,d,e"},
        {"beyond the grid", "", "1|2|3|4\n\n\n\n\n\nx", "1,2,-,-,-,-,-,-"},
        {"empty field clears", "x|x\nx|x", "|y\n", "-,y,-,x,-,-,-,-"},
        {"nothing", "x", "", "-,-,-,-,-,-,-,-"},
    };
    Widget g = MakeGrid(2);
    XmLGridAddRows(g, XmHEADING, 0, 3);
    XmLGridAddRows(g, XmCONTENT, -1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // One grid serves all cases, so the texts of the previous case have to go first.
        for (unsigned char type : {XmHEADING, XmCONTENT})
            XtVaSetValues(g, XmNrowType, type, XmNcellString, nullptr,
                          nullptr);  // every cell of the type
        XmLGridSetStrings(g, c.before);
        XmLGridSetStrings(g, c.data);
        std::string got;
        for (int i = 0; i < 8; ++i) {
            // Numbers 0 to 5 are heading cells, so 5 is row 2, column 1. Numbers 6 and 7 are
            // columns 0 and 1 of content row 0.
            unsigned char type = i < 6 ? XmHEADING : XmCONTENT;
            std::string text = GetText(g, type, i < 6 ? i / 2 : 0, i % 2);
            got += (i ? "," : "") + (text == "<null>" ? std::string("-") : text);
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Centre of a cell's area on screen.
struct Point {
    int x, y;
};
// The result is relative to the grid. The cell has to be visible: otherwise the lookup fails the
// test, which still carries on with whatever the rectangle holds.
Point Centre(Widget g, unsigned char rowType, int row, int column) {
    XRectangle r{};
    EXPECT_EQ(XmLGridRowColumnToXY(g, rowType, row, XmCONTENT, column, True, &r), 0);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// Saves the widget as a PPM picture when VCAL_SCREENSHOT_DIR names a folder,
// for looking at the grid by eye.
void MaybeScreenshot(xtest::App& app, Widget w, const char* name) {
    if (const char* dir = std::getenv("VCAL_SCREENSHOT_DIR"))
        xtest::SaveScreenshot(app, w, std::string(dir) + "/" + name + ".ppm");
}

TEST_F(GridTest, DrawsHeadingSpansMaskedPixmapsAndSelectedRows) {
    Pixel white = xtest::NamedPixel(app_, "white");
    Pixel red = xtest::NamedPixel(app_, "red");
    Widget g = MakeGrid(2);
    XtVaSetValues(g, XmNselectionPolicy, XmSELECT_MULTIPLE_ROW, nullptr);
    XmLGridAddRows(g, XmHEADING, 0, 3);
    // Spans count extra cells, so 1 and 1 make the caption cover two columns and two rows.
    XtVaSetValues(g, XmNrowType, XmHEADING, XmNrow, 0, XmNcolumn, 0, XmNcellColumnSpan, 1,
                  XmNcellRowSpan, 1, nullptr);
    XtVaSetValues(g, XmNcolumn, 0, XmNcolumnWidth, 7, nullptr);
    XtVaSetValues(g, XmNcolumn, 1, XmNcolumnWidth, 30, nullptr);
    XmLGridSetStrings(g, "VCal Items\n\nType|Title");
    // Has to come before the content rows are added, because defaults reach new cells only. The
    // heading rows exist already and keep their borders and background.
    XtVaSetValues(g, XmNcellDefaults, True, XmNcolumn, 0, XmNcellType, XmPIXMAP_CELL,
                  XmNcellRightBorderType, XmBORDER_NONE, XmNcellBottomBorderType, XmBORDER_NONE,
                  XmNcellBackground, white, nullptr);
    XtVaSetValues(g, XmNcellDefaults, True, XmNcolumn, 1, XmNcellAlignment, XmALIGNMENT_LEFT,
                  XmNcellMarginLeft, 10, XmNcellBackground, white, nullptr);

    // A 16 x 16 red square whose mask keeps only the left half.
    Display* d = app_.display;
    int depth = DefaultDepth(d, DefaultScreen(d));
    Pixmap icon = XCreatePixmap(d, DefaultRootWindow(d), 16, 16, depth);
    Pixmap mask = XCreatePixmap(d, DefaultRootWindow(d), 16, 16, 1);
    GC gc = XCreateGC(d, icon, 0, nullptr);
    XSetForeground(d, gc, red);
    XFillRectangle(d, icon, gc, 0, 0, 16, 16);
    // A graphics context fits drawables of one depth, so the one-bit mask needs its own.
    GC maskGc = XCreateGC(d, mask, 0, nullptr);
    // A new pixmap has undefined contents. The mask is therefore cleared to 0 first, and then its
    // left eight columns are set to 1.
    XSetForeground(d, maskGc, 0);
    XFillRectangle(d, mask, maskGc, 0, 0, 16, 16);
    XSetForeground(d, maskGc, 1);
    XFillRectangle(d, mask, maskGc, 0, 0, 8, 16);

    const char* titles[] = {"Team meeting", "Holiday", "Dentist"};
    for (int i = 0; i < 3; ++i) {
        XmLGridAddRows(g, XmCONTENT, -1, 1);
        // All three rows refer to the same picture and mask, which must exist as long as the grid
        // may draw them.
        XtVaSetValues(g, XmNrow, i, XmNcolumn, 0, XmNcellPixmap, icon, XmNcellPixmapMask, mask,
                      nullptr);
        SetText(g, XmCONTENT, i, 1, titles[i]);
    }
    XmLGridSelectRow(g, 1, False);
    xtest::Realize(app_);
    MaybeScreenshot(app_, g, "grid-scene");

    // The pixmap: red where the mask is set, the cell's white elsewhere.
    Point icon0 = Centre(g, XmCONTENT, 0, 0);
    // The 16-pixel picture is centred in its cell, so 4 pixels left of the centre falls in the
    // half the mask keeps and 4 pixels right in the half it cuts away.
    EXPECT_EQ(xtest::PixelAt(app_, g, icon0.x - 4, icon0.y), red);
    EXPECT_EQ(xtest::PixelAt(app_, g, icon0.x + 4, icon0.y), white);
    // The selected row shows the select background, also around its pixmap.
    Pixel selectBg = 0;
    XtVaGetValues(g, XmNselectBackground, &selectBg, nullptr);
    XRectangle title1{};
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 1, XmCONTENT, 1, True, &title1), 0);
    // Six pixels in from the right edge of a wide, left-aligned cell, well clear of the short
    // text.
    EXPECT_EQ(xtest::PixelAt(app_, g, title1.x + title1.width - 6, title1.y + title1.height / 2),
              selectBg);
    Point icon1 = Centre(g, XmCONTENT, 1, 0);
    EXPECT_EQ(xtest::PixelAt(app_, g, icon1.x + 4, icon1.y), selectBg);
    // Selection changes the background and not the picture, whose red stays.
    EXPECT_EQ(xtest::PixelAt(app_, g, icon1.x - 4, icon1.y), red);

    // The spanning caption covers two columns and two rows: no border runs
    // between its columns, while the third heading row has one.
    XRectangle caption{}, type{};
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmHEADING, 1, XmCONTENT, 1, False, &caption), 0)
        << "covered cell";
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmHEADING, 2, XmCONTENT, 0, False, &type), 0);
    // The lookup was made for heading cell 1.1, which the caption covers. It returns the caption's
    // own area, so the left edge is that of column 0 and the height is that of two rows.
    EXPECT_EQ(caption.x, type.x);
    EXPECT_EQ(caption.height, 2 * type.height);
    EXPECT_GT(caption.width, type.width);
    Pixel border = 0, background = 0;
    XtVaGetValues(g, XmNbottomShadowColor, &border, XmNbackground, &background, nullptr);
    // The last pixel of column 0, where its right border is drawn. The same x is tested in the
    // third heading row, which has the line, and in the caption, which has none.
    int columnEdge = type.x + type.width - 1;
    EXPECT_EQ(xtest::PixelAt(app_, g, columnEdge, type.y + type.height / 2), border);
    EXPECT_EQ(xtest::PixelAt(app_, g, columnEdge, caption.y + caption.height / 2 + 1), background);

    unsigned char rowType = 9, columnType = 9;
    int row = -1, column = -1;
    // The point lies in column 1, three pixels past the edge of column 0, and still has to be
    // reported as column 0.
    ASSERT_EQ(XmLGridXYToRowColumn(g, columnEdge + 3, caption.y + 3, &rowType, &row, &columnType,
                                   &column),
              0);
    EXPECT_EQ(rowType, XmHEADING);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0) << "a point on the span reports the spanning cell";

    XFreeGC(d, gc);
    XFreeGC(d, maskGc);
    XtDestroyWidget(g);
    XFreePixmap(d, icon);
    XFreePixmap(d, mask);
}

// The content row drawn at the top of the content area.
int TopRow(Widget g) {
    XRectangle first{};
    // Goes from the scroll row to a position and back to a row, so the result tells whether the
    // resource and the layout agree. A cell off screen fails the check on the way.
    int top = gridtest::IntValue(g, XmNscrollRow);
    EXPECT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, top, XmCONTENT, 0, True, &first), 0);
    unsigned char type = 0, columnType = 0;
    int row = -1, column = -1;
    // Two pixels inside the cell keeps the point off its edge. If no row is found there, the -1 is
    // returned.
    XmLGridXYToRowColumn(g, first.x + 2, first.y + 2, &type, &row, &columnType, &column);
    return row;
}

TEST_F(GridTest, ScrollBarAppearsWithManyRowsAndScrollingShowsLaterRows) {
    Widget g = MakeGrid(2);
    XmLGridAddRows(g, XmHEADING, 0, 1);
    XmLGridAddRows(g, XmCONTENT, -1, 3);
    Widget bar = nullptr;
    // The bar exists from the start and is hidden by being unmanaged, so this pointer stays valid
    // all through the test.
    XtVaGetValues(g, XmNverticalScrollBar, &bar, nullptr);
    xtest::Realize(app_);
    EXPECT_FALSE(XtIsManaged(bar)) << "three rows fit";

    XmLGridAddRows(g, XmCONTENT, -1, 97);
    Pixel red = xtest::NamedPixel(app_, "red");
    XtVaSetValues(g, XmNrow, 60, XmNcolumn, 0, XmNcellBackground, red, nullptr);
    // The layout and the bar are brought up to date while events are handled, so the checks wait
    // for that.
    xtest::Pump(app_);
    ASSERT_TRUE(XtIsManaged(bar));
    int maximum = 0, slider = 0, value = -1;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNvalue, &value, nullptr);
    EXPECT_EQ(maximum, 100);
    // The slider size is the number of rows in a page. It depends on the font, so later
    // expectations are computed from it and not written as numbers.
    EXPECT_GT(slider, 3);
    EXPECT_LT(slider, 100);
    EXPECT_EQ(value, 0);
    XRectangle cell{};
    // A cell outside the visible part gives -1, where a visible one gives 0.
    EXPECT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 60, XmCONTENT, 0, True, &cell), -1)
        << "row 60 is off screen";

    // Setting the scroll row brings row 60 to the top of the content area.
    XtVaSetValues(g, XmNscrollRow, 60, nullptr);
    xtest::Pump(app_);
    EXPECT_EQ(TopRow(g), 60);
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 60, XmCONTENT, 0, True, &cell), 0);
    EXPECT_EQ(xtest::PixelAt(app_, g, cell.x + cell.width / 2, cell.y + cell.height / 2), red);
    XtVaGetValues(bar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 60) << "the bar follows";

    // The real scroll bar: its bottom arrow scrolls one row, the trough a page.
    Dimension barWidth = 0, barHeight = 0;
    XtVaGetValues(bar, XmNwidth, &barWidth, XmNheight, &barHeight, nullptr);
    // Arrows are as high as the bar is wide, so half a width above the lower end is the middle of
    // the bottom arrow.
    xtest::Click(app_, bar, barWidth / 2, barHeight - barWidth / 2);
    EXPECT_EQ(IntValue(g, XmNscrollRow), 61);
    EXPECT_EQ(TopRow(g), 61);
    // Just below the top arrow. The slider has moved down by 61 rows, so this is trough, and the
    // click goes back one page: with a slider of 14 that would be row 47.
    xtest::Click(app_, bar, barWidth / 2, barWidth + 2);  // trough above the slider
    EXPECT_EQ(IntValue(g, XmNscrollRow), 61 - slider);
    xtest::Click(app_, g, 20, kHeight / 2, 0, 5);  // the pointer wheel
    // One turn of the wheel, sent as button 5, moves three rows: 61 - slider + 3.
    EXPECT_EQ(IntValue(g, XmNscrollRow), 64 - slider);

    // Past the end the scroll row stops where the last row is at the bottom.
    XtVaSetValues(g, XmNscrollRow, 100000, nullptr);
    xtest::Pump(app_);
    // With a slider of 14 the limit would be 86, so that rows 86 to 99 fill the page.
    EXPECT_EQ(IntValue(g, XmNscrollRow), 100 - slider);
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 99, XmCONTENT, 0, True, &cell), 0);
    MaybeScreenshot(app_, g, "grid-scrolled");

    // With fewer rows again the bar goes and the rows start at the top.
    XtVaSetValues(g, XmNrows, 2, nullptr);
    xtest::Pump(app_);
    EXPECT_FALSE(XtIsManaged(bar));
    EXPECT_EQ(IntValue(g, XmNscrollRow), 0);
}

TEST_F(GridTest, FrozenLayoutDrawsNothingUntilThawed) {
    Widget g = MakeGrid(2);
    XtVaSetValues(g, XmNselectionPolicy, XmSELECT_MULTIPLE_ROW, nullptr);
    XmLGridAddRows(g, XmCONTENT, -1, 3);
    xtest::Realize(app_);
    // Taken before the freeze. The cell is empty, so its centre shows plain background.
    Point p = Centre(g, XmCONTENT, 2, 1);
    Pixel before = xtest::PixelAt(app_, g, p.x, p.y);
    Pixel selected = 0;
    XtVaGetValues(g, XmNselectBackground, &selected, nullptr);
    // If the two colours were equal, the pixel checks below could not tell a drawn selection from
    // an undrawn one.
    ASSERT_NE(before, selected);

    XtVaSetValues(g, XmNlayoutFrozen, True, nullptr);
    // Two kinds of change are made while frozen: one that would recolour the watched pixel and one
    // that would call for the scroll bar.
    XmLGridSelectAllRows(g, False);
    XmLGridAddRows(g, XmCONTENT, -1, 50);
    xtest::Pump(app_);
    EXPECT_EQ(xtest::PixelAt(app_, g, p.x, p.y), before);
    // Three, because the fifty rows were added after the selection.
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), 3) << "the model changes at once";
    Widget bar = nullptr;
    XtVaGetValues(g, XmNverticalScrollBar, &bar, nullptr);
    EXPECT_FALSE(XtIsManaged(bar));

    // Thawing has to catch up with both pending changes, the new colour and the bar.
    XtVaSetValues(g, XmNlayoutFrozen, False, nullptr);
    xtest::Pump(app_);
    EXPECT_EQ(xtest::PixelAt(app_, g, p.x, p.y), selected);
    EXPECT_TRUE(XtIsManaged(bar));
}

// The direct cell setters do what XtSetValues of the same values does:
// copies of the text, the pixmap's height in the row height, nothing drawn
// while frozen; a negative row never means "every row" for them.
TEST_F(GridTest, DirectCellSettersActAsTheResourcesDo) {
    Display* d = app_.display;
    Pixel red = xtest::NamedPixel(app_, "red");
    Widget g = MakeGrid(2);
    XmLGridAddRows(g, XmHEADING, -1, 1);
    XmLGridAddRows(g, XmCONTENT, -1, 3);
    // No row is given, so the whole of column 0 becomes pixmap cells, ready for the picture set
    // further down.
    XtVaSetValues(g, XmNcolumn, 0, XmNcellType, XmPIXMAP_CELL, nullptr);
    xtest::Realize(app_);
    EXPECT_EQ(XmLGridGetRowCount(g, XmCONTENT), 3);
    EXPECT_EQ(XmLGridGetRowCount(g, XmHEADING), 1);
    // 7 is neither of the two row types and gives 0, as does a widget that is not a grid.
    EXPECT_EQ(XmLGridGetRowCount(g, 7), 0);
    EXPECT_EQ(XmLGridGetRowCount(app_.shell, XmCONTENT), 0);

    XmString text = XmStringCreateLocalized(const_cast<char*>("Board meeting"));
    XmLGridSetCellString(g, XmCONTENT, 1, 1, text);
    XmLGridSetCellString(g, XmHEADING, 0, 1, text);
    struct Outside {
        const char* id;
        unsigned char type;
        int row, column;
    };
    // The grid has rows 0 to 2, columns 0 and 1 and one heading row, so each entry breaks one
    // limit while the rest of its address is valid.
    const Outside outside[] = {
        {"row -1", XmCONTENT, -1, 1},    {"row past the end", XmCONTENT, 3, 1},
        {"column -1", XmCONTENT, 0, -1}, {"column past the end", XmCONTENT, 0, 2},
        {"unknown row type", 9, 0, 1},   {"heading row past the end", XmHEADING, 1, 1},
    };
    for (const Outside& o : outside) {
        XmLGridSetCellString(g, o.type, o.row, o.column, text);
        // 1 is no pixmap made by this test. The call must be dropped before the number can reach a
        // cell and be drawn.
        XmLGridSetCellPixmap(g, o.type, o.row, o.column, 1, 1);
    }
    XmLGridSetCellString(app_.shell, XmCONTENT, 0, 1, text);  // not a grid: ignored
    XmStringFree(text);                                       // the grid keeps its own copy
    EXPECT_EQ(GetText(g, XmHEADING, 0, 1), "Board meeting");
    // Looks at every row, because a -1 taken to mean all rows would put the text into rows 0 and
    // 2.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(GetText(g, XmCONTENT, row, 1), row == 1 ? "Board meeting" : "<null>") << row;
    XmLGridSetCellString(g, XmCONTENT, 1, 1, nullptr);
    EXPECT_EQ(GetText(g, XmCONTENT, 1, 1), "<null>");

    // A tall red picture, set while the grid is frozen: not drawn, and the
    // row grows only once the grid is thawed.
    constexpr int kTall = 40;
    int depth = DefaultDepth(d, DefaultScreen(d));
    Pixmap picture = XCreatePixmap(d, DefaultRootWindow(d), 16, kTall, depth);
    GC gc = XCreateGC(d, picture, 0, nullptr);
    XSetForeground(d, gc, red);
    XFillRectangle(d, picture, gc, 0, 0, 16, kTall);
    XFreeGC(d, gc);
    XRectangle before{};
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 2, XmCONTENT, 0, False, &before), 0);
    // The growth can only be shown if the row is lower than the picture to begin with.
    ASSERT_LT(before.height, kTall);
    XtVaSetValues(g, XmNlayoutFrozen, True, nullptr);
    // None as the mask means that the whole picture is drawn.
    XmLGridSetCellPixmap(g, XmCONTENT, 2, 0, picture, None);
    xtest::Pump(app_);
    Point p = Centre(g, XmCONTENT, 2, 0);
    EXPECT_NE(xtest::PixelAt(app_, g, p.x, p.y), red) << "drawn while frozen";
    // The mask starts at 1, so reading None, which is 0, proves that it was written.
    Pixmap got = 0, gotMask = 1;
    XtVaGetValues(g, XmNrow, 2, XmNcolumn, 0, XmNcellPixmap, &got, XmNcellPixmapMask, &gotMask,
                  nullptr);
    EXPECT_EQ(got, picture);
    EXPECT_EQ(gotMask, static_cast<Pixmap>(None));

    XtVaSetValues(g, XmNlayoutFrozen, False, nullptr);
    xtest::Pump(app_);
    XRectangle after{};
    ASSERT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, 2, XmCONTENT, 0, False, &after), 0);
    // At least the picture's height, since borders or margins may add to it.
    EXPECT_GE(after.height, kTall);
    // The centre is computed again because the taller row has moved it.
    p = Centre(g, XmCONTENT, 2, 0);
    EXPECT_EQ(xtest::PixelAt(app_, g, p.x, p.y), red);

    XtDestroyWidget(g);
    XFreePixmap(d, picture);
}

TEST_F(GridTest, VariableSizePolicyAsksForTheRowsAndColumns) {
    Widget g = MakeGrid(0);
    // Set while the grid is still empty, so the size has to follow the columns and rows added
    // next.
    XtVaSetValues(g, XmNhorizontalSizePolicy, XmVARIABLE, XmNverticalSizePolicy, XmVARIABLE,
                  nullptr);
    XmLGridAddColumns(g, XmCONTENT, -1, 2);
    XmLGridAddRows(g, XmHEADING, -1, 3);
    xtest::Pump(app_);
    Dimension w1 = 0, h1 = 0;
    XtVaGetValues(g, XmNwidth, &w1, XmNheight, &h1, nullptr);
    XtVaSetValues(g, XmNcolumn, 1, XmNcolumnWidth, 50, nullptr);
    // Both directions change at once, a wider column and a fourth row, but each is compared
    // separately below.
    XmLGridAddRows(g, XmHEADING, -1, 1);
    xtest::Pump(app_);
    Dimension w2 = 0, h2 = 0;
    XtVaGetValues(g, XmNwidth, &w2, XmNheight, &h2, nullptr);
    Dimension shadow = 0;
    XtVaGetValues(g, XmNshadowThickness, &shadow, nullptr);
    EXPECT_GT(w2, w1);
    EXPECT_GT(h2, h1);
    // The height is the rows plus the shadow at top and bottom. With rows of 20 and a shadow of 2,
    // h1 is 64 and h2 is 84: the difference of 20 taken three times, plus 4, gives 64 again.
    EXPECT_EQ(3 * (h2 - h1) + 2 * shadow, h1) << "one more row of the same height";
}

TEST_F(GridTest, HundredThousandRowsLoadScrollAndSelectAll) {
    constexpr int kRows = 100000;
    Widget g = MakeGrid(2);
    XtVaSetValues(g, XmNselectionPolicy, XmSELECT_MULTIPLE_ROW, nullptr);
    int calls = 0;
    // A callback must be a plain function, so the lambda captures nothing and reaches the counter
    // through its client data pointer.
    XtAddCallback(
        g, XmNselectCallback, [](Widget, XtPointer n, XtPointer) { ++*static_cast<int*>(n); },
        &calls);
    xtest::Realize(app_);
    XmString text = XmStringCreateLocalized(const_cast<char*>("An item of a long calendar"));
    // Filled as a table fills it, row by row through the direct setter: the
    // grid has the keyboard focus here, where every XtSetValues would cost
    // Motif's look at the window tree.
    for (int i = 0; i < kRows; ++i) {
        XmLGridAddRows(g, XmCONTENT, -1, 1);
        // The row just appended is the count minus one, asked for afresh on each pass so that the
        // two functions are checked against each other.
        XmLGridSetCellString(g, XmCONTENT, XmLGridGetRowCount(g, XmCONTENT) - 1, 1, text);
    }
    EXPECT_EQ(IntValue(g, XmNrows), kRows);
    EXPECT_EQ(GetText(g, XmCONTENT, kRows - 1, 1), "An item of a long calendar");
    XmStringFree(text);
    xtest::Pump(app_);
    XtVaSetValues(g, XmNscrollRow, kRows - 5, nullptr);
    xtest::Pump(app_);
    XRectangle last{};
    // Scrolling close to the end has to bring the very last row into view.
    EXPECT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, kRows - 1, XmCONTENT, 1, True, &last), 0);

    XmLGridSelectAllRows(g, True);
    xtest::Pump(app_);
    EXPECT_EQ(calls, kRows);
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), kRows);
    // One place more than there are rows: the function is allowed to fill it, but has to return
    // the number selected and leave the final -1 alone.
    std::vector<int> rows(kRows + 1, -1);
    EXPECT_EQ(XmLGridGetSelectedRows(g, rows.data(), kRows + 1), kRows);
    // The numbers come in rising order, so the last one stored is the last row.
    EXPECT_EQ(rows[kRows - 1], kRows - 1);
    EXPECT_EQ(rows[kRows], -1);
    XmLGridDeselectAllRows(g, False);
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), 0);
}

TEST_F(GridTest, ButtonTwoCanBeBoundByTheApplication) {
    // Static because an action procedure gets no client data and the lambda that serves as one
    // cannot capture a local variable.
    static int drags = 0;
    XtActionsRec action = {const_cast<char*>("TestDrag"),
                           [](Widget, XEvent*, String*, Cardinal*) { ++drags; }};
    // Registered before the grid is realised, when Xt ties the names in a translation table to
    // their procedures.
    XtAppAddActions(app_.context, &action, 1);
    Widget g = MakeGrid(2);
    XtVaSetValues(g, XmNselectionPolicy, XmSELECT_MULTIPLE_ROW, nullptr);
    XmLGridAddRows(g, XmCONTENT, -1, 3);
    // Overriding replaces the binding of this one event and keeps the grid's others, which is why
    // button 1 still selects below.
    XtOverrideTranslations(g, XtParseTranslationTable("<Btn2Down>: TestDrag()"));
    xtest::Realize(app_);
    Point p = Centre(g, XmCONTENT, 1, 1);
    // The last argument is the button number; without it, as in the second click, button 1 is
    // used.
    xtest::Click(app_, g, p.x, p.y, 0, 2);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), 0) << "button 2 does not select";
    xtest::Click(app_, g, p.x, p.y);
    EXPECT_TRUE(XmLGridRowIsSelected(g, 1)) << "button 1 still selects";
}

}  // namespace
