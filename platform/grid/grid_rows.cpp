// grid_rows.cpp: rows, columns and cells of the grid, and the cell and
// column values that XtSetValues and XtGetValues address.
//
// Each row type keeps its cells in one row-major array that grows by
// doubling, so appending a row is amortised constant time and row n is at
// cells[n * column_count]. New cells copy their column's defaults for the
// row type; a cell never refers back to its column, so later changes of the
// defaults touch only cells created afterwards.
#include "grid/grid_internal.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int kMinRowCapacity = 16;

XmLGridCellStyle* ColumnDefaults(XmLGridColumnRec& c, unsigned char rowType) {
    return rowType == XmHEADING ? &c.heading_defaults : &c.content_defaults;
}

void InitCell(XmLGridCellRec* cell, const XmLGridCellStyle& style) {
    std::memset(cell, 0, sizeof(*cell));
    cell->pixmap = XmUNSPECIFIED_PIXMAP;
    cell->mask = XmUNSPECIFIED_PIXMAP;
    cell->style = style;
}

void FreeCells(XmLGridCellRec* cells, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (cells[i].string) XmStringFree(cells[i].string);
    }
}

void EnsureRowCapacity(GridWidget g, XmLGridRowTable& t, int rows, bool withSelection) {
    if (rows <= t.capacity) return;
    int capacity = t.capacity < kMinRowCapacity ? kMinRowCapacity : t.capacity;
    while (capacity < rows) capacity *= 2;
    size_t cols = static_cast<size_t>(g->grid.column_count);
    if (cols > 0) {
        t.cells = static_cast<XmLGridCellRec*>(GridRealloc(g, t.cells, sizeof(XmLGridCellRec) * cols * capacity));
    }
    if (withSelection) {
        t.selected = static_cast<unsigned char*>(GridRealloc(g, t.selected, static_cast<size_t>(capacity)));
    }
    t.capacity = capacity;
}

// Marks the cells hidden under spans; spans are rare (headings), so the
// whole table is recomputed whenever one changes or rows move under it.
void RecomputeCovered(GridWidget g, XmLGridRowTable& t) {
    int cols = g->grid.column_count;
    int maxSpan = 0;
    bool any = false;
    for (int i = 0; i < t.count * cols; ++i) t.cells[i].covered = False;
    for (int r = 0; r < t.count; ++r) {
        for (int c = 0; c < cols; ++c) {
            XmLGridCellRec& cell = t.cells[static_cast<size_t>(r) * cols + c];
            if (cell.covered || (cell.row_span == 0 && cell.column_span == 0)) continue;
            any = true;
            if (cell.row_span > maxSpan) maxSpan = cell.row_span;
            int lastRow = r + cell.row_span < t.count ? r + cell.row_span : t.count - 1;
            int lastCol = c + cell.column_span < cols ? c + cell.column_span : cols - 1;
            for (int rr = r; rr <= lastRow; ++rr)
                for (int cc = c; cc <= lastCol; ++cc)
                    if (rr != r || cc != c) t.cells[static_cast<size_t>(rr) * cols + cc].covered = True;
        }
    }
    t.max_row_span = maxSpan;
    t.has_spans = any;
}

// Keeps the anchor and the location cursor on the same rows when rows are
// inserted (delta > 0) or removed (delta < 0) at position.
void ShiftCursorRows(XmLGridPart& p, int position, int delta) {
    for (int* row : {&p.anchor_row, &p.focus_row}) {
        if (delta > 0 && *row >= position) {
            *row += delta;
        } else if (delta < 0 && *row >= position - delta) {
            *row += delta;
        } else if (delta < 0 && *row >= position) {
            *row = position;
        }
        if (*row >= p.content.count) *row = p.content.count - 1;
        if (*row < 0) *row = 0;
    }
}

void SyncCounts(GridWidget g) {
    g->grid.rows = g->grid.content.count;
    g->grid.heading_rows = g->grid.heading.count;
    g->grid.columns = g->grid.column_count;
}

