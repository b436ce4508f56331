// Tests of the XmLGrid widget's model and drawing: resource defaults, rows
// and columns, cell values, heading texts and spans, pixmaps on screen,
// scrolling and a large table. Selection by input is in grid_select_test.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "grid/Grid.h"
#include "viewer/support/grid_helpers.h"
#include "viewer/support/xtest_env.h"

#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <string>

namespace {

using gridtest::GetText;
using gridtest::IntValue;
using gridtest::SetText;

// Drives a grid through its resources and the XmLGrid calls and reads every change back the same
// way, without user input. MakeGrid puts a managed grid with two content columns into the shell
// SetUp opens, and the tests then add heading and content rows, which are counted and numbered
// apart. A cell is addressed by row type, row and column; an address without a row or column
// stands for more than one cell or for defaults. GetText gives "<null>" for a cell without a
// string and for an address outside the grid.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        app_ = xtest::OpenApp(kWidth, kHeight);
    }

    // Position -1 appends. With 0 columns the grid stays as created, which the test of the
    // defaults needs. The shell is the parent, so the grid goes away with it unless a test
    // destroys it earlier.
    Widget MakeGrid(int columns = 2) {
        Widget g = XtVaCreateManagedWidget("grid", xmlGridWidgetClass, app_.shell, nullptr);
        if (columns > 0) XmLGridAddColumns(g, XmCONTENT, -1, columns);
        return g;
    }

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;
    xtest::App app_;
};

