// grid_draw.cpp: drawing of the grid.
//
// Drawing touches only the rows on screen. A cell fills its whole area
// (background, contents, borders), so nothing is cleared first and
// scrolling repaints the content area without flicker; cells spanning
// rows above the scroll row are drawn clipped to the content area.
#include "grid/grid_internal.h"

#include <Xm/DrawP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <initializer_list>

namespace {

// A null fill_gc stands for all three GCs, since GridCreateGCs makes them and GridFreeGCs clears
// them together. The public redraw functions test this before they touch the window; the helpers
// below rely on that and do not test again.
bool CanDraw(GridWidget g) {
    return XtIsRealized(reinterpret_cast<Widget>(g)) && !g->grid.layout_frozen &&
           !g->grid.layout_pending && g->grid.fill_gc != nullptr;
}

// The GC's single clip slot is taken by the pixmap's own mask here, so the limits of cell and area
// are applied by arithmetic instead: the copied rectangle is cut down before the copy.
void DrawPixmap(GridWidget g, const XmLGridCellRec& cell, int x, int y, int w, int h, Pixel fg,
                Pixel bg, const XRectangle& clip) {
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    const XmLGridCellStyle& s = cell.style;
    int pw = cell.pixmap_width, ph = cell.pixmap_height;
    // Centring uses the full cell width and leaves the margins out: a 16-pixel pixmap in a
    // 100-pixel cell starts at x + 42. In a 10-pixel cell it starts at x - 3, and the
    // intersections below trim both ends.
    int px = s.alignment == XmALIGNMENT_LEFT    ? x + s.margin_left
             : s.alignment == XmALIGNMENT_RIGHT ? x + w - s.margin_right - pw
                                                : x + (w - pw) / 2;
    int py = y + (h - ph) / 2;
    XRectangle inner =
        GridIntersect(x + s.margin_left, y, w - s.margin_left - s.margin_right, h, clip);
    XRectangle r = GridIntersect(px, py, pw, ph, inner);
    if (r.width == 0 || r.height == 0) return;
    GC gc = g->grid.pixmap_gc;
    // Both values mean "no mask". XmUNSPECIFIED_PIXMAP is a non-zero Motif marker and no server
    // resource, so handing it to XSetClipMask would raise an X error.
    bool masked = cell.mask != XmUNSPECIFIED_PIXMAP && cell.mask != None;
    // Set for every pixmap, masked or not, because the GC keeps the mask of the cell drawn before.
    // The origin is the pixmap's uncut corner, so mask and image stay aligned when only part of it
    // is copied.
    XSetClipMask(dpy, gc, masked ? cell.mask : None);
    XSetClipOrigin(dpy, gc, px, py);
    // XCopyArea demands equal depths and fails with BadMatch otherwise. The source offset r.x - px
    // skips the columns trimmed on the left.
    if (cell.pixmap_depth == g->core.depth) {
        XCopyArea(dpy, cell.pixmap, win, gc, r.x - px, r.y - py, r.width, r.height, r.x, r.y);
    } else if (cell.pixmap_depth == 1) {
        // A bitmap has no colours of its own: its 1 bits take fg and its 0 bits bg, so it follows
        // the selection colours.
        XSetForeground(dpy, gc, fg);
        XSetBackground(dpy, gc, bg);
        XCopyPlane(dpy, cell.pixmap, win, gc, r.x - px, r.y - py, r.width, r.height, r.x, r.y, 1);
    }
    // A pixmap of any other depth cannot be shown in this window.
}

// Lines lie on the cell's outermost pixels, so neighbours never share one: a cell at x 10, 50
// wide, has its right line at 59 and the next cell begins at 60. Bottom and right come last and
// win the corners they share with top and left.
void DrawBorders(GridWidget g, const XmLGridCellStyle& s, bool heading, int x, int y, int w,
                 int h) {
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
        // LineOnOffDash leaves the gaps untouched, so the cell background filled earlier shows
        // through them.
        XSetLineAttributes(dpy, gc, 0, side.type == XmBORDER_DASH ? LineOnOffDash : LineSolid,
                           CapButt, JoinMiter);
        XDrawLine(dpy, win, gc, side.x1, side.y1, side.x2, side.y2);
    }
    XSetLineAttributes(dpy, gc, 0, LineSolid, CapButt, JoinMiter);
}