// Geometry of a pixmap, remembered for the few pixmaps a grid shows over
// and over (its icons), so that filling many rows costs no round trips.
void PixmapGeometry(GridWidget g, Pixmap pixmap, unsigned short* w, unsigned short* h, unsigned char* depth) {
    auto& slot = g->grid.pixmap_cache[pixmap % XtNumber(g->grid.pixmap_cache)];
    if (slot.pixmap != pixmap) {
        Window root;
        int x, y;
        unsigned int pw = 0, ph = 0, border, pd = 0;
        if (!XGetGeometry(XtDisplay(reinterpret_cast<Widget>(g)), pixmap, &root, &x, &y, &pw, &ph, &border,
                          &pd)) {
            pw = ph = pd = 0;
        }
        slot.pixmap = pixmap;
        slot.width = static_cast<unsigned short>(pw);
        slot.height = static_cast<unsigned short>(ph);
        slot.depth = static_cast<unsigned char>(pd);
    }
    *w = slot.width;
    *h = slot.height;
    *depth = slot.depth;
}

bool HasPixmap(Pixmap p) { return p != XmUNSPECIFIED_PIXMAP && p != None; }

// ---- the values addressed by XtSetValues / XtGetValues

enum class Value {
    ColumnWidth, Type, Alignment, MarginLeft, MarginRight, BorderLeft, BorderRight, BorderTop,
    BorderBottom, BorderColor, Background, Foreground, String, Pixmap, PixmapMask, RowSpan, ColumnSpan,
};

struct ValueName {
    std::string_view name;
    Value value;
};

constexpr ValueName kValues[] = {
    {XmNcolumnWidth, Value::ColumnWidth},
    {XmNcellType, Value::Type},
    {XmNcellAlignment, Value::Alignment},
    {XmNcellMarginLeft, Value::MarginLeft},
    {XmNcellMarginRight, Value::MarginRight},
    {XmNcellLeftBorderType, Value::BorderLeft},
    {XmNcellRightBorderType, Value::BorderRight},
    {XmNcellTopBorderType, Value::BorderTop},
    {XmNcellBottomBorderType, Value::BorderBottom},
    {XmNcellBorderColor, Value::BorderColor},
    {XmNcellBackground, Value::Background},
    {XmNcellForeground, Value::Foreground},
    {XmNcellString, Value::String},
    {XmNcellPixmap, Value::Pixmap},
    {XmNcellPixmapMask, Value::PixmapMask},
    {XmNcellRowSpan, Value::RowSpan},
    {XmNcellColumnSpan, Value::ColumnSpan},
};

bool FindValue(const char* name, Value* out) {
    for (const ValueName& v : kValues) {
        if (v.name == name) {
            *out = v.value;
            return true;
        }
    }
    return false;
}

// The part of the grid one XtSetValues/XtGetValues call addresses.
struct Address {
    bool hasRow = false, hasColumn = false, defaults = false;
    int row = -1, column = -1;
    unsigned char rowType = XmCONTENT;
    unsigned char columnType = XmCONTENT;
};

Address ReadAddress(ArgList args, Cardinal count) {
    Address a;
    for (Cardinal i = 0; i < count; ++i) {
        std::string_view name = args[i].name;
        // Callers pass these as int through varargs: only the low bits count.
        int v = static_cast<int>(args[i].value);
        if (name == XmNrow) {
            a.row = v;
            a.hasRow = a.row >= 0;
        } else if (name == XmNcolumn) {
            a.column = v;
            a.hasColumn = a.column >= 0;
        } else if (name == XmNrowType) {
            a.rowType = static_cast<unsigned char>(v);
        } else if (name == XmNcolumnType) {
            a.columnType = static_cast<unsigned char>(v);
        } else if (name == XmNcellDefaults) {
            a.defaults = v != 0;
        }
    }
    return a;
}

