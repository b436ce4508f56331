/*
 * grid_internal.h: what the grid's implementation files share.
 *
 * grid.cpp holds the class record, the resources and the widget methods;
 * grid_rows.cpp the row, column and cell storage and the cell values of
 * XtSetValues/XtGetValues; grid_draw.cpp layout, drawing and scrolling;
 * grid_select.cpp the selection, its callbacks and the input actions.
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
constexpr short kDefaultColumnWidth = 8;      // characters
constexpr Dimension kDefaultCellMargin = 2;   // pixels, left and right

// The table of a row type, or nullptr for an unknown type.
XmLGridRowTable* GridTable(GridWidget g, unsigned char rowType);
XmLGridCellRec* GridCell(GridWidget g, unsigned char rowType, int row, int column);
void GridInitDefaultStyles(GridWidget g);
void GridInsertRows(GridWidget g, unsigned char rowType, int position, int count);
void GridDeleteRows(GridWidget g, unsigned char rowType, int position, int count);
void GridInsertColumns(GridWidget g, int position, int count);
void GridDeleteColumns(GridWidget g, int position, int count);
void GridSetStringsFrom(GridWidget g, const char* data);
// Applies the cell and column values among args (XtSetValues) and redraws
// the cells it changed; true when the layout changed (widths, heights,
// spans), which the caller then lays out and redraws as a whole.
bool GridApplyValues(GridWidget g, ArgList args, Cardinal count);
void GridReadValues(GridWidget g, ArgList args, Cardinal count);
// The one release of everything the grid owns beyond its widget record.
void GridReleaseStorage(GridWidget g);

// ---- layout and drawing (grid_draw.cpp)
void GridComputeMetrics(GridWidget g);
void GridCreateGCs(GridWidget g);
void GridFreeGCs(GridWidget g);
void GridScheduleLayout(GridWidget g);   // coalesced at the next idle moment
void GridFlushLayout(GridWidget g);      // runs a pending layout now
// Lays out now; mayAskParent is false inside resize, where the parent is
// in the middle of its own layout and the grid takes the size it got.
void GridLayoutNow(GridWidget g, bool mayAskParent);
void GridPreferredSize(GridWidget g, Dimension* width, Dimension* height);
int GridColumnPixelWidth(GridWidget g, int column);
int GridFullVisibleRows(GridWidget g);
void GridSetScrollRow(GridWidget g, int row);
void GridShowRow(GridWidget g, int row);
void GridRedrawAll(GridWidget g);
void GridRedrawContentRows(GridWidget g, int first, int last);
// Content row under window y (clamped to the rows shown when clamp is
// set); -1 over the headings or below the last row (unclamped).
int GridContentRowAtY(GridWidget g, int y, bool clamp);
int GridColumnAtX(GridWidget g, int x);
extern "C" void GridExpose(Widget w, XEvent* event, Region region);
extern "C" void GridScrollBarMoved(Widget bar, XtPointer client, XtPointer call);

// ---- selection and input (grid_select.cpp)
constexpr Cardinal kGridActionCount = 11;
extern XtActionsRec gridActions[kGridActionCount];
extern const char gridTranslations[];
// Silent selection change of one row; returns whether it changed.
bool GridMarkRow(GridWidget g, int row, bool on);
void GridClampSelectionToPolicy(GridWidget g);
extern "C" void GridFocusChange(Widget w, XmFocusChange change);

#endif /* VCAL_PLATFORM_GRID_INTERNAL_H */