// Background and borders go through fill_gc, which DrawRows has already clipped to the area.
// Pixmap and text are drawn by other means and need clip passed along.
void DrawCell(GridWidget g, const XmLGridCellRec& cell, bool heading, bool selected, int x, int y,
              int w, int h, const XRectangle& clip) {
    const XmLGridPart& p = g->grid;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    const XmLGridCellStyle& s = cell.style;
    Pixel bg = selected ? p.select_background : s.background;
    Pixel fg = selected ? p.select_foreground : s.foreground;
    XSetForeground(dpy, p.fill_gc, bg);
    XFillRectangle(dpy, win, p.fill_gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (s.type == XmPIXMAP_CELL) {
        if (cell.pixmap != XmUNSPECIFIED_PIXMAP && cell.pixmap != None)
            DrawPixmap(g, cell, x, y, w, h, fg, bg, clip);
    } else if (cell.text) {
        // The text is laid out between the margins, but glyphs that reach
        // past their origin may ink the margins: only the cell clips them.
        int textWidth = w - s.margin_left - s.margin_right;
        XRectangle area = GridIntersect(x, y, w, h, clip);
        if (textWidth > 0 && area.width > 0 && area.height > 0)
            GridDrawText(g, cell, x + s.margin_left, y, textWidth, h, fg, area);
    }
    DrawBorders(g, s, heading, x, y, w, h);
}

// Draws rows first..last of a type whose row 0 would sit at top, clipped to
// the area; covered cells are drawn by the cell that spans them.
void DrawRows(GridWidget g, unsigned char type, int first, int last, int top,
              const XRectangle& area) {
    XmLGridPart& p = g->grid;
    XmLGridRowTable* t = GridTable(g, type);
    int rowHeight = type == XmHEADING ? p.heading_row_height : p.content_row_height;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    // Callers may pass a range reaching beyond the table. An empty table makes last -1, which ends
    // the call below.
    first = std::max(first, 0);
    last = std::min(last, t->count - 1);
    if (first > last || area.width == 0 || area.height == 0) return;
    // Keeps a spanning cell that starts above the scroll row from painting over the headings.
    XSetClipRectangles(dpy, p.fill_gc, 0, 0, const_cast<XRectangle*>(&area), 1, Unsorted);
    int x0 = area.x;
    for (int r = first; r <= last; ++r) {
        // Rows above the area get a smaller y. With the content at 30, 20-pixel rows and scroll
        // row 5, top is -70: row 5 lands at 30 and row 4 at 10.
        int y = top + r * rowHeight;
        bool selected = type == XmCONTENT && t->selected[r];
        int x = x0;
        for (int c = 0; c < p.column_count; ++c) {
            int w = GridColumnPixelWidth(g, c);
            const XmLGridCellRec& cell = t->cells[static_cast<size_t>(r) * p.column_count + c];
            if (!cell.covered) {
                int cw = w;
                // column_span counts the columns beyond the cell's own, so 0 is a plain cell and 2
                // at column 1 covers columns 1 to 3. Spans running past the last column are cut
                // there.
                for (int cc = c + 1; cc <= c + cell.column_span && cc < p.column_count; ++cc)
                    cw += GridColumnPixelWidth(g, cc);
                // Cut at the table's end likewise: in a table of 10 rows, row 8 with a row_span of
                // 3 gets 2 rows, not 4.
                int rows = std::min(1 + cell.row_span, t->count - r);
                DrawCell(g, cell, type == XmHEADING, selected, x, y, cw, rows * rowHeight, area);
            }
            // Advances by the column's own width, also under covered cells, so x stays at the
            // column's edge whatever the spans.
            x += w;
        }
        // Past the last column the row shows the grid's own background.
        if (x < area.x + area.width) {
            XSetForeground(dpy, p.fill_gc, g->core.background_pixel);
            XFillRectangle(dpy, win, p.fill_gc, x, y,
                           static_cast<unsigned>(area.x + area.width - x),
                           static_cast<unsigned>(rowHeight));
        }
        // Drawn after the row's cells, whose backgrounds would otherwise paint over it.
        if (type == XmCONTENT && p.has_focus && r == p.focus_row) {
            int right = std::min(x, area.x + static_cast<int>(area.width)) - 1;
            XSetForeground(dpy, p.fill_gc, selected ? p.select_foreground : g->manager.foreground);
            XSetLineAttributes(dpy, p.fill_gc, 0, LineOnOffDash, CapButt, JoinMiter);
            // XDrawRectangle inks one pixel more than the width and height given. With x0 2 and
            // right 101 the outline runs from 3 to 100; in a 20-pixel row it runs from y + 1 to y
            // + 17, clear of the bottom border at y + 19.
            XDrawRectangle(dpy, win, p.fill_gc, x0 + 1, y + 1,
                           static_cast<unsigned>(std::max(0, right - x0 - 2)),
                           static_cast<unsigned>(std::max(0, rowHeight - 4)));
            XSetLineAttributes(dpy, p.fill_gc, 0, LineSolid, CapButt, JoinMiter);
        }
    }
    // The callers fill the background below the rows with this GC. With no content rows, a clip
    // left over from the headings would suppress that fill.
    XSetClipMask(dpy, p.fill_gc, None);
}

// Last content row at least partly on screen.
int LastVisibleRow(GridWidget g, const GridFrame& f) {
    const XmLGridPart& p = g->grid;
    // Avoids dividing by zero; -1 makes the callers' row range empty.
    if (p.content_row_height == 0) return -1;
    // Rounds up to count a partly shown row: 95 pixels of 20-pixel rows show 5, so scroll row 3
    // gives row 7.
    int shown = (f.contentHeight + p.content_row_height - 1) / p.content_row_height;
    return std::min(p.content.count - 1, p.scroll_row + shown - 1);
}

XRectangle ContentArea(const GridFrame& f) {
    XRectangle r;
    r.x = static_cast<short>(f.x0);
    r.y = static_cast<short>(f.contentY);
    // A negative size would wrap to a huge unsigned value; 0 makes DrawRows return at once.
    r.width = static_cast<unsigned short>(std::max(0, f.cellsWidth));
    r.height = static_cast<unsigned short>(std::max(0, f.contentHeight));
    return r;
}

void DrawContent(GridWidget g, const GridFrame& f, int first, int last) {
    const XmLGridPart& p = g->grid;
    int span = p.content.has_spans ? p.content.max_row_span : 0;
    // A covered row is painted only by the cell spanning it, so the lower bound moves up by the
    // longest row span in the table.
    first = std::max(first, p.scroll_row - span);
    last = std::min(last, LastVisibleRow(g, f));
    DrawRows(g, XmCONTENT, first, last, f.contentY - p.scroll_row * p.content_row_height,
             ContentArea(f));
}

}  // namespace