bool StyleValue(XmLGridCellStyle& s, Value which, XtArgVal v) {
    auto uc = static_cast<unsigned char>(v);
    switch (which) {
        case Value::Type:
            if (uc != XmPIXMAP_CELL && uc != XmSTRING_CELL) return false;
            s.type = uc;
            return true;
        case Value::Alignment:
            if (uc != XmALIGNMENT_LEFT && uc != XmALIGNMENT_CENTER && uc != XmALIGNMENT_RIGHT) return false;
            s.alignment = uc;
            return true;
        case Value::MarginLeft: s.margin_left = static_cast<Dimension>(v); return true;
        case Value::MarginRight: s.margin_right = static_cast<Dimension>(v); return true;
        case Value::BorderLeft:
        case Value::BorderRight:
        case Value::BorderTop:
        case Value::BorderBottom: {
            if (uc != XmBORDER_NONE && uc != XmBORDER_LINE && uc != XmBORDER_DASH) return false;
            unsigned char* side = which == Value::BorderLeft    ? &s.border_left
                                  : which == Value::BorderRight ? &s.border_right
                                  : which == Value::BorderTop   ? &s.border_top
                                                                : &s.border_bottom;
            *side = uc;
            return true;
        }
        case Value::BorderColor: s.border_color = static_cast<Pixel>(v); return true;
        case Value::Background: s.background = static_cast<Pixel>(v); return true;
        case Value::Foreground: s.foreground = static_cast<Pixel>(v); return true;
        default: return false;
    }
}

void WriteStyleValue(const XmLGridCellStyle& s, Value which, XtArgVal dest) {
    switch (which) {
        case Value::Type: *reinterpret_cast<unsigned char*>(dest) = s.type; break;
        case Value::Alignment: *reinterpret_cast<unsigned char*>(dest) = s.alignment; break;
        case Value::MarginLeft: *reinterpret_cast<Dimension*>(dest) = s.margin_left; break;
        case Value::MarginRight: *reinterpret_cast<Dimension*>(dest) = s.margin_right; break;
        case Value::BorderLeft: *reinterpret_cast<unsigned char*>(dest) = s.border_left; break;
        case Value::BorderRight: *reinterpret_cast<unsigned char*>(dest) = s.border_right; break;
        case Value::BorderTop: *reinterpret_cast<unsigned char*>(dest) = s.border_top; break;
        case Value::BorderBottom: *reinterpret_cast<unsigned char*>(dest) = s.border_bottom; break;
        case Value::BorderColor: *reinterpret_cast<Pixel*>(dest) = s.border_color; break;
        case Value::Background: *reinterpret_cast<Pixel*>(dest) = s.background; break;
        case Value::Foreground: *reinterpret_cast<Pixel*>(dest) = s.foreground; break;
        default: break;
    }
}

// Applies one value to one cell; true when the grid's layout changes.
bool CellValue(GridWidget g, unsigned char rowType, XmLGridCellRec& cell, Value which, XtArgVal v) {
    XmLGridPart& p = g->grid;
    switch (which) {
        case Value::String:
            if (cell.string) XmStringFree(cell.string);
            cell.string = v ? XmStringCopy(reinterpret_cast<XmString>(v)) : nullptr;
            return false;
        case Value::Pixmap:
        case Value::PixmapMask: {
            auto pixmap = static_cast<Pixmap>(v);
            if (which == Value::PixmapMask) {
                cell.mask = pixmap;
                return false;
            }
            cell.pixmap = pixmap;
            cell.pixmap_width = cell.pixmap_height = 0;
            cell.pixmap_depth = 0;
            if (!HasPixmap(pixmap)) return false;
            PixmapGeometry(g, pixmap, &cell.pixmap_width, &cell.pixmap_height, &cell.pixmap_depth);
            Dimension& tallest =
                rowType == XmHEADING ? p.max_heading_pixmap_height : p.max_content_pixmap_height;
            if (cell.pixmap_height <= tallest) return false;
            tallest = cell.pixmap_height;
            return true;
        }
        case Value::RowSpan:
        case Value::ColumnSpan: {
            int span = static_cast<int>(v);
            if (span < 0) span = 0;
            if (span > 0xffff) span = 0xffff;
            (which == Value::RowSpan ? cell.row_span : cell.column_span) = static_cast<unsigned short>(span);
            return true;
        }
        default:
            StyleValue(cell.style, which, v);
            return false;
    }
}

}  // namespace