TEST_F(GridTest, ResourceDefaultsMatchTheHeader) {
    Widget g = MakeGrid(0);
    struct IntCase { const char* name; int value; };
    const IntCase ints[] = {{XmNrows, 0}, {XmNheadingRows, 0}, {XmNcolumns, 0}, {XmNscrollRow, 0}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntValue(g, c.name), c.value);
    }
    struct ByteCase { const char* name; unsigned char value; };
    const ByteCase bytes[] = {
        {XmNselectionPolicy, XmSELECT_BROWSE_ROW},
        {XmNhorizontalSizePolicy, XmCONSTANT},
        {XmNverticalSizePolicy, XmCONSTANT},
        {XmNlayoutFrozen, False},
    };
    for (const ByteCase& c : bytes) {
        SCOPED_TRACE(c.name);
        // A start value that is none of the expected ones, so a resource the grid does not fill in
        // fails the comparison instead of passing by chance.
        unsigned char v = 0xee;
        XtVaGetValues(g, c.name, &v, nullptr);
        EXPECT_EQ(v, c.value);
    }
    Dimension shadow = 0;
    // The colours compared with each other start out different, 0 against 1, so two values left
    // unwritten would not count as equal.
    Pixel fg = 0, bg = 0, selBg = 1, selFg = 1, bottomShadow = 0;
    Widget bar = nullptr;
    XmRenderTable table = nullptr;
    XtVaGetValues(g, XmNshadowThickness, &shadow, XmNforeground, &fg, XmNbackground, &bg, XmNselectBackground,
                  &selBg, XmNselectForeground, &selFg, XmNbottomShadowColor, &bottomShadow, XmNverticalScrollBar,
                  &bar, XmNrenderTable, &table, nullptr);
    EXPECT_EQ(shadow, 2);
    EXPECT_EQ(selBg, fg);
    EXPECT_EQ(selFg, bg);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(XmIsScrollBar(bar));
    EXPECT_NE(table, nullptr);

    // Defaults of new cells, as the grid keeps them for new columns, then as
    // a new column and a new cell of it report them.
    XmLGridAddColumns(g, XmCONTENT, -1, 1);
    // One content row and one heading row, so that row 0 exists in both types for the two cell
    // places below.
    XmLGridAddRows(g, XmCONTENT, -1, 1);
    XmLGridAddRows(g, XmHEADING, -1, 1);
    struct Where { const char* id; bool row, column; unsigned char rowType; };
    // Leaving out the row asks for the defaults of a column, leaving out the column as well for
    // those of the grid; with both given, a real cell answers.
    const Where places[] = {
        {"grid content", false, false, XmCONTENT}, {"column content", false, true, XmCONTENT},
        {"cell content", true, true, XmCONTENT},   {"grid heading", false, false, XmHEADING},
        {"cell heading", true, true, XmHEADING},
    };
    for (const Where& w : places) {
        SCOPED_TRACE(w.id);
        // Up to three address arguments and eleven values to read make 14, which fits into the 16
        // places.
        Arg args[16];
        Cardinal n = 0;
        // XtSetArg is a macro that evaluates its first argument more than once, so n is raised
        // after it and not inside it. The comma keeps both steps under the one-line conditions
        // that follow.
        XtSetArg(args[n], XmNrowType, w.rowType), ++n;
        if (w.row) XtSetArg(args[n], XmNrow, 0), ++n;
        if (w.column) XtSetArg(args[n], XmNcolumn, 0), ++n;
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
        // Heading cells differ from content cells only in the left and top border, which are drawn
        // as lines; the other values are the same for both types.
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
    short width = 0;
    XtVaGetValues(g, XmNcolumn, 0, XmNcolumnWidth, &width, nullptr);
    EXPECT_EQ(width, 8);
    Pixmap pixmap = 1, mask = 1;
    // 7 is no default, so the two zeros expected below must have been written by the grid.
    int rowSpan = 7, columnSpan = 7;
    XtVaGetValues(g, XmNrow, 0, XmNcolumn, 0, XmNcellPixmap, &pixmap, XmNcellPixmapMask, &mask, XmNcellRowSpan,
                  &rowSpan, XmNcellColumnSpan, &columnSpan, nullptr);
    EXPECT_EQ(pixmap, XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(mask, XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(rowSpan, 0);
    EXPECT_EQ(columnSpan, 0);
    EXPECT_EQ(GetText(g, XmCONTENT, 0, 0), "<null>");
}

TEST_F(GridTest, RowsAndColumnsGrowShrinkAndKeepTheirCells) {
    Widget g = MakeGrid(2);
    EXPECT_EQ(IntValue(g, XmNcolumns), 2);
    // Position 0 inserts in front, which in an empty grid comes to the same as appending.
    XmLGridAddRows(g, XmHEADING, 0, 3);
    EXPECT_EQ(IntValue(g, XmNheadingRows), 3);
    EXPECT_EQ(IntValue(g, XmNrows), 0) << "heading rows are not content rows";

    // Appended rows are numbered count - 1, whatever else happened before.
    for (int i = 0; i < 40; ++i) {
        XmLGridAddRows(g, XmCONTENT, -1, 1);
        // The number is taken from the count and not from i, as a caller that appends would do it;
        // the assertion then shows that both agree in each round.
        int last = IntValue(g, XmNrows) - 1;
        ASSERT_EQ(last, i);
        SetText(g, XmCONTENT, last, 1, ("row " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(GetText(g, XmCONTENT, 39, 1), "row 39");

    // Inserting in the middle moves the later rows down, cells and selection.
    XmLGridSelectRow(g, 5, False);
    // Two rows inserted at 5 turn 40 rows into 42: the new ones are 5 and 6 and empty, and the old
    // row 5 is now row 7, text and selection included.
    XmLGridAddRows(g, XmCONTENT, 5, 2);
    EXPECT_EQ(IntValue(g, XmNrows), 42);
    EXPECT_EQ(GetText(g, XmCONTENT, 5, 1), "<null>");
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 1), "row 5");
    EXPECT_TRUE(XmLGridRowIsSelected(g, 7));
    EXPECT_FALSE(XmLGridRowIsSelected(g, 5));

    // A column added in front shifts the texts right; heading cells too.
    SetText(g, XmHEADING, 2, 1, "Title");
    XmLGridAddColumns(g, XmCONTENT, 0, 1);
    EXPECT_EQ(IntValue(g, XmNcolumns), 3);
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 2), "row 5");
    EXPECT_EQ(GetText(g, XmHEADING, 2, 2), "Title");
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 0), "<null>");

    // The count resources set the counts; shrinking drops rows at the end.
    XtVaSetValues(g, XmNrows, 8, nullptr);
    EXPECT_EQ(IntValue(g, XmNrows), 8);
    EXPECT_EQ(GetText(g, XmCONTENT, 7, 2), "row 5");
    // Eight rows are 0 to 7, so the selected row 7 is the last one kept. The next step to seven
    // rows drops exactly this row, and the selected count must fall with it.
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), 1);
    XtVaSetValues(g, XmNrows, 7, nullptr);
    EXPECT_EQ(XmLGridGetSelectedRowCount(g), 0) << "the dropped row leaves the selection";

    // Takes the content rows only; the three heading rows and the columns stay.
    XmLGridDeleteAllRows(g, XmCONTENT);
    EXPECT_EQ(IntValue(g, XmNrows), 0);
    EXPECT_EQ(IntValue(g, XmNheadingRows), 3);
    XmLGridAddRows(g, XmCONTENT, -1, 1);
    // Column 2 of row 0 held "row 0" before the deletion, so a new row that took over old cells
    // would show here.
    EXPECT_EQ(GetText(g, XmCONTENT, 0, 2), "<null>");

    // Addresses outside the grid are ignored, reads leave the variable alone.
    SetText(g, XmCONTENT, 5, 0, "nowhere");
    SetText(g, XmCONTENT, 0, 9, "nowhere");
    EXPECT_EQ(GetText(g, XmCONTENT, 5, 0), "<null>");
    // A null widget and a widget of another class, here the shell, must be ignored and not be
    // treated as a grid; a count asked of the shell is 0.
    XmLGridAddRows(nullptr, XmCONTENT, -1, 1);
    XmLGridAddRows(app_.shell, XmCONTENT, -1, 1);
    EXPECT_EQ(XmLGridGetSelectedRowCount(app_.shell), 0);
}