void GridCreateGCs(GridWidget g) {
    XmLGridPart& p = g->grid;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    Window win = XtWindow(reinterpret_cast<Widget>(g));
    XGCValues values;
    // Otherwise every pixmap copy would make the server send a GraphicsExpose or NoExpose event.
    values.graphics_exposures = False;
    for (GC* gc : {&p.fill_gc, &p.text_gc, &p.pixmap_gc})
        if (*gc == nullptr) *gc = XCreateGC(dpy, win, GCGraphicsExposures, &values);
    GridTextRealize(g);
}

// Clearing the pointers makes CanDraw refuse later redraws and lets GridCreateGCs start afresh.
void GridFreeGCs(GridWidget g) {
    XmLGridPart& p = g->grid;
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
    for (GC* gc : {&p.fill_gc, &p.text_gc, &p.pixmap_gc}) {
        if (*gc) XFreeGC(dpy, *gc);
        *gc = nullptr;
    }
    GridTextUnrealize(g);
}

void GridRedrawAll(GridWidget g) {
    if (!CanDraw(g)) return;
    XmLGridPart& p = g->grid;
    auto* w = reinterpret_cast<Widget>(g);
    Display* dpy = XtDisplay(w);
    Window win = XtWindow(w);
    GridFrame f = GridGetFrame(g);

    XRectangle headingArea;
    headingArea.x = static_cast<short>(f.x0);
    headingArea.y = static_cast<short>(f.y0);
    headingArea.width = static_cast<unsigned short>(f.cellsWidth);
    headingArea.height = static_cast<unsigned short>(f.headingHeight);
    DrawRows(g, XmHEADING, 0, p.heading.count - 1, f.y0, headingArea);
    DrawContent(g, f, 0, p.content.count - 1);

    // Below the last content row: the grid's background.
    int drawnTo =
        f.contentY + std::max(0, LastVisibleRow(g, f) - p.scroll_row + 1) * p.content_row_height;
    int bottom = f.contentY + f.contentHeight;
    // A partly shown last row puts drawnTo past bottom: from 30, five 20-pixel rows end at 130
    // while 95 pixels of content end at 125, so nothing is left to fill.
    if (drawnTo < bottom && f.cellsWidth > 0) {
        XSetForeground(dpy, p.fill_gc, w->core.background_pixel);
        XFillRectangle(dpy, win, p.fill_gc, f.x0, drawnTo, static_cast<unsigned>(f.cellsWidth),
                       static_cast<unsigned>(bottom - drawnTo));
    }
    XmeDrawShadows(dpy, win, g->manager.top_shadow_GC, g->manager.bottom_shadow_GC, 0, 0,
                   w->core.width, w->core.height, g->manager.shadow_thickness, XmSHADOW_IN);
}

