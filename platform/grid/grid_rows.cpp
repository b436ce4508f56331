// grid_rows.cpp: storage of the grid's rows, columns and cells.
//
// Each row type keeps its cells in one row-major array that grows by
// doubling, so appending a row is amortised constant time and row n is at
// cells[n * column_count]. New cells copy their column's defaults for the
// row type; a cell never refers back to its column, so later changes of the
// defaults touch only cells created afterwards.
#include "grid/grid_internal.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr int kMinRowCapacity = 16;

// Overwrites the cell without freeing its text. The memory is either new or still holds a bytewise
// copy of a cell that was moved elsewhere, and the text now belongs to the moved cell.
void InitCell(XmLGridCellRec* cell, const XmLGridCellStyle& style) {
    std::memset(cell, 0, sizeof(*cell));
    cell->pixmap = XmUNSPECIFIED_PIXMAP;
    cell->mask = XmUNSPECIFIED_PIXMAP;
    cell->style = style;
}

// Frees the texts alone; the array stays, and pixmaps are not freed here. Cells without text are
// fine, since XtFree accepts null.
void FreeCells(XmLGridCellRec* cells, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        XtFree(cells[i].text);
    }
}

// Grows the arrays but leaves the new rows unset, which GridInsertRows then fills. For 40 rows in
// an empty table the capacity goes 16, 32, 64.
void EnsureRowCapacity(GridWidget g, XmLGridRowTable& t, int rows, bool withSelection) {
    if (rows <= t.capacity) return;
    int capacity = t.capacity < kMinRowCapacity ? kMinRowCapacity : t.capacity;
    while (capacity < rows) capacity *= 2;
    size_t cols = static_cast<size_t>(g->grid.column_count);
    // Without columns there are no cells to allocate, yet the capacity is still recorded below;
    // GridInsertColumns later allocates for that many rows.
    if (cols > 0) {
        t.cells = static_cast<XmLGridCellRec*>(
            GridRealloc(g, t.cells, sizeof(XmLGridCellRec) * cols * capacity));
    }
    if (withSelection) {
        t.selected =
            static_cast<unsigned char*>(GridRealloc(g, t.selected, static_cast<size_t>(capacity)));
    }
    t.capacity = capacity;
}

// Keeps the anchor and the location cursor on the same rows when rows are
// inserted (delta > 0) or removed (delta < 0) at position.
void ShiftCursorRows(XmLGridPart& p, int position, int delta) {
    // Expects content.count to hold the new count already. Removing 3 rows at 5 moves row 9 to 6,
    // puts the removed row 6 on 5 and leaves row 4 alone. In an empty grid both rows end at 0, so
    // 0 does not prove that a row exists.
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

// rows, heading_rows and columns are copies of the real counts, so each function that changes a
// count has to end up here.
void SyncCounts(GridWidget g) {
    g->grid.rows = g->grid.content.count;
    g->grid.heading_rows = g->grid.heading.count;
    g->grid.columns = g->grid.column_count;
}

// Spans may cover other cells now; the counts and the layout follow.
void ColumnsChanged(GridWidget g) {
    for (XmLGridRowTable* t : {&g->grid.heading, &g->grid.content})
        if (t->has_spans) GridRecomputeCovered(g, *t);
    SyncCounts(g);
    GridScheduleLayout(g);
}

}  // namespace

// The pointer leads into the column record, so it does not outlast a reallocation of column_recs
// in GridInsertColumns.
XmLGridCellStyle* GridColumnDefaults(XmLGridColumnRec& c, unsigned char rowType) {
    return rowType == XmHEADING ? &c.heading_defaults : &c.content_defaults;
}

