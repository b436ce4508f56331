// grid_values.cpp: the cell and column values that XtSetValues and
// XtGetValues address, and the cell texts of XmLGridSetStrings.
//
// These values are not widget resources: XtSetValues hands every argument
// to the grid's set_values, which first reads the address arguments (row,
// column, their types, cellDefaults) wherever they stand in the list and
// then applies each value to the cells addressed. In XtGetValues the
// address arguments carry numbers, the value arguments addresses.
#include "grid/grid_internal.h"

#include <cstring>
#include <string_view>

namespace {

// Geometry of a pixmap, remembered for the few pixmaps a grid shows over
// and over (its icons), so that filling many rows costs no round trips.
// The cache is searched whole: pixmap ids come in runs of near numbers
// (a picture, then its mask), so hashing on the id would make icons that
// alternate from row to row evict each other.
void PixmapGeometry(GridWidget g, Pixmap pixmap, unsigned short* w, unsigned short* h,
                    unsigned char* depth) {
    XmLGridPart& p = g->grid;
    // XtNumber is built from sizeof alone, which never evaluates p, so the slot count is a
    // compile-time constant even though p is a reference known only at run time.
    constexpr size_t kSlots = XtNumber(p.pixmap_cache);
    size_t at = 0;
    while (at < kSlots && p.pixmap_cache[at].pixmap != pixmap) ++at;
    // A miss overwrites slots in turn: with 8 slots, a miss at slot 7 moves the next one to slot
    // 0. The remainder keeps both the index and the stored counter inside the array.
    if (at == kSlots) {
        at = p.pixmap_cache_next % kSlots;
        p.pixmap_cache_next = static_cast<unsigned char>((at + 1) % kSlots);
    }
    auto& slot = p.pixmap_cache[at];
    // On a hit the ids are equal and the server is not asked. On a miss every slot was compared,
    // so the one chosen holds some other id and must be filled.
    if (slot.pixmap != pixmap) {
        Window root;
        int x, y;
        unsigned int pw = 0, ph = 0, border, pd = 0;
        // XGetGeometry waits for the server's reply. When it returns zero the pixmap is remembered
        // with size 0 by 0, so later cells with the same id do not ask again while the slot lasts.
        if (!XGetGeometry(XtDisplay(reinterpret_cast<Widget>(g)), pixmap, &root, &x, &y, &pw, &ph,
                          &border, &pd)) {
            pw = ph = pd = 0;
        }
        slot.pixmap = pixmap;
        // The X protocol carries width and height in 16 bits and depth in 8, so these casts lose
        // nothing.
        slot.width = static_cast<unsigned short>(pw);
        slot.height = static_cast<unsigned short>(ph);
        slot.depth = static_cast<unsigned char>(pd);
    }
    *w = slot.width;
    *h = slot.height;
    *depth = slot.depth;
}

// Both excluded values are markers, not pixmaps of the server, so their geometry must not be asked
// for.
bool HasPixmap(Pixmap p) { return p != XmUNSPECIFIED_PIXMAP && p != None; }

// ---- the values addressed by XtSetValues / XtGetValues

enum class Value {
    // The only value that belongs to a column as a whole; GridApplyValues and GridReadValues
    // handle it apart from the cell values.
    ColumnWidth,
    Type,
    Alignment,
    MarginLeft,
    MarginRight,
    BorderLeft,
    BorderRight,
    BorderTop,
    BorderBottom,
    BorderColor,
    Background,
    Foreground,
    // From here on the values live in the cell record itself, not in its style. StyleValue refuses
    // them, so they have no defaults, and CellValue must handle each one.
    String,
    Pixmap,
    PixmapMask,
    RowSpan,
    ColumnSpan,
};

struct ValueName {
    std::string_view name;
    Value value;
};

// Each value needs its entry here, or FindValue does not know its name and both the set and the
// get loop pass over it. The order of entries does not matter.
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

// Leaves *out unset when it returns false, so callers must skip the argument. That is also how the
// address arguments are passed over in the loops that handle values.
bool FindValue(const char* name, Value* out) {
    for (const ValueName& v : kValues) {
        // Comparing with a string_view compares the characters, so a caller's own copy of a
        // resource name matches too.
        if (v.name == name) {
            *out = v.value;
            return true;
        }
    }
    return false;
}

// The part of the grid one XtSetValues/XtGetValues call addresses.
struct Address {
    // Kept apart from the numbers so that a row or column that was not named (all of them) differs
    // from one named with a bad number (none).
    bool hasRow = false, hasColumn = false, defaults = false;
    int row = -1, column = -1;
    unsigned char rowType = XmCONTENT;
    unsigned char columnType = XmCONTENT;
};

// Runs through the whole list without stopping early, so when an address argument is repeated the
// last one counts.
Address ReadAddress(ArgList args, Cardinal count) {
    Address a;
    for (Cardinal i = 0; i < count; ++i) {
        std::string_view name = args[i].name;
        // Callers pass these as int through varargs: only the low bits count.
        int v = static_cast<int>(args[i].value);
        // A negative number addresses no row or column, not all of them.
        if (name == XmNrow) {
            a.row = v;
            a.hasRow = true;
        } else if (name == XmNcolumn) {
            a.column = v;
            a.hasColumn = true;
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

// Returns false and leaves the style as it was when the value is not a style value or is not one
// of the accepted types, alignments or borders. Margins and colours are stored without a check.
bool StyleValue(XmLGridCellStyle& s, Value which, XtArgVal v) {
    auto uc = static_cast<unsigned char>(v);
    switch (which) {
    case Value::Type:
        if (uc != XmPIXMAP_CELL && uc != XmSTRING_CELL) return false;
        s.type = uc;
        return true;
    case Value::Alignment:
        if (uc != XmALIGNMENT_LEFT && uc != XmALIGNMENT_CENTER && uc != XmALIGNMENT_RIGHT)
            return false;
        s.alignment = uc;
        return true;
    case Value::MarginLeft: s.margin_left = static_cast<Dimension>(v); return true;
    case Value::MarginRight: s.margin_right = static_cast<Dimension>(v); return true;
    case Value::BorderLeft:
    case Value::BorderRight:
    case Value::BorderTop:
    case Value::BorderBottom: {
        if (uc != XmBORDER_NONE && uc != XmBORDER_LINE && uc != XmBORDER_DASH) return false;
        // Choosing the side by pointer lets one check of the border type serve all four sides.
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

// The caller's variable must have exactly the type written here: unsigned char for types,
// alignment and borders, Dimension for margins, Pixel for colours. Nothing in the argument tells
// its size.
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
        // The cell owns its text, so the old one is freed before the pointer is replaced; XtFree
        // accepts null, as in a cell without text.
        XtFree(cell.text);
        cell.text = GridTextFromXmString(reinterpret_cast<XmString>(v), &cell.text_cut);
        return false;
    case Value::Pixmap:
    case Value::PixmapMask: {
        auto pixmap = static_cast<Pixmap>(v);
        if (which == Value::PixmapMask) {
            cell.mask = pixmap;
            return false;
        }
        cell.pixmap = pixmap;
        // Cleared first, so that a cell whose pixmap is taken away keeps no size from the old one.
        cell.pixmap_width = cell.pixmap_height = 0;
        cell.pixmap_depth = 0;
        if (!HasPixmap(pixmap)) return false;
        PixmapGeometry(g, pixmap, &cell.pixmap_width, &cell.pixmap_height, &cell.pixmap_depth);
        // The tallest pixmap so far, kept separately for heading and content rows. With 16 stored,
        // a pixmap 12 high changes nothing, while one 20 high raises it to 20 and asks for a new
        // layout. It is never lowered here.
        Dimension& tallest =
            rowType == XmHEADING ? p.max_heading_pixmap_height : p.max_content_pixmap_height;
        if (cell.pixmap_height <= tallest) return false;
        tallest = cell.pixmap_height;
        return true;
    }
    case Value::RowSpan:
    case Value::ColumnSpan: {
        int span = static_cast<int>(v);
        // Spans are stored as unsigned short, so the number is clamped before the cast: -3 becomes
        // 0 and 70000 becomes 65535 instead of wrapping round to 4464.
        if (span < 0) span = 0;
        if (span > 0xffff) span = 0xffff;
        (which == Value::RowSpan ? cell.row_span : cell.column_span) =
            static_cast<unsigned short>(span);
        // The caller must also recompute the covered cells, as GridApplyValues does once after its
        // loop.
        return true;
    }
    default: StyleValue(cell.style, which, v); return false;
    }
}

}  // namespace

void GridSetStringsFrom(GridWidget g, const char* data) {
    XmLGridPart& p = g->grid;
    if (!data || p.column_count == 0) return;
    int row = 0;  // counts heading rows first, then content rows
    int column = 0;
    int totalRows = p.heading.count + p.content.count;
    const char* field = data;
    // The terminating zero ends a field like any separator, so the last field is stored before the
    // loop stops. "a|b\nc" puts a and b in the first row and c in the first column of the second.
    for (const char* s = data;; ++s) {
        if (*s != '|' && *s != '\n' && *s != '\0') continue;
        // Fields beyond the last column or row are skipped but still scanned, so the next line
        // starts in its proper row. Cells the data does not reach keep their text.
        if (row < totalRows && column < p.column_count) {
            unsigned char type = row < p.heading.count ? XmHEADING : XmCONTENT;
            int r = type == XmHEADING ? row : row - p.heading.count;
            XmLGridCellRec* cell = GridCell(g, type, r, column);
            size_t len = static_cast<size_t>(s - field);
            XtFree(cell->text);
            // An empty field removes the text: the cell then holds a null pointer, not an empty
            // string.
            cell->text = len > 0 ? GridCopyCellText(field, len, &cell->text_cut) : nullptr;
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
    GridRedrawAll(g);
}

bool GridApplyValues(GridWidget g, ArgList args, Cardinal count) {
    XmLGridPart& p = g->grid;
    Address a = ReadAddress(args, count);
    XmLGridRowTable* t = GridTable(g, a.rowType);
    // An unknown row type or any column type but content addresses nothing, so the whole call is
    // ignored, column widths included.
    if (!t || a.columnType != XmCONTENT) return false;
    int firstCol = a.hasColumn ? a.column : 0;
    // Without a column the range covers all columns; in a grid without columns it ends at -1 and
    // the loops below do not run.
    int lastCol = a.hasColumn ? a.column : p.column_count - 1;
    if (a.hasColumn && (a.column < 0 || a.column >= p.column_count)) return false;
    bool layout = false, spans = false, touched = false;

    for (Cardinal i = 0; i < count; ++i) {
        Value which;
        if (!FindValue(args[i].name, &which)) continue;
        XtArgVal v = args[i].value;
        // A width ignores the row and cellDefaults arguments and counts for the whole column.
        // Negative widths become 0.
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
            if (!a.hasColumn)
                StyleValue(a.rowType == XmHEADING ? p.heading_defaults : p.content_defaults, which,
                           v);
            // Only the defaults change, not the cells that exist, so nothing is marked for
            // redrawing. Values outside the style are refused by StyleValue and have no effect
            // here.
            for (int c = firstCol; c <= lastCol; ++c)
                StyleValue(*GridColumnDefaults(p.column_recs[c], a.rowType), which, v);
            continue;
        }
        int firstRow = a.hasRow ? a.row : 0;
        int lastRow = a.hasRow ? a.row : t->count - 1;
        // Skips this value only, since a column width later in the same list must still be
        // applied.
        if (a.hasRow && (a.row < 0 || a.row >= t->count)) continue;
        // The cells lie row after row in one array: with 4 columns, row 2 column 1 is element 9.
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstCol; c <= lastCol; ++c)
                if (CellValue(g, a.rowType, t->cells[static_cast<size_t>(r) * p.column_count + c],
                              which, v))
                    layout = true;
        touched = true;
        if (which == Value::RowSpan || which == Value::ColumnSpan) spans = true;
    }
    // Done once after all values are stored, because the result depends on the spans of the
    // table's cells together, and before the return below, so that the caller's layout finds it up
    // to date.
    if (spans) GridRecomputeCovered(g, *t);
    // True leaves layout to the caller, and nothing is redrawn here; on false any redraw needed
    // has already been requested.
    if (layout) return true;
    if (touched) {
        // A row that marked touched has passed the range check, so it can be redrawn alone.
        // Heading rows, or a change to all rows, redraw the whole grid.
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
    if (a.hasColumn && (a.column < 0 || a.column >= p.column_count)) return;
    const XmLGridCellRec* cell = nullptr;
    // Style values come from the cell when row and column are given, from the column's defaults
    // when only the column is, and from the grid's defaults when neither is.
    const XmLGridCellStyle* style =
        a.rowType == XmHEADING ? &p.heading_defaults : &p.content_defaults;
    if (a.hasRow) {
        // A row without a column names no single cell to read from, so the caller's variables stay
        // as they were.
        if (!a.hasColumn) return;
        cell = GridCell(g, a.rowType, a.row, a.column);
        if (!cell) return;
        style = &cell->style;
    } else if (a.hasColumn) {
        style = GridColumnDefaults(p.column_recs[a.column], a.rowType);
    }
    for (Cardinal i = 0; i < count; ++i) {
        Value which;
        if (!FindValue(args[i].name, &which)) continue;
        XtArgVal dest = args[i].value;
        switch (which) {
        case Value::ColumnWidth:
            // Without a column there is no single width to report, and the variable is left
            // untouched.
            if (a.hasColumn) *reinterpret_cast<short*>(dest) = p.column_recs[a.column].width;
            break;
        case Value::String:
            if (cell) *reinterpret_cast<XmString*>(dest) = GridXmStringFromText(cell->text);
            break;
        case Value::Pixmap:
            if (cell) *reinterpret_cast<Pixmap*>(dest) = cell->pixmap;
            break;
        case Value::PixmapMask:
            if (cell) *reinterpret_cast<Pixmap*>(dest) = cell->mask;
            break;
        case Value::RowSpan:
            // Spans are stored as unsigned short but written as int, so the caller must pass the
            // address of an int, unlike the short used for a column width.
            if (cell) *reinterpret_cast<int*>(dest) = cell->row_span;
            break;
        case Value::ColumnSpan:
            if (cell) *reinterpret_cast<int*>(dest) = cell->column_span;
            break;
        default: WriteStyleValue(*style, which, dest); break;
        }
    }
}

namespace {

// The direct setters go through the same code as XtSetValues, with the
// address and the values in an argument list of their own.
void SetCellValues(Widget w, unsigned char rowType, int row, int column, const Arg* values,
                   Cardinal count) {
    GridWidget g = GridFromWidget(w);
    // A widget that is not a grid or an address without a cell ends the call here, before any
    // argument is built.
    if (!g || !GridCell(g, rowType, row, column)) return;
    constexpr Cardinal kAddress = 3, kMaxValues = 2;
    Arg args[kAddress + kMaxValues];
    XtSetArg(args[0], XmNrowType, rowType);
    XtSetArg(args[1], XmNrow, row);
    XtSetArg(args[2], XmNcolumn, column);
    for (Cardinal i = 0; i < count && i < kMaxValues; ++i) args[kAddress + i] = values[i];
    // The count passed on is capped like the copy loop above, so GridApplyValues never reads an
    // element that was not filled.
    if (GridApplyValues(g, args, kAddress + (count < kMaxValues ? count : kMaxValues)))
        GridScheduleLayout(g);
}

}  // namespace

extern "C" void XmLGridSetCellString(Widget w, unsigned char rowType, int row, int column,
                                     XmString string) {
    Arg value;
    XtSetArg(value, XmNcellString, string);
    SetCellValues(w, rowType, row, column, &value, 1);
}

extern "C" void XmLGridSetCellText(Widget w, unsigned char rowType, int row, int column,
                                   const char* text) {
    GridWidget g = GridFromWidget(w);
    XmLGridCellRec* cell = g ? GridCell(g, rowType, row, column) : nullptr;
    if (!cell) return;
    XtFree(cell->text);
    // Counting stops one character past the limit: that length already shows the text is too long,
    // so a very long text is not scanned to its end.
    cell->text = text ? GridCopyCellText(text, strnlen(text, kGridMaxCellText + 1), &cell->text_cut)
                      : nullptr;
    // Without a text no copy is made that could set the flag, so the mark of the earlier text is
    // cleared here.
    if (!text) cell->text_cut = False;
    if (rowType == XmCONTENT)
        GridRedrawContentRows(g, row, row);
    else
        GridRedrawAll(g);
}

extern "C" void XmLGridSetCellPixmap(Widget w, unsigned char rowType, int row, int column,
                                     Pixmap pixmap, Pixmap mask) {
    // The values straight into the cell, as GridApplyValues applies them,
    // without looking the names up: a table fills one icon per row.
    GridWidget g = GridFromWidget(w);
    XmLGridCellRec* cell = g ? GridCell(g, rowType, row, column) : nullptr;
    if (!cell) return;
    // The pixmap's result alone decides on a layout, since a mask never changes one. Both are
    // stored before any redraw is requested, so the icon is not drawn with its old mask.
    bool layout = CellValue(g, rowType, *cell, Value::Pixmap, static_cast<XtArgVal>(pixmap));
    CellValue(g, rowType, *cell, Value::PixmapMask, static_cast<XtArgVal>(mask));
    if (layout)
        GridScheduleLayout(g);
    else if (rowType == XmCONTENT)
        GridRedrawContentRows(g, row, row);
    else
        GridRedrawAll(g);
}

extern "C" int XmLGridGetRowCount(Widget w, unsigned char rowType) {
    GridWidget g = GridFromWidget(w);
    const XmLGridRowTable* t = g ? GridTable(g, rowType) : nullptr;
    // A widget that is not a grid and an unknown row type both count as 0 rows.
    return t ? t->count : 0;
}

extern "C" void XmLGridSetStrings(Widget w, const char* data) {
    if (GridWidget g = GridFromWidget(w)) GridSetStringsFrom(g, data);
}