XmLGridRowTable* GridTable(GridWidget g, unsigned char rowType) {
    if (rowType == XmCONTENT) return &g->grid.content;
    if (rowType == XmHEADING) return &g->grid.heading;
    return nullptr;
}

XmLGridCellRec* GridCell(GridWidget g, unsigned char rowType, int row, int column) {
    XmLGridRowTable* t = GridTable(g, rowType);
    if (!t || row < 0 || row >= t->count || column < 0 || column >= g->grid.column_count) return nullptr;
    return &t->cells[static_cast<size_t>(row) * g->grid.column_count + column];
}

void GridInitDefaultStyles(GridWidget g) {
    XmLGridCellStyle s{};
    s.background = g->core.background_pixel;
    s.foreground = g->manager.foreground;
    s.border_color = g->manager.bottom_shadow_color;
    s.margin_left = s.margin_right = kDefaultCellMargin;
    s.type = XmSTRING_CELL;
    s.alignment = XmALIGNMENT_CENTER;
    s.border_left = s.border_top = XmBORDER_NONE;
    s.border_right = s.border_bottom = XmBORDER_LINE;
    g->grid.content_defaults = s;
    s.border_left = s.border_top = XmBORDER_LINE;
    g->grid.heading_defaults = s;
}

void GridInsertRows(GridWidget g, unsigned char rowType, int position, int count) {
    XmLGridPart& p = g->grid;
    XmLGridRowTable* t = GridTable(g, rowType);
    if (!t || count <= 0) return;
    if (position < 0 || position > t->count) position = t->count;
    bool content = rowType == XmCONTENT;
    EnsureRowCapacity(g, *t, t->count + count, content);
    size_t cols = static_cast<size_t>(p.column_count);
    size_t moved = static_cast<size_t>(t->count - position);
    if (cols > 0) {
        XmLGridCellRec* at = t->cells + static_cast<size_t>(position) * cols;
        std::memmove(at + count * cols, at, moved * cols * sizeof(XmLGridCellRec));
        for (int r = 0; r < count; ++r)
            for (size_t c = 0; c < cols; ++c)
                InitCell(at + r * cols + c, *ColumnDefaults(p.column_recs[c], rowType));
    }
    if (content) {
        std::memmove(t->selected + position + count, t->selected + position, moved);
        std::memset(t->selected + position, 0, static_cast<size_t>(count));
    }
    t->count += count;
    if (content && position < t->count - count) ShiftCursorRows(p, position, count);
    if (t->has_spans) RecomputeCovered(g, *t);
    SyncCounts(g);
    GridScheduleLayout(g);
}

void GridDeleteRows(GridWidget g, unsigned char rowType, int position, int count) {
    XmLGridPart& p = g->grid;
    XmLGridRowTable* t = GridTable(g, rowType);
    if (!t || position < 0 || position >= t->count || count <= 0) return;
    if (count > t->count - position) count = t->count - position;
    size_t cols = static_cast<size_t>(p.column_count);
    size_t after = static_cast<size_t>(t->count - position - count);
    if (cols > 0) {
        XmLGridCellRec* at = t->cells + static_cast<size_t>(position) * cols;
        FreeCells(at, static_cast<size_t>(count) * cols);
        std::memmove(at, at + count * cols, after * cols * sizeof(XmLGridCellRec));
    }
    if (rowType == XmCONTENT) {
        for (int r = position; r < position + count; ++r) p.selected_count -= t->selected[r];
        std::memmove(t->selected + position, t->selected + position + count, after);
    }
    t->count -= count;
    if (rowType == XmCONTENT) {
        ShiftCursorRows(p, position, -count);
        // The next layout clamps exactly; until then stay on an existing row.
        if (p.scroll_row >= t->count) p.scroll_row = t->count > 0 ? t->count - 1 : 0;
    }
    if (t->has_spans) RecomputeCovered(g, *t);
    SyncCounts(g);
    GridScheduleLayout(g);
}