// Marks the cells hidden under spans; spans are rare (headings), so the
// whole table is recomputed whenever one changes or rows move under it.
void GridRecomputeCovered(GridWidget g, XmLGridRowTable& t) {
    int cols = g->grid.column_count;
    int maxSpan = 0;
    bool any = false;
    // Old marks go first, because the loop below skips covered cells and a leftover mark would
    // hide an origin.
    for (int i = 0; i < t.count * cols; ++i) t.cells[i].covered = False;
    for (int r = 0; r < t.count; ++r) {
        for (int c = 0; c < cols; ++c) {
            XmLGridCellRec& cell = t.cells[static_cast<size_t>(r) * cols + c];
            // The scan runs row by row, so where spans overlap the earlier origin wins and the
            // span of a cell it covers is ignored.
            if (cell.covered || (cell.row_span == 0 && cell.column_span == 0)) continue;
            any = true;
            if (cell.row_span > maxSpan) maxSpan = cell.row_span;
            // Spans count extra cells and are cut at the table's edge: row 8 of 10 with a row_span
            // of 3 covers up to row 9. The stored span is unchanged, so it can reach further once
            // rows are added.
            int lastRow = r + cell.row_span < t.count ? r + cell.row_span : t.count - 1;
            int lastCol = c + cell.column_span < cols ? c + cell.column_span : cols - 1;
            for (int rr = r; rr <= lastRow; ++rr)
                for (int cc = c; cc <= lastCol; ++cc)
                    if (rr != r || cc != c)
                        t.cells[static_cast<size_t>(rr) * cols + cc].covered = True;
        }
    }
    // SpanOrigin searches upwards no further than this, so a value that is too small would make it
    // miss origins.
    t.max_row_span = maxSpan;
    t.has_spans = any;
}

XmLGridRowTable* GridTable(GridWidget g, unsigned char rowType) {
    if (rowType == XmCONTENT) return &g->grid.content;
    if (rowType == XmHEADING) return &g->grid.heading;
    return nullptr;
}

// Bounds are the counts, not the capacity, as slots beyond them hold no live cells. The pointer is
// good only until rows or columns are next inserted or deleted, which may move the cells.
XmLGridCellRec* GridCell(GridWidget g, unsigned char rowType, int row, int column) {
    XmLGridRowTable* t = GridTable(g, rowType);
    if (!t || row < 0 || row >= t->count || column < 0 || column >= g->grid.column_count)
        return nullptr;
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
    // Content cells get lines at the right and bottom only; the same style with left and top lines
    // added then serves the headings. GridInsertColumns copies both into new columns, so columns
    // that already exist do not change.
    g->grid.content_defaults = s;
    s.border_left = s.border_top = XmBORDER_LINE;
    g->grid.heading_defaults = s;
}

void GridInsertRows(GridWidget g, unsigned char rowType, int position, int count) {
    XmLGridPart& p = g->grid;
    XmLGridRowTable* t = GridTable(g, rowType);
    if (!t || count <= 0) return;
    // A position outside the table, such as -1, means append.
    if (position < 0 || position > t->count) position = t->count;
    bool content = rowType == XmCONTENT;
    // Comes before any pointer into the arrays is taken, because growing may move them.
    EnsureRowCapacity(g, *t, t->count + count, content);
    size_t cols = static_cast<size_t>(p.column_count);
    size_t moved = static_cast<size_t>(t->count - position);
    if (cols > 0) {
        XmLGridCellRec* at = t->cells + static_cast<size_t>(position) * cols;
        // The ranges overlap, hence memmove. Inserting 2 rows at 4 into a table of 10 moves rows 4
        // to 9 to 6 to 11 and leaves a gap for InitCell.
        std::memmove(at + count * cols, at, moved * cols * sizeof(XmLGridCellRec));
        for (int r = 0; r < count; ++r)
            for (size_t c = 0; c < cols; ++c)
                InitCell(at + r * cols + c, *GridColumnDefaults(p.column_recs[c], rowType));
    }
    if (content) {
        std::memmove(t->selected + position + count, t->selected + position, moved);
        // New rows start unselected, so selected_count needs no change.
        std::memset(t->selected + position, 0, static_cast<size_t>(count));
    }
    t->count += count;
    // count has already grown, so this compares position with the old count: appending moves no
    // cursor. In an empty grid the cursor thus stays on row 0 instead of being pushed past the new
    // rows.
    if (content && position < t->count - count) ShiftCursorRows(p, position, count);
    if (t->has_spans) GridRecomputeCovered(g, *t);
    SyncCounts(g);
    GridScheduleLayout(g);
}

