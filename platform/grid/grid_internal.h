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

#include <cstddef>
#include <cstdint>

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

// ---- one line of text (grid_line.cpp, no X calls)

// Glyphs one cell sends at most: more than a 32767-pixel cell shows of any
// font with glyphs at least 16 pixels apart, and a request of a few dozen
// KiB at most, far below the 16 KiB words every server accepts.
constexpr int kGridMaxGlyphs = 2048;
// Glyphs of the ellipsis at most ("...").
constexpr int kGridMaxEllipsis = 3;

struct GridGlyph {
    uint32_t code;    // what the font draws: a character, glyph index or core-font code
    int16_t advance;  // pixels to the next glyph
    uint8_t font;     // which of the grid's fonts (grid_text.cpp)
};
// The glyph a font draws for character c.
using GridGlyphFunc = GridGlyph (*)(void* context, uint32_t c);

struct GridLine {
    int count;  // glyphs laid out
    int width;  // their advances
    bool cut;   // ends in the ellipsis
};

// Decodes the character at *text and moves past it; 0 at the end (the 0
// byte, never passed). A byte that starts no well-formed sequence
// (overlong forms and surrogates included) gives U+FFFD and is passed alone.
uint32_t GridNextChar(const unsigned char** text);
// Writes c as UTF-8 (at most 4 bytes; U+FFFD for what is no character).
size_t GridEncodeChar(uint32_t c, char* out);
// A line shows control characters as blanks.
uint32_t GridShownChar(uint32_t c);
// Bytes of a text of length bytes a cell keeps: all, or at most
// kGridMaxCellText ending on a character boundary.
size_t GridKeptLength(const char* text, size_t length);
// Lays out as much of text as fits in maxWidth pixels (no limit when
// negative) into glyphs (room for kGridMaxGlyphs + kGridMaxEllipsis), the
// ellipsis after the last character that fits with it when the text does
// not fit whole or is cut itself (the beginning of a longer one).
GridLine GridLayOutLine(const char* text, bool cut, int maxWidth, GridGlyphFunc glyphOf,
                        void* context, const GridGlyph* ellipsis, int ellipsisCount,
                        GridGlyph* glyphs);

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