TEST_F(GridTest, CellValuesAreKeptPerCellAndDefaultsApplyToNewCells) {
    Widget g = MakeGrid(2);
    // These two rows exist before the defaults change and serve as the cells that must not follow
    // it.
    XmLGridAddRows(g, XmCONTENT, -1, 2);
    // Defaults for column 0 change only the cells created afterwards.
    XtVaSetValues(g, XmNcellDefaults, True, XmNcolumn, 0, XmNcellType, XmPIXMAP_CELL, XmNcellLeftBorderType,
                  XmBORDER_NONE, XmNcellRightBorderType, XmBORDER_NONE, XmNcellAlignment, XmALIGNMENT_LEFT,
                  XmNcellMarginLeft, 10, nullptr);
    XmLGridAddRows(g, XmCONTENT, -1, 1);
    // Joins type, right border, alignment and left margin of a cell into one text. "2/1/1/2" is a
    // string cell with a line, centred, margin 2; "1/0/0/10" is a pixmap cell without a line,
    // aligned left, margin 10.
    auto cell = [&](int row, int column) {
        unsigned char type = 0, right = 9, align = 9;
        Dimension margin = 0;
        XtVaGetValues(g, XmNrow, row, XmNcolumn, column, XmNcellType, &type, XmNcellRightBorderType, &right,
                      XmNcellAlignment, &align, XmNcellMarginLeft, &margin, nullptr);
        return std::to_string(type) + "/" + std::to_string(right) + "/" + std::to_string(align) + "/" +
               std::to_string(margin);
    };
    EXPECT_EQ(cell(0, 0), "2/1/1/2") << "existing cell keeps its values";
    EXPECT_EQ(cell(2, 0), "1/0/0/10") << "new cell of column 0 takes the new defaults";
    EXPECT_EQ(cell(2, 1), "2/1/1/2") << "column 1 keeps the grid's defaults";

    // One cell's values, in any order relative to the address.
    Pixmap pixmap = XCreatePixmap(app_.display, DefaultRootWindow(app_.display), 16, 16,
                                  DefaultDepth(app_.display, DefaultScreen(app_.display)));
    // A mask is a bitmap and so has depth 1, while the pixmap above has the depth of the screen.
    Pixmap mask = XCreatePixmap(app_.display, DefaultRootWindow(app_.display), 16, 16, 1);
    XtVaSetValues(g, XmNcellPixmap, pixmap, XmNcellPixmapMask, mask, XmNrow, 1, XmNcolumn, 0, nullptr);
    Pixmap gotPixmap = 0, gotMask = 0, other = 0;
    XtVaGetValues(g, XmNrow, 1, XmNcolumn, 0, XmNcellPixmap, &gotPixmap, XmNcellPixmapMask, &gotMask, nullptr);
    // The cell above in the same column is read too, to show that a full address changes one cell
    // and not the column.
    XtVaGetValues(g, XmNrow, 0, XmNcolumn, 0, XmNcellPixmap, &other, nullptr);
    EXPECT_EQ(gotPixmap, pixmap);
    EXPECT_EQ(gotMask, mask);
    EXPECT_EQ(other, XmUNSPECIFIED_PIXMAP);

    // Strings are copied in and out; setting NULL clears.
    SetText(g, XmCONTENT, 1, 1, "Meeting with the board");
    EXPECT_EQ(GetText(g, XmCONTENT, 1, 1), "Meeting with the board");
    // The first null is the value of XmNcellString, the second ends the argument list.
    XtVaSetValues(g, XmNrow, 1, XmNcolumn, 1, XmNcellString, nullptr, nullptr);
    EXPECT_EQ(GetText(g, XmCONTENT, 1, 1), "<null>");

    // A value for a column without a row reaches every row of that column.
    Pixel red = xtest::NamedPixel(app_, "red");
    // Without XmNcellDefaults this changes the cells that exist, unlike the defaults set earlier,
    // which left rows 0 and 1 as they were.
    XtVaSetValues(g, XmNcolumn, 1, XmNcellBackground, red, nullptr);
    for (int row = 0; row < 3; ++row) {
        Pixel bg = 0;
        XtVaGetValues(g, XmNrow, row, XmNcolumn, 1, XmNcellBackground, &bg, nullptr);
        EXPECT_EQ(bg, red) << row;
    }
    // Out-of-range enumerations are refused.
    XtVaSetValues(g, XmNrow, 0, XmNcolumn, 0, XmNcellType, 77, XmNcellAlignment, 9, nullptr);
    // Neither the type 77 nor the alignment 9 was stored: the cell is still a centred string cell.
    EXPECT_EQ(cell(0, 0), "2/1/1/2");

    // Comes before the pixmaps are freed, so that no living cell refers to a pixmap that is gone.
    XtDestroyWidget(g);  // releases the cells; the pixmaps stay the caller's
    XFreePixmap(app_.display, pixmap);
    XFreePixmap(app_.display, mask);
}