void GridDeleteRows(GridWidget g, unsigned char rowType, int position, int count) {
    XmLGridPart& p = g->grid;
    XmLGridRowTable* t = GridTable(g, rowType);
    // Unlike an insertion, a position outside the table is refused rather than taken as the end.
    if (!t || position < 0 || position >= t->count || count <= 0) return;
    if (count > t->count - position) count = t->count - position;
    size_t cols = static_cast<size_t>(p.column_count);
    size_t after = static_cast<size_t>(t->count - position - count);
    if (cols > 0) {
        XmLGridCellRec* at = t->cells + static_cast<size_t>(position) * cols;
        // The texts have to be freed before the move overwrites the only pointers to them.
        FreeCells(at, static_cast<size_t>(count) * cols);
        std::memmove(at, at + count * cols, after * cols * sizeof(XmLGridCellRec));
    }
    if (rowType == XmCONTENT) {
        // The flags are subtracted as numbers, so selected_count stays right as long as a selected
        // row is stored as 1. This must precede the move below, which overwrites the flags.
        for (int r = position; r < position + count; ++r) p.selected_count -= t->selected[r];
        std::memmove(t->selected + position, t->selected + position + count, after);
    }
    // The arrays keep their capacity. Slots past the new count still hold old copies of moved
    // cells, whose texts belong to the rows further up, so loops that free texts must stop at
    // count.
    t->count -= count;
    if (rowType == XmCONTENT) {
        ShiftCursorRows(p, position, -count);
        // The next layout clamps exactly; until then stay on an existing row.
        if (p.scroll_row >= t->count) p.scroll_row = t->count > 0 ? t->count - 1 : 0;
    }
    if (t->has_spans) GridRecomputeCovered(g, *t);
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
        // Twice the new count is reserved, so adding columns one by one does not reallocate the
        // records each time.
        p.column_capacity = newCols * 2;
        p.column_recs = static_cast<XmLGridColumnRec*>(
            GridRealloc(g, p.column_recs, sizeof(XmLGridColumnRec) * p.column_capacity));
    }
    std::memmove(p.column_recs + position + count, p.column_recs + position,
                 sizeof(XmLGridColumnRec) * (oldCols - position));
    // The move above left stale records in the gap. They are filled before the tables are rebuilt,
    // because InitCell reads the defaults from them.
    for (int c = position; c < position + count; ++c) {
        p.column_recs[c].width = kDefaultColumnWidth;
        p.column_recs[c].content_defaults = p.content_defaults;
        p.column_recs[c].heading_defaults = p.heading_defaults;
    }
    // Rebuild each table with the new row width.
    for (unsigned char type :
         {static_cast<unsigned char>(XmHEADING), static_cast<unsigned char>(XmCONTENT)}) {
        XmLGridRowTable* t = GridTable(g, type);
        if (t->capacity == 0) continue;
        // A new array is used because the row width changes each row's offset: row 3 starts at
        // cell 12 with 4 columns and at 15 with 5. It is sized by capacity, not count, so
        // EnsureRowCapacity can go on relying on t.capacity.
        auto* cells = static_cast<XmLGridCellRec*>(
            GridRealloc(g, nullptr, sizeof(XmLGridCellRec) * newCols * t->capacity));
        for (int r = 0; r < t->count; ++r) {
            XmLGridCellRec* to = cells + static_cast<size_t>(r) * newCols;
            // Rows of a grid without columns have no cells to carry over.
            if (oldCols > 0) {
                XmLGridCellRec* from = t->cells + static_cast<size_t>(r) * oldCols;
                // Copying the bytes hands the texts over to the new array, so the old one is freed
                // below without FreeCells.
                std::memcpy(to, from, sizeof(XmLGridCellRec) * position);
                std::memcpy(to + position + count, from + position,
                            sizeof(XmLGridCellRec) * (oldCols - position));
            }
            for (int c = position; c < position + count; ++c)
                InitCell(to + c, *GridColumnDefaults(p.column_recs[c], type));
        }
        GridFree(t->cells);
        t->cells = cells;
    }
    // Changed after both tables are rebuilt, and before ColumnsChanged, which indexes the cells
    // with the new width.
    p.column_count = newCols;
    ColumnsChanged(g);
}

