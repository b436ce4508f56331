// grid_layout.cpp: sizes, scrolling and the mapping between cells and
// window coordinates.
//
// Layout is coalesced: anything that changes sizes only schedules one
// layout pass for the next turn of the event loop (a zero timeout), so
// filling 100,000 rows one call at a time sizes the scroll bar once, not
// 100,000 times. Every row of a type has the same height, so the rows on
// screen and the row under a point follow from the scroll row by arithmetic.
#include "grid/grid_internal.h"

#include <Xm/ScrollBar.h>
#include <Xm/XmP.h>

#include <algorithm>

namespace {

// ComputeRowHeights adds this twice plus one further pixel: a 14-pixel line beside a 16-pixel
// pixmap gives rows of 16 + 4 + 1 = 21 pixels.
constexpr int kRowPadding = 2;     // pixels above and below a row's contents
constexpr int kColumnPadding = 4;  // pixels added to a column's character width
// The largest value of the signed 16-bit coordinates that X and XRectangle use; sizes and offsets
// are computed in wider types and clamped to it before they are narrowed.
constexpr int kMaxWindowSize = 32767;
constexpr char kMeasureText[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void ComputeRowHeights(GridWidget g) {
    XmLGridPart& p = g->grid;
    int line = p.line_height;
    p.content_row_height = static_cast<Dimension>(
        std::max(line, static_cast<int>(p.max_content_pixmap_height)) + 2 * kRowPadding + 1);
    p.heading_row_height = static_cast<Dimension>(
        std::max(line, static_cast<int>(p.max_heading_pixmap_height)) + 2 * kRowPadding + 1);
}

int ColumnsWidth(GridWidget g) {
    int total = 0;
    for (int c = 0; c < g->grid.column_count; ++c) total += GridColumnPixelWidth(g, c);
    return total;
}

extern "C" void LayoutTimer(XtPointer client, XtIntervalId*) {
    auto* g = static_cast<GridWidget>(client);
    // The timeout has fired, so its id is dead. Clearing it first keeps GridLayoutNow from
    // removing a stale id and lets GridScheduleLayout start a new timer, even when a frozen layout
    // makes this pass do nothing.
    g->grid.layout_timer = 0;
    GridLayoutNow(g, true);
}

// The cell drawn over (row, column): the cell itself, or the span origin
// that covers it.
bool SpanOrigin(GridWidget g, unsigned char type, int* row, int* column) {
    XmLGridRowTable* t = GridTable(g, type);
    const XmLGridCellRec* cell = GridCell(g, type, *row, *column);
    // An unknown row type also ends here, because GridCell returns null for it; t is therefore not
    // null where it is read below.
    if (!cell) return false;
    if (!cell->covered) return true;
    // max_row_span, kept by GridRecomputeCovered, limits how far up the origin can lie. Columns
    // have no such limit, so the inner loop goes back to column 0.
    for (int r = *row; r >= 0 && r >= *row - t->max_row_span; --r) {
        for (int c = *column; c >= 0; --c) {
            const XmLGridCellRec* o = GridCell(g, type, r, c);
            // Spans count the extra cells: an origin in column 1 with column_span 2 reaches column
            // 3, since 1 + 2 >= 3. Covered cells are passed over because their own spans have no
            // effect.
            if (!o->covered && r + o->row_span >= *row && c + o->column_span >= *column) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Works in int and narrows at the end. With x = 10, w = 50 and a clip from 0 to 40 the width is 40
// - 10 = 30. Rectangles that do not meet give a negative difference, which becomes 0, so callers
// test for a zero width or height.
XRectangle GridIntersect(int x, int y, int w, int h, const XRectangle& clip) {
    int x1 = std::max(x, static_cast<int>(clip.x));
    int y1 = std::max(y, static_cast<int>(clip.y));
    int x2 = std::min(x + w, clip.x + static_cast<int>(clip.width));
    int y2 = std::min(y + h, clip.y + static_cast<int>(clip.height));
    XRectangle r;
    r.x = static_cast<short>(x1);
    r.y = static_cast<short>(y1);
    r.width = static_cast<unsigned short>(std::max(0, x2 - x1));
    r.height = static_cast<unsigned short>(std::max(0, y2 - y1));
    return r;
}

// Splits the area inside the shadow into headings, rows and scroll bar. It is computed afresh from
// the current widget size and scroll_bar_shown, so a result taken before either changes is stale.
// For a width of 200, a shadow of 2 and a bar of 15, cellsWidth is 196 - 15 = 181.
GridFrame GridGetFrame(GridWidget g) {
    const XmLGridPart& p = g->grid;
    int st = g->manager.shadow_thickness;
    GridFrame f;
    f.x0 = st;
    f.y0 = st;
    int innerWidth = std::max(0, static_cast<int>(g->core.width) - 2 * st);
    f.innerHeight = std::max(0, static_cast<int>(g->core.height) - 2 * st);
    int bar = p.scroll_bar_shown ? p.vertical_scroll_bar->core.width : 0;
    f.cellsWidth = std::max(0, innerWidth - bar);
    // Headings taller than the window are cut to it, which keeps contentHeight from going below
    // zero.
    f.headingHeight =
        std::min(f.innerHeight, p.heading.count * static_cast<int>(p.heading_row_height));
    f.contentY = f.y0 + f.headingHeight;
    f.contentHeight = f.innerHeight - f.headingHeight;
    return f;
}

int GridColumnPixelWidth(GridWidget g, int column) {
    return g->grid.column_recs[column].width * g->grid.char_width + kColumnPadding;
}

void GridComputeMetrics(GridWidget g) {
    XmLGridPart& p = g->grid;
    constexpr int kLength = sizeof(kMeasureText) - 1;
    int width = GridTextWidth(g, kMeasureText);
    // Average advance of the 62 measured characters, rounded up: a text 400 pixels wide gives (400
    // + 61) / 62 = 7. The minimum of 1 keeps columns from collapsing when no width can be
    // measured.
    p.char_width = static_cast<Dimension>(std::max(1, (width + kLength - 1) / kLength));
    p.line_height = static_cast<Dimension>(std::max(1, GridLineHeight(g)));
    ComputeRowHeights(g);
}

void GridPreferredSize(GridWidget g, Dimension* width, Dimension* height) {
    XmLGridPart& p = g->grid;
    // The row heights are derived again here because the size may be asked for before a layout has
    // taken in a new pixmap height.
    ComputeRowHeights(g);
    int st = g->manager.shadow_thickness;
    int w = ColumnsWidth(g) + 2 * st + (p.scroll_bar_shown ? p.vertical_scroll_bar->core.width : 0);
    // Summed as long and clamped before narrowing: 100,000 rows of 21 pixels make 2,100,000, far
    // beyond what a Dimension holds.
    long h = 2L * st + static_cast<long>(p.heading.count) * p.heading_row_height +
             static_cast<long>(p.content.count) * p.content_row_height;
    *width = static_cast<Dimension>(std::min(w, kMaxWindowSize));
    *height = static_cast<Dimension>(std::min(h, static_cast<long>(kMaxWindowSize)));
}

void GridScheduleLayout(GridWidget g) {
    XmLGridPart& p = g->grid;
    // Set before the early return, so a change made while the layout is frozen is remembered and
    // GridFlushLayout can act on it once the freeze ends.
    p.layout_pending = True;
    if (p.layout_frozen || p.in_layout || p.layout_timer) return;
    p.layout_timer = XtAppAddTimeOut(XtWidgetToApplicationContext(reinterpret_cast<Widget>(g)), 0,
                                     LayoutTimer, g);
}

// Runs an outstanding layout at once instead of waiting for the timer. Functions that convert
// between rows and coordinates call it first, since until then the scroll range and row heights
// may belong to the old contents.
void GridFlushLayout(GridWidget g) {
    if (g->grid.layout_pending && !g->grid.layout_frozen) GridLayoutNow(g, true);
}

void GridLayoutNow(GridWidget g, bool mayAskParent) {
    XmLGridPart& p = g->grid;
    auto* w = reinterpret_cast<Widget>(g);
    if (p.layout_frozen) {
        p.layout_pending = True;
        return;
    }
    // The resize request and the managing of the bar below can lead back here. The nested call
    // returns, and the outer pass reads the resulting sizes afterwards.
    if (p.in_layout) return;
    p.in_layout = True;
    ComputeRowHeights(g);

    // Ask the parent for the size of the rows and columns where the size
    // policy is variable; it may grant less, which the scroll bar covers.
    if (mayAskParent &&
        (p.horizontal_size_policy == XmVARIABLE || p.vertical_size_policy == XmVARIABLE)) {
        Dimension pw, ph;
        GridPreferredSize(g, &pw, &ph);
        // A preferred size of 0, as for a grid without columns, shadow or bar, is not asked for,
        // because X allows no window of zero width or height; the current size stays.
        Dimension wantW = p.horizontal_size_policy == XmVARIABLE && pw > 0 ? pw : w->core.width;
        Dimension wantH = p.vertical_size_policy == XmVARIABLE && ph > 0 ? ph : w->core.height;
        if (wantW != w->core.width || wantH != w->core.height) {
            Dimension gotW, gotH;
            // XtGeometryAlmost means the parent offers a compromise in gotW and gotH, which takes
            // effect when it is requested in turn.
            if (XtMakeResizeRequest(w, wantW, wantH, &gotW, &gotH) == XtGeometryAlmost)
                XtMakeResizeRequest(w, gotW, gotH, nullptr, nullptr);
        }
    }

    Widget bar = p.vertical_scroll_bar;
    // Taken after the request, which may have changed the widget's size.
    GridFrame f = GridGetFrame(g);
    long rowsHeight = static_cast<long>(p.content.count) * p.content_row_height;
    // The vertical bar takes width but no height, so showing or hiding it leaves contentHeight
    // alone and this decision needs no second round.
    bool needBar = rowsHeight > f.contentHeight && f.contentHeight > 0;
    if (needBar != static_cast<bool>(p.scroll_bar_shown)) {
        // The flag has to change before the frame is taken again, because GridGetFrame subtracts
        // the bar's width according to it.
        p.scroll_bar_shown = needBar;
        if (needBar)
            XtManageChild(bar);
        else
            XtUnmanageChild(bar);
        f = GridGetFrame(g);
    }
    int full = GridFullVisibleRows(g);
    // The last scroll position still fills the window: 100 rows with 19 fully visible give a top
    // row of at most 81. Rows may have been removed since the last pass, so scroll_row is clamped
    // again.
    int maxTop = std::max(0, p.content.count - full);
    p.scroll_row = std::clamp(p.scroll_row, 0, maxTop);
    if (needBar) {
        int st = g->manager.shadow_thickness;
        XtConfigureWidget(bar, static_cast<Position>(w->core.width - st - bar->core.width),
                          static_cast<Position>(st), bar->core.width,
                          static_cast<Dimension>(std::max(1, f.innerHeight)), 0);
        // Motif wants the slider within the range and value + slider no greater than maximum.
        // scroll_row <= count - full ensures the latter, and setting all values in one call avoids
        // a passing combination that breaks it.
        int slider = std::max(1, std::min(full, p.content.count));
        XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, std::max(1, p.content.count), XmNsliderSize,
                      slider, XmNvalue, p.scroll_row, XmNincrement, 1, XmNpageIncrement,
                      std::max(1, full), nullptr);
    }
    // Managing the bar may have asked for another layout; this one covers it.
    if (p.layout_timer) XtRemoveTimeOut(p.layout_timer);
    p.layout_timer = 0;
    // Cleared at the end, since the steps above may have set it again through GridScheduleLayout.
    // The redraw comes after both flags are reset, so a flush during it finds nothing to do.
    p.layout_pending = False;
    p.in_layout = False;
    GridRedrawAll(g);
}

int GridFullVisibleRows(GridWidget g) {
    const XmLGridPart& p = g->grid;
    if (p.content_row_height == 0) return 1;
    // A row cut off at the bottom is not counted: 400 pixels with rows of 21 give 19. At least 1
    // is returned, so even a window lower than one row can be scrolled to the last row.
    return std::max(1, GridGetFrame(g).contentHeight / static_cast<int>(p.content_row_height));
}

void GridSetScrollRow(GridWidget g, int row) {
    XmLGridPart& p = g->grid;
    // Flushed first, so that the limit below uses the current rows and size; a row just appended
    // can then be reached.
    GridFlushLayout(g);
    int maxTop = std::max(0, p.content.count - GridFullVisibleRows(g));
    row = std::clamp(row, 0, maxTop);
    if (row == p.scroll_row) return;
    p.scroll_row = row;
    if (p.scroll_bar_shown) XtVaSetValues(p.vertical_scroll_bar, XmNvalue, row, nullptr);
    GridRedrawContentArea(g);
}

// Scrolls no further than needed. With top row 10 and 19 full rows, row 15 moves nothing, while
// row 40 gives a top row of 40 - 19 + 1 = 22 and becomes the last full row.
void GridShowRow(GridWidget g, int row) {
    XmLGridPart& p = g->grid;
    GridFlushLayout(g);
    if (row < 0 || row >= p.content.count) return;
    int full = GridFullVisibleRows(g);
    if (row < p.scroll_row)
        GridSetScrollRow(g, row);
    else if (row >= p.scroll_row + full)
        GridSetScrollRow(g, row - full + 1);
}

// Without clamp a point outside the rows gives -1; with it the nearest existing row is returned,
// so dropping past either edge still names a row. An empty grid gives -1 in both cases. With top
// row 10, contentY 25 and rows of 21, y = 70 is row 10 + 45 / 21 = 12.
int GridContentRowAtY(GridWidget g, int y, bool clamp) {
    const XmLGridPart& p = g->grid;
    GridFrame f = GridGetFrame(g);
    if (p.content.count == 0 || p.content_row_height == 0) return -1;
    int row;
    if (y < f.contentY) {
        if (!clamp) return -1;
        // One row above the top row, so a caller that scrolls to the result moves up one row at a
        // time.
        row = p.scroll_row - 1;
    } else {
        if (!clamp && y >= f.contentY + f.contentHeight) return -1;
        row = p.scroll_row + (y - f.contentY) / p.content_row_height;
    }
    if (clamp) return std::clamp(row, 0, p.content.count - 1);
    return row < p.content.count ? row : -1;
}

int GridColumnAtX(GridWidget g, int x) {
    GridFrame f = GridGetFrame(g);
    int left = f.x0;
    for (int c = 0; c < g->grid.column_count; ++c) {
        int w = GridColumnPixelWidth(g, c);
        if (x >= left && x < left + w) return c;
        left += w;
    }
    return -1;
}

extern "C" void GridScrollBarMoved(Widget, XtPointer client, XtPointer call) {
    auto* cbs = static_cast<XmScrollBarCallbackStruct*>(call);
    GridSetScrollRow(static_cast<GridWidget>(client), cbs->value);
}

extern "C" int XmLGridRowColumnToXY(Widget w, unsigned char rowType, int row,
                                    unsigned char columnType, int column, Boolean clipped,
                                    XRectangle* rect) {
    GridWidget g = GridFromWidget(w);
    if (!g || !rect || columnType != XmCONTENT) return -1;
    GridFlushLayout(g);
    // Replaces row and column by the origin of the covering span, so a covered cell reports the
    // rectangle of the whole span.
    if (!SpanOrigin(g, rowType, &row, &column)) return -1;
    const XmLGridPart& p = g->grid;
    const XmLGridRowTable* t = GridTable(g, rowType);
    const XmLGridCellRec* cell = GridCell(g, rowType, row, column);
    GridFrame f = GridGetFrame(g);
    int x = f.x0;
    for (int c = 0; c < column; ++c) x += GridColumnPixelWidth(g, c);
    int width = 0;
    for (int c = column; c <= column + cell->column_span && c < p.column_count; ++c)
        width += GridColumnPixelWidth(g, c);
    bool heading = rowType == XmHEADING;
    int rowHeight = heading ? p.heading_row_height : p.content_row_height;
    // Headings do not scroll. Content rows are placed relative to the top row, so rows scrolled
    // off above get a smaller y than contentY, possibly a negative one.
    int y = heading ? f.y0 + row * rowHeight : f.contentY + (row - p.scroll_row) * rowHeight;
    // A span may be set to reach past the last row; only existing rows count. In the last row a
    // row_span of 2 still gives one row height.
    int height = std::min(1 + cell->row_span, t->count - row) * rowHeight;
    XRectangle r;
    r.x = static_cast<short>(x);
    r.y = static_cast<short>(std::clamp(y, -kMaxWindowSize, kMaxWindowSize));
    r.width = static_cast<unsigned short>(width);
    r.height = static_cast<unsigned short>(height);
    if (clipped) {
        XRectangle area;
        area.x = static_cast<short>(f.x0);
        area.y = static_cast<short>(heading ? f.y0 : f.contentY);
        area.width = static_cast<unsigned short>(f.cellsWidth);
        area.height = static_cast<unsigned short>(heading ? f.headingHeight : f.contentHeight);
        if (y < -kMaxWindowSize || y > kMaxWindowSize) return -1;
        r = GridIntersect(x, y, width, height, area);
        if (r.width == 0 || r.height == 0) return -1;
    }
    *rect = r;
    return 0;
}

extern "C" int XmLGridXYToRowColumn(Widget w, int x, int y, unsigned char* rowType, int* row,
                                    unsigned char* columnType, int* column) {
    GridWidget g = GridFromWidget(w);
    if (!g) return -1;
    GridFlushLayout(g);
    const XmLGridPart& p = g->grid;
    GridFrame f = GridGetFrame(g);
    // cellsWidth leaves out the scroll bar, so a point on the bar belongs to no cell.
    if (x < f.x0 || x >= f.x0 + f.cellsWidth) return -1;
    int c = GridColumnAtX(g, x);
    if (c < 0) return -1;
    unsigned char type;
    int r;
    if (y >= f.y0 && y < f.contentY && p.heading_row_height > 0) {
        type = XmHEADING;
        r = (y - f.y0) / p.heading_row_height;
    } else {
        type = XmCONTENT;
        r = GridContentRowAtY(g, y, false);
    }
    // A point on a covered cell reports the span's origin. The outputs, each of which may be null,
    // are written only after this last test, so they stay untouched on failure.
    if (r < 0 || !SpanOrigin(g, type, &r, &c)) return -1;
    if (rowType) *rowType = type;
    if (row) *row = r;
    if (columnType) *columnType = XmCONTENT;
    if (column) *column = c;
    return 0;
}