// In the data "|" moves on to the next column and a line break to the next row, through the three
// heading rows and on into the content row. All cases share one grid, so each must first undo the
// last one.
TEST_F(GridTest, SetStringsFillsHeadingRowsThenContentRows) {
    // expected: cells h0.0 h0.1 h1.0 h1.1 h2.0 h2.1 c0.0 c0.1, with "-" for none
    struct Case { const char* id; const char* before; const char* data; const char* expected; };
    // In "beyond the grid" the fields 3 and 4 have no column, and x stands in the seventh line of
    // a grid with four rows, so all three are dropped. In "empty field clears" the data "|y" and
    // an empty line clear h0.0 and h1.0, while h1.1 keeps its x because no field reaches it. In
    // "nothing" the empty text still counts as one empty field and clears h0.0.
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
        for (unsigned char type : {XmHEADING, XmCONTENT})
            XtVaSetValues(g, XmNrowType, type, XmNcellString, nullptr, nullptr);  // every cell of the type
        // Sets the state the case starts from, so that clearing a cell can be told from never
        // having filled it.
        XmLGridSetStrings(g, c.before);
        XmLGridSetStrings(g, c.data);
        std::string got;
        for (int i = 0; i < 8; ++i) {
            unsigned char type = i < 6 ? XmHEADING : XmCONTENT;
            // Walks the cells row by row, two to a row: i = 5 is heading row 2, column 1, and i =
            // 6 and 7 are content row 0.
            std::string text = GetText(g, type, i < 6 ? i / 2 : 0, i % 2);
            got += (i ? "," : "") + (text == "<null>" ? std::string("-") : text);
        }
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