void GridInsertColumns(GridWidget g, int position, int count) {
    XmLGridPart& p = g->grid;
    if (count <= 0) return;
    int oldCols = p.column_count;
    if (position < 0 || position > oldCols) position = oldCols;
    int newCols = oldCols + count;
    if (newCols > p.column_capacity) {
        p.column_capacity = newCols * 2;
        p.column_recs = static_cast<XmLGridColumnRec*>(
            GridRealloc(g, p.column_recs, sizeof(XmLGridColumnRec) * p.column_capacity));
    }
    std::memmove(p.column_recs + position + count, p.column_recs + position,
                 sizeof(XmLGridColumnRec) * (oldCols - position));
    for (int c = position; c < position + count; ++c) {
        p.column_recs[c].width = kDefaultColumnWidth;
        p.column_recs[c].content_defaults = p.content_defaults;
        p.column_recs[c].heading_defaults = p.heading_defaults;
    }
    // Rebuild each table with the new row width.
    for (unsigned char type : {static_cast<unsigned char>(XmHEADING), static_cast<unsigned char>(XmCONTENT)}) {
        XmLGridRowTable* t = GridTable(g, type);
        if (t->capacity == 0) continue;
        auto* cells = static_cast<XmLGridCellRec*>(
            GridRealloc(g, nullptr, sizeof(XmLGridCellRec) * newCols * t->capacity));
        for (int r = 0; r < t->count; ++r) {
            XmLGridCellRec* to = cells + static_cast<size_t>(r) * newCols;
            // Rows of a grid without columns have no cells to carry over.
            if (oldCols > 0) {
                XmLGridCellRec* from = t->cells + static_cast<size_t>(r) * oldCols;
                std::memcpy(to, from, sizeof(XmLGridCellRec) * position);
                std::memcpy(to + position + count, from + position,
                            sizeof(XmLGridCellRec) * (oldCols - position));
            }
            for (int c = position; c < position + count; ++c)
                InitCell(to + c, *ColumnDefaults(p.column_recs[c], type));
        }
        GridFree(t->cells);
        t->cells = cells;
    }
    p.column_count = newCols;
    for (unsigned char type : {static_cast<unsigned char>(XmHEADING), static_cast<unsigned char>(XmCONTENT)})
        if (GridTable(g, type)->has_spans) RecomputeCovered(g, *GridTable(g, type));
    SyncCounts(g);
    GridScheduleLayout(g);
}

void GridDeleteColumns(GridWidget g, int position, int count) {
    XmLGridPart& p = g->grid;
    int oldCols = p.column_count;
    if (position < 0 || position >= oldCols || count <= 0) return;
    if (count > oldCols - position) count = oldCols - position;
    int newCols = oldCols - count;
    for (unsigned char type : {static_cast<unsigned char>(XmHEADING), static_cast<unsigned char>(XmCONTENT)}) {
        XmLGridRowTable* t = GridTable(g, type);
        for (int r = 0; r < t->count; ++r) {
            XmLGridCellRec* from = t->cells + static_cast<size_t>(r) * oldCols;
            FreeCells(from + position, static_cast<size_t>(count));
            XmLGridCellRec* to = t->cells + static_cast<size_t>(r) * newCols;
            // Rows only move towards the front, so one forward pass is safe.
            std::memmove(to, from, sizeof(XmLGridCellRec) * position);
            std::memmove(to + position, from + position + count, sizeof(XmLGridCellRec) * (oldCols - position - count));
        }
    }
    std::memmove(p.column_recs + position, p.column_recs + position + count,
                 sizeof(XmLGridColumnRec) * (oldCols - position - count));
    p.column_count = newCols;
    for (unsigned char type : {static_cast<unsigned char>(XmHEADING), static_cast<unsigned char>(XmCONTENT)})
        if (GridTable(g, type)->has_spans) RecomputeCovered(g, *GridTable(g, type));
    SyncCounts(g);
    GridScheduleLayout(g);
}