void GridDeleteColumns(GridWidget g, int position, int count) {
    XmLGridPart& p = g->grid;
    int oldCols = p.column_count;
    if (position < 0 || position >= oldCols || count <= 0) return;
    if (count > oldCols - position) count = oldCols - position;
    int newCols = oldCols - count;
    for (unsigned char type :
         {static_cast<unsigned char>(XmHEADING), static_cast<unsigned char>(XmCONTENT)}) {
        XmLGridRowTable* t = GridTable(g, type);
        for (int r = 0; r < t->count; ++r) {
            XmLGridCellRec* from = t->cells + static_cast<size_t>(r) * oldCols;
            // Freed before the moves, which may overwrite these cells. With 4 columns cut to 3,
            // row 2 moves from cell 8 to cell 6; the rows after it are still untouched.
            FreeCells(from + position, static_cast<size_t>(count));
            XmLGridCellRec* to = t->cells + static_cast<size_t>(r) * newCols;
            // Rows only move towards the front, so one forward pass is safe.
            std::memmove(to, from, sizeof(XmLGridCellRec) * position);
            std::memmove(to + position, from + position + count,
                         sizeof(XmLGridCellRec) * (oldCols - position - count));
        }
    }
    std::memmove(p.column_recs + position, p.column_recs + position + count,
                 sizeof(XmLGridColumnRec) * (oldCols - position - count));
    // The arrays are not shrunk, and rows remain even when the last column goes; a later
    // GridInsertColumns gives them new cells.
    p.column_count = newCols;
    ColumnsChanged(g);
}

void GridReleaseStorage(GridWidget g) {
    XmLGridPart& p = g->grid;
    // A timer left running would call LayoutTimer with a grid whose storage is gone.
    if (p.layout_timer) XtRemoveTimeOut(p.layout_timer);
    p.layout_timer = 0;
    // Read before column_count is reset below, since the number of cells whose texts are to be
    // freed depends on it.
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
    GridFreeGCs(g);
    GridReleaseFonts(g);
    if (p.render_table) XmRenderTableFree(p.render_table);
    p.render_table = nullptr;
}

// ---- convenience functions

extern "C" void XmLGridAddRows(Widget w, unsigned char rowType, int position, int count) {
    if (GridWidget g = GridFromWidget(w)) GridInsertRows(g, rowType, position, count);
}

extern "C" void XmLGridDeleteAllRows(Widget w, unsigned char rowType) {
    GridWidget g = GridFromWidget(w);
    if (!g) return;
    // An empty table passes a count of 0, which GridDeleteRows ignores, so no layout is scheduled.
    if (XmLGridRowTable* t = GridTable(g, rowType)) GridDeleteRows(g, rowType, 0, t->count);
}

extern "C" void XmLGridAddColumns(Widget w, unsigned char columnType, int position, int count) {
    GridWidget g = GridFromWidget(w);
    // Columns have the single type XmCONTENT; another type, or a widget GridFromWidget does not
    // accept, is ignored without a message.
    if (g && columnType == XmCONTENT) GridInsertColumns(g, position, count);
}