// DrawContent drops rows off screen, so callers need not check visibility. The background below
// the last row is not repainted.
void GridRedrawContentRows(GridWidget g, int first, int last) {
    if (!CanDraw(g)) return;
    DrawContent(g, GridGetFrame(g), first, last);
}

// Leaves headings and shadow as they are, for changes that affect the content rows alone.
void GridRedrawContentArea(GridWidget g) {
    if (!CanDraw(g)) return;
    XmLGridPart& p = g->grid;
    GridFrame f = GridGetFrame(g);
    XRectangle area = ContentArea(f);
    DrawContent(g, f, p.scroll_row, p.content.count - 1);
    int drawnTo =
        f.contentY + std::max(0, LastVisibleRow(g, f) - p.scroll_row + 1) * p.content_row_height;
    int bottom = area.y + area.height;
    if (drawnTo < bottom) {
        Display* dpy = XtDisplay(reinterpret_cast<Widget>(g));
        XSetForeground(dpy, p.fill_gc, g->core.background_pixel);
        XFillRectangle(dpy, XtWindow(reinterpret_cast<Widget>(g)), p.fill_gc, area.x, drawnTo,
                       area.width, static_cast<unsigned>(bottom - drawnTo));
    }
}

// The exposed region is ignored and the whole grid redrawn. With a layout pending, GridRedrawAll
// would return without drawing, so the layout is run here instead.
extern "C" void GridExpose(Widget w, XEvent*, Region) {
    auto* g = reinterpret_cast<GridWidget>(w);
    if (g->grid.layout_pending)
        GridLayoutNow(g, true);
    else
        GridRedrawAll(g);
}