void GridSetStringsFrom(GridWidget g, const char* data) {
    XmLGridPart& p = g->grid;
    if (!data || p.column_count == 0) return;
    int row = 0;  // counts heading rows first, then content rows
    int column = 0;
    int totalRows = p.heading.count + p.content.count;
    const char* field = data;
    char* buffer = nullptr;
    size_t bufferSize = 0;
    for (const char* s = data;; ++s) {
        if (*s != '|' && *s != '\n' && *s != '\0') continue;
        if (row < totalRows && column < p.column_count) {
            unsigned char type = row < p.heading.count ? XmHEADING : XmCONTENT;
            int r = type == XmHEADING ? row : row - p.heading.count;
            XmLGridCellRec* cell = GridCell(g, type, r, column);
            size_t len = static_cast<size_t>(s - field);
            if (cell->string) XmStringFree(cell->string);
            cell->string = nullptr;
            if (len > 0) {
                if (len + 1 > bufferSize) {
                    bufferSize = len + 1;
                    buffer = static_cast<char*>(GridRealloc(g, buffer, bufferSize));
                }
                std::memcpy(buffer, field, len);
                buffer[len] = '\0';
                cell->string = XmStringCreateLocalized(buffer);
            }
        }
        if (*s == '\0') break;
        if (*s == '|') {
            ++column;
        } else {
            ++row;
            column = 0;
        }
        field = s + 1;
    }
    GridFree(buffer);
    GridRedrawAll(g);
}

bool GridApplyValues(GridWidget g, ArgList args, Cardinal count) {
    XmLGridPart& p = g->grid;
    Address a = ReadAddress(args, count);
    XmLGridRowTable* t = GridTable(g, a.rowType);
    if (!t || a.columnType != XmCONTENT) return false;
    int firstCol = a.hasColumn ? a.column : 0;
    int lastCol = a.hasColumn ? a.column : p.column_count - 1;
    if (a.hasColumn && a.column >= p.column_count) return false;
    bool layout = false, spans = false, touched = false;

    for (Cardinal i = 0; i < count; ++i) {
        Value which;
        if (!FindValue(args[i].name, &which)) continue;
        XtArgVal v = args[i].value;
        if (which == Value::ColumnWidth) {
            short width = static_cast<short>(v);
            if (width < 0) width = 0;
            for (int c = firstCol; c <= lastCol; ++c) p.column_recs[c].width = width;
            layout = true;
            continue;
        }
        if (a.defaults) {
            // Defaults for cells created later; with no column named, also
            // for the columns added later.
            if (!a.hasColumn) StyleValue(a.rowType == XmHEADING ? p.heading_defaults : p.content_defaults, which, v);
            for (int c = firstCol; c <= lastCol; ++c)
                StyleValue(*ColumnDefaults(p.column_recs[c], a.rowType), which, v);
            continue;
        }
        int firstRow = a.hasRow ? a.row : 0;
        int lastRow = a.hasRow ? a.row : t->count - 1;
        if (a.hasRow && a.row >= t->count) continue;
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstCol; c <= lastCol; ++c)
                if (CellValue(g, a.rowType, t->cells[static_cast<size_t>(r) * p.column_count + c], which, v))
                    layout = true;
        touched = true;
        if (which == Value::RowSpan || which == Value::ColumnSpan) spans = true;
    }
    if (spans) RecomputeCovered(g, *t);
    if (layout) return true;
    if (touched) {
        if (a.rowType == XmCONTENT && a.hasRow)
            GridRedrawContentRows(g, a.row, a.row);
        else
            GridRedrawAll(g);
    }
    return false;
}

