// grid_draw.cpp: layout, drawing and scrolling of the grid.
//
// Layout is coalesced: anything that changes sizes only schedules one
// layout pass for the next turn of the event loop (a zero timeout), so
// filling 100,000 rows one call at a time sizes the scroll bar once, not
// 100,000 times. Drawing touches only the rows on screen; every row of a
// type has the same height, so they follow from the scroll row directly.
#include "grid/grid_internal.h"

#include <Xm/DrawP.h>
#include <Xm/ScrollBar.h>
#include <Xm/XmP.h>

#include <algorithm>

namespace {

constexpr int kRowPadding = 2;       // pixels above and below a row's contents
constexpr int kColumnPadding = 4;    // pixels added to a column's character width
constexpr int kMaxWindowSize = 32767;
constexpr char kMeasureText[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Where things are inside the window.
struct Frame {
    int x0, y0;          // top left of the cells
    int cellsWidth;      // left of the scroll bar
    int innerHeight;
    int headingHeight;
    int contentY;
    int contentHeight;
};

Frame GetFrame(GridWidget g) {
    const XmLGridPart& p = g->grid;
    int st = g->manager.shadow_thickness;
    Frame f;
    f.x0 = st;
    f.y0 = st;
    int innerWidth = std::max(0, static_cast<int>(g->core.width) - 2 * st);
    f.innerHeight = std::max(0, static_cast<int>(g->core.height) - 2 * st);
    int bar = p.scroll_bar_shown ? p.vertical_scroll_bar->core.width : 0;
    f.cellsWidth = std::max(0, innerWidth - bar);
    f.headingHeight = std::min(f.innerHeight, p.heading.count * static_cast<int>(p.heading_row_height));
    f.contentY = f.y0 + f.headingHeight;
    f.contentHeight = f.innerHeight - f.headingHeight;
    return f;
}

void ComputeRowHeights(GridWidget g) {
    XmLGridPart& p = g->grid;
    int line = p.line_height;
    p.content_row_height =
        static_cast<Dimension>(std::max(line, static_cast<int>(p.max_content_pixmap_height)) + 2 * kRowPadding + 1);
    p.heading_row_height =
        static_cast<Dimension>(std::max(line, static_cast<int>(p.max_heading_pixmap_height)) + 2 * kRowPadding + 1);
}

int ColumnsWidth(GridWidget g) {
    int total = 0;
    for (int c = 0; c < g->grid.column_count; ++c) total += GridColumnPixelWidth(g, c);
    return total;
}

bool CanDraw(GridWidget g) {
    return XtIsRealized(reinterpret_cast<Widget>(g)) && !g->grid.layout_frozen && !g->grid.layout_pending &&
           g->grid.fill_gc != nullptr;
}

extern "C" void LayoutTimer(XtPointer client, XtIntervalId*) {
    auto* g = static_cast<GridWidget>(client);
    g->grid.layout_timer = 0;
    GridLayoutNow(g, true);
}

unsigned char StringAlignment(unsigned char a) {
    if (a == XmALIGNMENT_LEFT) return XmALIGNMENT_BEGINNING;
    if (a == XmALIGNMENT_RIGHT) return XmALIGNMENT_END;
    return XmALIGNMENT_CENTER;
}

XRectangle Intersect(int x, int y, int w, int h, const XRectangle& clip) {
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

void DrawPixmap(GridWidget g, const XmLGridCellRec& cell, int x, int y, int w, int h, Pixel fg, Pixel bg,
                const XRectangle& clip) {
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    const XmLGridCellStyle& s = cell.style;
    int pw = cell.pixmap_width, ph = cell.pixmap_height;
    int px = s.alignment == XmALIGNMENT_LEFT    ? x + s.margin_left
             : s.alignment == XmALIGNMENT_RIGHT ? x + w - s.margin_right - pw
                                                : x + (w - pw) / 2;
    int py = y + (h - ph) / 2;
    XRectangle inner = Intersect(x + s.margin_left, y, w - s.margin_left - s.margin_right, h, clip);
    XRectangle r = Intersect(px, py, pw, ph, inner);
    if (r.width == 0 || r.height == 0) return;
    GC gc = g->grid.pixmap_gc;
    bool masked = cell.mask != XmUNSPECIFIED_PIXMAP && cell.mask != None;
    XSetClipMask(dpy, gc, masked ? cell.mask : None);
    XSetClipOrigin(dpy, gc, px, py);
    if (cell.pixmap_depth == g->core.depth) {
        XCopyArea(dpy, cell.pixmap, win, gc, r.x - px, r.y - py, r.width, r.height, r.x, r.y);
    } else if (cell.pixmap_depth == 1) {
        XSetForeground(dpy, gc, fg);
        XSetBackground(dpy, gc, bg);
        XCopyPlane(dpy, cell.pixmap, win, gc, r.x - px, r.y - py, r.width, r.height, r.x, r.y, 1);
    }
    // A pixmap of any other depth cannot be shown in this window.
}

void DrawBorders(GridWidget g, const XmLGridCellStyle& s, bool heading, int x, int y, int w, int h) {
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    GC gc = g->grid.fill_gc;
    struct Side {
        unsigned char type;
        bool lit;  // heading cells draw their top and left lines lit, for a raised look
        int x1, y1, x2, y2;
    } sides[] = {
        {s.border_top, heading, x, y, x + w - 1, y},
        {s.border_left, heading, x, y, x, y + h - 1},
        {s.border_bottom, false, x, y + h - 1, x + w - 1, y + h - 1},
        {s.border_right, false, x + w - 1, y, x + w - 1, y + h - 1},
    };
    for (const Side& side : sides) {
        if (side.type == XmBORDER_NONE) continue;
        XSetForeground(dpy, gc, side.lit ? g->manager.top_shadow_color : s.border_color);
        XSetLineAttributes(dpy, gc, 0, side.type == XmBORDER_DASH ? LineOnOffDash : LineSolid, CapButt, JoinMiter);
        XDrawLine(dpy, win, gc, side.x1, side.y1, side.x2, side.y2);
    }
    XSetLineAttributes(dpy, gc, 0, LineSolid, CapButt, JoinMiter);
}

void DrawCell(GridWidget g, const XmLGridCellRec& cell, bool heading, bool selected, int x, int y, int w, int h,
              const XRectangle& clip) {
    const XmLGridPart& p = g->grid;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    const XmLGridCellStyle& s = cell.style;
    Pixel bg = selected ? p.select_background : s.background;
    Pixel fg = selected ? p.select_foreground : s.foreground;
    XSetForeground(dpy, p.fill_gc, bg);
    XFillRectangle(dpy, win, p.fill_gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (s.type == XmPIXMAP_CELL) {
        if (cell.pixmap != XmUNSPECIFIED_PIXMAP && cell.pixmap != None) DrawPixmap(g, cell, x, y, w, h, fg, bg, clip);
    } else if (cell.string) {
        int textWidth = w - s.margin_left - s.margin_right;
        XRectangle inner = Intersect(x + s.margin_left, y, textWidth, h, clip);
        if (textWidth > 0 && inner.width > 0 && inner.height > 0) {
            int textHeight = XmStringHeight(p.render_table, cell.string);
            XSetForeground(dpy, p.text_gc, fg);
            XmStringDraw(dpy, win, p.render_table, cell.string, p.text_gc, static_cast<Position>(x + s.margin_left),
                         static_cast<Position>(y + (h - textHeight) / 2), static_cast<Dimension>(textWidth),
                         StringAlignment(s.alignment), XmSTRING_DIRECTION_L_TO_R, &inner);
        }
    }
    DrawBorders(g, s, heading, x, y, w, h);
}

// Draws rows first..last of a type whose row 0 would sit at top, clipped to
// the area; covered cells are drawn by the cell that spans them.
void DrawRows(GridWidget g, unsigned char type, int first, int last, int top, const XRectangle& area) {
    XmLGridPart& p = g->grid;
    XmLGridRowTable* t = GridTable(g, type);
    int rowHeight = type == XmHEADING ? p.heading_row_height : p.content_row_height;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    first = std::max(first, 0);
    last = std::min(last, t->count - 1);
    if (first > last || area.width == 0 || area.height == 0) return;
    XSetClipRectangles(dpy, p.fill_gc, 0, 0, const_cast<XRectangle*>(&area), 1, Unsorted);
    int x0 = area.x;
    for (int r = first; r <= last; ++r) {
        int y = top + r * rowHeight;
        bool selected = type == XmCONTENT && t->selected[r];
        int x = x0;
        for (int c = 0; c < p.column_count; ++c) {
            int w = GridColumnPixelWidth(g, c);
            const XmLGridCellRec& cell = t->cells[static_cast<size_t>(r) * p.column_count + c];
            if (!cell.covered) {
                int cw = w;
                for (int cc = c + 1; cc <= c + cell.column_span && cc < p.column_count; ++cc)
                    cw += GridColumnPixelWidth(g, cc);
                int rows = std::min(1 + cell.row_span, t->count - r);
                DrawCell(g, cell, type == XmHEADING, selected, x, y, cw, rows * rowHeight, area);
            }
            x += w;
        }
        // Past the last column the row shows the grid's own background.
        if (x < area.x + area.width) {
            XSetForeground(dpy, p.fill_gc, g->core.background_pixel);
            XFillRectangle(dpy, win, p.fill_gc, x, y, static_cast<unsigned>(area.x + area.width - x),
                           static_cast<unsigned>(rowHeight));
        }
        if (type == XmCONTENT && p.has_focus && r == p.focus_row) {
            int right = std::min(x, area.x + static_cast<int>(area.width)) - 1;
            XSetForeground(dpy, p.fill_gc, selected ? p.select_foreground : g->manager.foreground);
            XSetLineAttributes(dpy, p.fill_gc, 0, LineOnOffDash, CapButt, JoinMiter);
            XDrawRectangle(dpy, win, p.fill_gc, x0 + 1, y + 1, static_cast<unsigned>(std::max(0, right - x0 - 2)),
                           static_cast<unsigned>(std::max(0, rowHeight - 4)));
            XSetLineAttributes(dpy, p.fill_gc, 0, LineSolid, CapButt, JoinMiter);
        }
    }
    XSetClipMask(dpy, p.fill_gc, None);
}

// Last content row at least partly on screen.
int LastVisibleRow(GridWidget g, const Frame& f) {
    const XmLGridPart& p = g->grid;
    if (p.content_row_height == 0) return -1;
    int shown = (f.contentHeight + p.content_row_height - 1) / p.content_row_height;
    return std::min(p.content.count - 1, p.scroll_row + shown - 1);
}

XRectangle ContentArea(const Frame& f) {
    XRectangle r;
    r.x = static_cast<short>(f.x0);
    r.y = static_cast<short>(f.contentY);
    r.width = static_cast<unsigned short>(std::max(0, f.cellsWidth));
    r.height = static_cast<unsigned short>(std::max(0, f.contentHeight));
    return r;
}

void DrawContent(GridWidget g, const Frame& f, int first, int last) {
    const XmLGridPart& p = g->grid;
    int span = p.content.has_spans ? p.content.max_row_span : 0;
    first = std::max(first, p.scroll_row - span);
    last = std::min(last, LastVisibleRow(g, f));
    DrawRows(g, XmCONTENT, first, last, f.contentY - p.scroll_row * p.content_row_height, ContentArea(f));
}

}  // namespace

int GridColumnPixelWidth(GridWidget g, int column) {
    return g->grid.column_recs[column].width * g->grid.char_width + kColumnPadding;
}

void GridComputeMetrics(GridWidget g) {
    XmLGridPart& p = g->grid;
    XmString s = XmStringCreateLocalized(const_cast<char*>(kMeasureText));
    constexpr int kLength = sizeof(kMeasureText) - 1;
    int width = p.render_table ? XmStringWidth(p.render_table, s) : 0;
    int height = p.render_table ? XmStringHeight(p.render_table, s) : 0;
    XmStringFree(s);
    p.char_width = static_cast<Dimension>(std::max(1, (width + kLength - 1) / kLength));
    p.line_height = static_cast<Dimension>(std::max(1, height));
    ComputeRowHeights(g);
}

void GridCreateGCs(GridWidget g) {
    XmLGridPart& p = g->grid;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    XGCValues values;
    values.graphics_exposures = False;
    for (GC* gc : {&p.fill_gc, &p.text_gc, &p.pixmap_gc})
        if (*gc == nullptr) *gc = XCreateGC(dpy, win, GCGraphicsExposures, &values);
}

void GridFreeGCs(GridWidget g) {
    XmLGridPart& p = g->grid;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    for (GC* gc : {&p.fill_gc, &p.text_gc, &p.pixmap_gc}) {
        if (*gc) XFreeGC(dpy, *gc);
        *gc = nullptr;
    }
}

void GridPreferredSize(GridWidget g, Dimension* width, Dimension* height) {
    XmLGridPart& p = g->grid;
    ComputeRowHeights(g);
    int st = g->manager.shadow_thickness;
    int w = ColumnsWidth(g) + 2 * st + (p.scroll_bar_shown ? p.vertical_scroll_bar->core.width : 0);
    long h = 2L * st + static_cast<long>(p.heading.count) * p.heading_row_height +
             static_cast<long>(p.content.count) * p.content_row_height;
    *width = static_cast<Dimension>(std::min(w, kMaxWindowSize));
    *height = static_cast<Dimension>(std::min(h, static_cast<long>(kMaxWindowSize)));
}

void GridScheduleLayout(GridWidget g) {
    XmLGridPart& p = g->grid;
    p.layout_pending = True;
    if (p.layout_frozen || p.in_layout || p.layout_timer) return;
    p.layout_timer = XtAppAddTimeOut(XtWidgetToApplicationContext(reinterpret_cast<Widget>(g)), 0, LayoutTimer, g);
}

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
    if (p.in_layout) return;
    p.in_layout = True;
    ComputeRowHeights(g);

    // Ask the parent for the size of the rows and columns where the size
    // policy is variable; it may grant less, which the scroll bar covers.
    if (mayAskParent && (p.horizontal_size_policy == XmVARIABLE || p.vertical_size_policy == XmVARIABLE)) {
        Dimension pw, ph;
        GridPreferredSize(g, &pw, &ph);
        Dimension wantW = p.horizontal_size_policy == XmVARIABLE && pw > 0 ? pw : w->core.width;
        Dimension wantH = p.vertical_size_policy == XmVARIABLE && ph > 0 ? ph : w->core.height;
        if (wantW != w->core.width || wantH != w->core.height) {
            Dimension gotW, gotH;
            if (XtMakeResizeRequest(w, wantW, wantH, &gotW, &gotH) == XtGeometryAlmost)
                XtMakeResizeRequest(w, gotW, gotH, nullptr, nullptr);
        }
    }

    Widget bar = p.vertical_scroll_bar;
    Frame f = GetFrame(g);
    long rowsHeight = static_cast<long>(p.content.count) * p.content_row_height;
    bool needBar = rowsHeight > f.contentHeight && f.contentHeight > 0;
    if (needBar != static_cast<bool>(p.scroll_bar_shown)) {
        p.scroll_bar_shown = needBar;
        if (needBar) XtManageChild(bar); else XtUnmanageChild(bar);
        f = GetFrame(g);
    }
    int full = GridFullVisibleRows(g);
    int maxTop = std::max(0, p.content.count - full);
    p.scroll_row = std::clamp(p.scroll_row, 0, maxTop);
    if (needBar) {
        int st = g->manager.shadow_thickness;
        XtConfigureWidget(bar, static_cast<Position>(w->core.width - st - bar->core.width),
                          static_cast<Position>(st), bar->core.width,
                          static_cast<Dimension>(std::max(1, f.innerHeight)), 0);
        int slider = std::max(1, std::min(full, p.content.count));
        XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, std::max(1, p.content.count), XmNsliderSize, slider,
                      XmNvalue, p.scroll_row, XmNincrement, 1, XmNpageIncrement, std::max(1, full), nullptr);
    }
    // Managing the bar may have asked for another layout; this one covers it.
    if (p.layout_timer) XtRemoveTimeOut(p.layout_timer);
    p.layout_timer = 0;
    p.layout_pending = False;
    p.in_layout = False;
    GridRedrawAll(g);
}

int GridFullVisibleRows(GridWidget g) {
    const XmLGridPart& p = g->grid;
    if (p.content_row_height == 0) return 1;
    return std::max(1, GetFrame(g).contentHeight / static_cast<int>(p.content_row_height));
}

void GridSetScrollRow(GridWidget g, int row) {
    XmLGridPart& p = g->grid;
    GridFlushLayout(g);
    int maxTop = std::max(0, p.content.count - GridFullVisibleRows(g));
    row = std::clamp(row, 0, maxTop);
    if (row == p.scroll_row) return;
    p.scroll_row = row;
    if (p.scroll_bar_shown) XtVaSetValues(p.vertical_scroll_bar, XmNvalue, row, nullptr);
    if (CanDraw(g)) {
        Frame f = GetFrame(g);
        XRectangle area = ContentArea(f);
        DrawContent(g, f, row, p.content.count - 1);
        int drawnTo = f.contentY + (LastVisibleRow(g, f) - row + 1) * p.content_row_height;
        int bottom = area.y + area.height;
        if (drawnTo < bottom) {
            Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
            XSetForeground(dpy, p.fill_gc, g->core.background_pixel);
            XFillRectangle(dpy, XtWindow(reinterpret_cast<Widget>(g)), p.fill_gc, area.x, drawnTo, area.width,
                           static_cast<unsigned>(bottom - drawnTo));
        }
    }
}

void GridShowRow(GridWidget g, int row) {
    XmLGridPart& p = g->grid;
    GridFlushLayout(g);
    if (row < 0 || row >= p.content.count) return;
    int full = GridFullVisibleRows(g);
    if (row < p.scroll_row) GridSetScrollRow(g, row);
    else if (row >= p.scroll_row + full) GridSetScrollRow(g, row - full + 1);
}

void GridRedrawAll(GridWidget g) {
    if (!CanDraw(g)) return;
    XmLGridPart& p = g->grid;
    auto* w = reinterpret_cast<Widget>(g);
    Display* dpy = XtDisplay(w);
    Window win = XtWindow(w);
    Frame f = GetFrame(g);

    XRectangle headingArea;
    headingArea.x = static_cast<short>(f.x0);
    headingArea.y = static_cast<short>(f.y0);
    headingArea.width = static_cast<unsigned short>(f.cellsWidth);
    headingArea.height = static_cast<unsigned short>(f.headingHeight);
    DrawRows(g, XmHEADING, 0, p.heading.count - 1, f.y0, headingArea);
    DrawContent(g, f, 0, p.content.count - 1);

    // Below the last content row: the grid's background.
    int drawnTo = f.contentY + std::max(0, LastVisibleRow(g, f) - p.scroll_row + 1) * p.content_row_height;
    int bottom = f.contentY + f.contentHeight;
    if (drawnTo < bottom && f.cellsWidth > 0) {
        XSetForeground(dpy, p.fill_gc, w->core.background_pixel);
        XFillRectangle(dpy, win, p.fill_gc, f.x0, drawnTo, static_cast<unsigned>(f.cellsWidth),
                       static_cast<unsigned>(bottom - drawnTo));
    }
    XmeDrawShadows(dpy, win, g->manager.top_shadow_GC, g->manager.bottom_shadow_GC, 0, 0, w->core.width,
                   w->core.height, g->manager.shadow_thickness, XmSHADOW_IN);
}

void GridRedrawContentRows(GridWidget g, int first, int last) {
    if (!CanDraw(g)) return;
    DrawContent(g, GetFrame(g), first, last);
}

int GridContentRowAtY(GridWidget g, int y, bool clamp) {
    const XmLGridPart& p = g->grid;
    Frame f = GetFrame(g);
    if (p.content.count == 0 || p.content_row_height == 0) return -1;
    int row;
    if (y < f.contentY) {
        if (!clamp) return -1;
        row = p.scroll_row - 1;
    } else {
        if (!clamp && y >= f.contentY + f.contentHeight) return -1;
        row = p.scroll_row + (y - f.contentY) / p.content_row_height;
    }
    if (clamp) return std::clamp(row, 0, p.content.count - 1);
    return row < p.content.count ? row : -1;
}

int GridColumnAtX(GridWidget g, int x) {
    Frame f = GetFrame(g);
    int left = f.x0;
    for (int c = 0; c < g->grid.column_count; ++c) {
        int w = GridColumnPixelWidth(g, c);
        if (x >= left && x < left + w) return c;
        left += w;
    }
    return -1;
}

extern "C" void GridExpose(Widget w, XEvent*, Region) {
    auto* g = reinterpret_cast<GridWidget>(w);
    if (g->grid.layout_pending) GridLayoutNow(g, true); else GridRedrawAll(g);
}

extern "C" void GridScrollBarMoved(Widget, XtPointer client, XtPointer call) {
    auto* cbs = static_cast<XmScrollBarCallbackStruct*>(call);
    GridSetScrollRow(static_cast<GridWidget>(client), cbs->value);
}

namespace {

// The cell drawn over (row, column): the cell itself, or the span origin
// that covers it.
bool SpanOrigin(GridWidget g, unsigned char type, int* row, int* column) {
    XmLGridRowTable* t = GridTable(g, type);
    const XmLGridCellRec* cell = GridCell(g, type, *row, *column);
    if (!cell) return false;
    if (!cell->covered) return true;
    for (int r = *row; r >= 0 && r >= *row - t->max_row_span; --r) {
        for (int c = *column; c >= 0; --c) {
            const XmLGridCellRec* o = GridCell(g, type, r, c);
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

extern "C" int XmLGridRowColumnToXY(Widget w, unsigned char rowType, int row, unsigned char columnType, int column,
                                    Boolean clipped, XRectangle* rect) {
    GridWidget g = GridFromWidget(w);
    if (!g || !rect || columnType != XmCONTENT) return -1;
    GridFlushLayout(g);
    if (!SpanOrigin(g, rowType, &row, &column)) return -1;
    const XmLGridPart& p = g->grid;
    const XmLGridRowTable* t = GridTable(g, rowType);
    const XmLGridCellRec* cell = GridCell(g, rowType, row, column);
    Frame f = GetFrame(g);
    int x = f.x0;
    for (int c = 0; c < column; ++c) x += GridColumnPixelWidth(g, c);
    int width = 0;
    for (int c = column; c <= column + cell->column_span && c < p.column_count; ++c) width += GridColumnPixelWidth(g, c);
    bool heading = rowType == XmHEADING;
    int rowHeight = heading ? p.heading_row_height : p.content_row_height;
    int y = heading ? f.y0 + row * rowHeight : f.contentY + (row - p.scroll_row) * rowHeight;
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
        r = Intersect(x, y, width, height, area);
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
    Frame f = GetFrame(g);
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
    if (r < 0 || !SpanOrigin(g, type, &r, &c)) return -1;
    if (rowType) *rowType = type;
    if (row) *row = r;
    if (columnType) *columnType = XmCONTENT;
    if (column) *column = c;
    return 0;
}
