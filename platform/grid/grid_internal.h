/*
 * grid_internal.h: what the grid's implementation files share.
 *
 * grid.cpp holds the class record, the resources and the widget methods;
 * grid_rows.cpp the row, column and cell storage; grid_values.cpp the cell
 * and column values of XtSetValues/XtGetValues and the cell texts;
 * grid_layout.cpp sizes, scrolling and cell coordinates; grid_draw.cpp
 * drawing; grid_text.cpp the cell texts' storage, layout and glyphs;
 * grid_select.cpp the selection, its callbacks and the actions.
 */
#ifndef VCAL_PLATFORM_GRID_INTERNAL_H
#define VCAL_PLATFORM_GRID_INTERNAL_H

#include "grid/GridP.h"

using GridWidget = XmLGridWidget;

inline XmLGridPart& GridPart(Widget w) { return reinterpret_cast<GridWidget>(w)->grid; }

// Returns the grid behind w, or nullptr when w is not a grid (the
// convenience functions then do nothing).
GridWidget GridFromWidget(Widget w);

// Storage of the grid's own tables. Plain malloc (not XtMalloc) so that
// leak checkers see the grid's allocations; exhaustion ends the program
// through Xt's error handler, as XtMalloc would.
void* GridRealloc(GridWidget g, void* block, size_t size);
void GridFree(void* block);

// ---- rows, columns, cells (grid_rows.cpp)
constexpr short kDefaultColumnWidth = 8;     // characters
constexpr Dimension kDefaultCellMargin = 2;  // pixels, left and right

XmLGridCellStyle* GridColumnDefaults(XmLGridColumnRec& column, unsigned char rowType);
// Marks the cells hidden under other cells' spans, for the whole table.
void GridRecomputeCovered(GridWidget g, XmLGridRowTable& t);
// The table of a row type, or nullptr for an unknown type.
XmLGridRowTable* GridTable(GridWidget g, unsigned char rowType);
XmLGridCellRec* GridCell(GridWidget g, unsigned char rowType, int row, int column);
void GridInitDefaultStyles(GridWidget g);
void GridInsertRows(GridWidget g, unsigned char rowType, int position, int count);
void GridDeleteRows(GridWidget g, unsigned char rowType, int position, int count);
void GridInsertColumns(GridWidget g, int position, int count);
void GridDeleteColumns(GridWidget g, int position, int count);

// ---- cell and column values (grid_values.cpp)
void GridSetStringsFrom(GridWidget g, const char* data);
// Applies the cell and column values among args (XtSetValues) and redraws
// the cells it changed; true when the layout changed (widths, heights,
// spans), which the caller then lays out and redraws as a whole.
bool GridApplyValues(GridWidget g, ArgList args, Cardinal count);
void GridReadValues(GridWidget g, ArgList args, Cardinal count);
// The one release of everything the grid owns beyond its widget record.
void GridReleaseStorage(GridWidget g);

// ---- layout and scrolling (grid_layout.cpp)

// Where things are inside the window.
struct GridFrame {
    int x0, y0;      // top left of the cells
    int cellsWidth;  // up to the scroll bar
    int innerHeight;
    int headingHeight;
    int contentY;  // top of the content rows' area
    int contentHeight;
};

GridFrame GridGetFrame(GridWidget g);
XRectangle GridIntersect(int x, int y, int w, int h, const XRectangle& clip);
void GridComputeMetrics(GridWidget g);
void GridScheduleLayout(GridWidget g);  // coalesced at the next idle moment
void GridFlushLayout(GridWidget g);     // runs a pending layout now
// Lays out now; mayAskParent is false inside resize, where the parent is
// in the middle of its own layout and the grid takes the size it got.
void GridLayoutNow(GridWidget g, bool mayAskParent);
void GridPreferredSize(GridWidget g, Dimension* width, Dimension* height);
int GridColumnPixelWidth(GridWidget g, int column);
int GridFullVisibleRows(GridWidget g);
void GridSetScrollRow(GridWidget g, int row);
void GridShowRow(GridWidget g, int row);
// Content row under window y (clamped to the rows shown when clamp is
// set); -1 over the headings or below the last row (unclamped).
int GridContentRowAtY(GridWidget g, int y, bool clamp);
int GridColumnAtX(GridWidget g, int x);
extern "C" void GridScrollBarMoved(Widget bar, XtPointer client, XtPointer call);

// ---- drawing (grid_draw.cpp); each does nothing while the grid cannot
// draw (not realised, frozen, or a layout pending that will draw anyway)
void GridCreateGCs(GridWidget g);
void GridFreeGCs(GridWidget g);
void GridRedrawAll(GridWidget g);
void GridRedrawContentRows(GridWidget g, int first, int last);
void GridRedrawContentArea(GridWidget g);
extern "C" void GridExpose(Widget w, XEvent* event, Region region);

// ---- cell texts (grid_text.cpp)

// Bytes of a text a cell keeps: far more than any cell can show. A longer
// text keeps its beginning (ending on a character boundary) and is marked
// cut, so that it shows the ellipsis whatever the column's width.
constexpr size_t kGridMaxCellText = 32 * 1024;
// XtMalloc'd copy of up to kGridMaxCellText bytes of text (length bytes);
// *cut tells whether that is less than all of it.
char* GridCopyCellText(const char* text, size_t length, Boolean* cut);
// The UTF-8 text of an XmString, kept as GridCopyCellText keeps it; NULL
// for NULL.
char* GridTextFromXmString(XmString string, Boolean* cut);
XmString GridXmStringFromText(const char* text);
// Takes the fonts of the render table (again, after it changed).
void GridLoadFonts(GridWidget g);
void GridReleaseFonts(GridWidget g);
// Ascent plus descent of the render table's font.
int GridLineHeight(GridWidget g);
// Width in pixels of the whole text as one line (at most the glyphs one
// cell ever shows).
int GridTextWidth(GridWidget g, const char* text);
// Draws the cell's text in the area (x, y, width, height), cut with an
// ellipsis to the width, aligned as the cell's style says, clipped to clip.
void GridDrawText(GridWidget g, const XmLGridCellRec& cell, int x, int y, int width, int height,
                  Pixel fg, const XRectangle& clip);
// The Xft drawing state of the window, made at realisation and released
// with the window.
void GridTextRealize(GridWidget g);
void GridTextUnrealize(GridWidget g);

// ---- selection and input (grid_select.cpp)
constexpr Cardinal kGridActionCount = 11;
extern XtActionsRec gridActions[kGridActionCount];
extern const char gridTranslations[];
// Silent selection change of one row; returns whether it changed.
bool GridMarkRow(GridWidget g, int row, bool on);
void GridClampSelectionToPolicy(GridWidget g);
extern "C" void GridFocusChange(Widget w, XmFocusChange change);

#endif /* VCAL_PLATFORM_GRID_INTERNAL_H */