void GridReadValues(GridWidget g, ArgList args, Cardinal count) {
    XmLGridPart& p = g->grid;
    Address a = ReadAddress(args, count);
    if (!GridTable(g, a.rowType) || a.columnType != XmCONTENT) return;
    if (a.hasColumn && a.column >= p.column_count) return;
    const XmLGridCellRec* cell = nullptr;
    const XmLGridCellStyle* style = a.rowType == XmHEADING ? &p.heading_defaults : &p.content_defaults;
    if (a.hasRow) {
        if (!a.hasColumn) return;
        cell = GridCell(g, a.rowType, a.row, a.column);
        if (!cell) return;
        style = &cell->style;
    } else if (a.hasColumn) {
        style = ColumnDefaults(p.column_recs[a.column], a.rowType);
    }
    for (Cardinal i = 0; i < count; ++i) {
        Value which;
        if (!FindValue(args[i].name, &which)) continue;
        XtArgVal dest = args[i].value;
        switch (which) {
            case Value::ColumnWidth:
                if (a.hasColumn) *reinterpret_cast<short*>(dest) = p.column_recs[a.column].width;
                break;
            case Value::String:
                if (cell) *reinterpret_cast<XmString*>(dest) = cell->string ? XmStringCopy(cell->string) : nullptr;
                break;
            case Value::Pixmap:
                if (cell) *reinterpret_cast<Pixmap*>(dest) = cell->pixmap;
                break;
            case Value::PixmapMask:
                if (cell) *reinterpret_cast<Pixmap*>(dest) = cell->mask;
                break;
            case Value::RowSpan:
                if (cell) *reinterpret_cast<int*>(dest) = cell->row_span;
                break;
            case Value::ColumnSpan:
                if (cell) *reinterpret_cast<int*>(dest) = cell->column_span;
                break;
            default:
                WriteStyleValue(*style, which, dest);
                break;
        }
    }
}

void GridReleaseStorage(GridWidget g) {
    XmLGridPart& p = g->grid;
    if (p.layout_timer) XtRemoveTimeOut(p.layout_timer);
    p.layout_timer = 0;
    size_t cols = static_cast<size_t>(p.column_count);
    for (XmLGridRowTable* t : {&p.heading, &p.content}) {
        if (t->cells) FreeCells(t->cells, static_cast<size_t>(t->count) * cols);
        GridFree(t->cells);
        GridFree(t->selected);
        *t = XmLGridRowTable{};
    }
    GridFree(p.column_recs);
    p.column_recs = nullptr;
    p.column_count = p.column_capacity = 0;
    if (p.render_table) XmRenderTableFree(p.render_table);
    p.render_table = nullptr;
    GridFreeGCs(g);
}

// ---- convenience functions

extern "C" void XmLGridAddRows(Widget w, unsigned char rowType, int position, int count) {
    if (GridWidget g = GridFromWidget(w)) GridInsertRows(g, rowType, position, count);
}

extern "C" void XmLGridDeleteAllRows(Widget w, unsigned char rowType) {
    GridWidget g = GridFromWidget(w);
    if (!g) return;
    if (XmLGridRowTable* t = GridTable(g, rowType)) GridDeleteRows(g, rowType, 0, t->count);
}

extern "C" void XmLGridAddColumns(Widget w, unsigned char columnType, int position, int count) {
    GridWidget g = GridFromWidget(w);
    if (g && columnType == XmCONTENT) GridInsertColumns(g, position, count);
}

extern "C" void XmLGridSetStrings(Widget w, const char* data) {
    if (GridWidget g = GridFromWidget(w)) GridSetStringsFrom(g, data);
}
