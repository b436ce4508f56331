/*
 * Grid.h: public interface of the XmLGrid widget, our own Motif grid.
 *
 * A grid holds heading rows (fixed at the top) above content rows (which
 * scroll), and content columns of a width given in character units. Every
 * cell is a pixmap cell or a string cell with its own style (borders,
 * alignment, margins, colours). Content rows can be selected; the grid
 * reports each change through its select and deselect callbacks.
 *
 * Widget resources (real resources, read and written with XtGetValues and
 * XtSetValues):
 *
 *   Name                    Type             Default
 *   XmNrows                 int              0     content rows; setting it appends or drops rows at the end
 *   XmNheadingRows          int              0     heading rows; same
 *   XmNcolumns              int              0     content columns; same
 *   XmNselectionPolicy      unsigned char    XmSELECT_BROWSE_ROW
 *   XmNhorizontalSizePolicy unsigned char    XmCONSTANT   XmVARIABLE: the grid asks for the width of its columns
 *   XmNverticalSizePolicy   unsigned char    XmCONSTANT   XmVARIABLE: the grid asks for the height of its rows
 *   XmNlayoutFrozen         Boolean          False  True: no layout and no drawing until set back to False
 *   XmNscrollRow            int              0     first content row shown; clamped to the rows there are
 *   XmNrenderTable          XmRenderTable    Motif's label render table (copied)
 *   XmNselectBackground     Pixel            the widget's foreground (selected rows show reversed colours)
 *   XmNselectForeground     Pixel            the widget's background
 *   XmNverticalScrollBar    Widget           (read only) the grid's XmScrollBar child
 *   XmNselectCallback       XtCallbackList   NULL  reason XmCR_SELECT_ROW
 *   XmNdeselectCallback     XtCallbackList   NULL  reason XmCR_DESELECT_ROW
 *   XmNshadowThickness      Dimension        2     (XmManager's resource, default changed) drawn as XmSHADOW_IN
 *
 * Cell, column and row values (not widget resources: they name a part of the
 * grid). In one XtSetValues call, these arguments address the part, in any
 * order relative to the values:
 *
 *   XmNrow        int            row number within its type; not given: every row of that type;
 *                                negative or past the end: no row (the values are ignored)
 *   XmNcolumn     int            column number; not given: every column; negative or past the end: none
 *   XmNrowType    unsigned char  XmCONTENT (default) or XmHEADING
 *   XmNcolumnType unsigned char  XmCONTENT (the only column type)
 *   XmNcellDefaults Boolean      True: the cell values in this call become the
 *                                defaults for cells created later in the addressed
 *                                columns and row type (with no column named: in every
 *                                column, and in columns added later); existing cells
 *                                keep their values
 *
 *   Value                   Type            Default (content cells / heading cells)
 *   XmNcolumnWidth          short           8      width in characters of the render table's average glyph
 *   XmNcellType             unsigned char   XmSTRING_CELL
 *   XmNcellAlignment        unsigned char   XmALIGNMENT_CENTER (horizontal; text and pixmaps are centred vertically)
 *   XmNcellMarginLeft       Dimension       2
 *   XmNcellMarginRight      Dimension       2
 *   XmNcellLeftBorderType   unsigned char   XmBORDER_NONE / XmBORDER_LINE
 *   XmNcellTopBorderType    unsigned char   XmBORDER_NONE / XmBORDER_LINE
 *   XmNcellRightBorderType  unsigned char   XmBORDER_LINE
 *   XmNcellBottomBorderType unsigned char   XmBORDER_LINE
 *   XmNcellBorderColor      Pixel           the widget's bottom shadow colour (heading cells draw
 *                                           their top and left lines in the top shadow colour)
 *   XmNcellBackground       Pixel           the widget's background
 *   XmNcellForeground       Pixel           the widget's foreground
 *   XmNcellString           XmString        NULL   copied on set; XtGetValues returns a copy to free with XmStringFree
 *                                           (see "Cell texts" below)
 *   XmNcellPixmap           Pixmap          XmUNSPECIFIED_PIXMAP   not copied; must outlive the cell
 *   XmNcellPixmapMask       Pixmap          XmUNSPECIFIED_PIXMAP   1-bit transparency mask of the pixmap
 *   XmNcellRowSpan          int             0      further rows the cell covers below it
 *   XmNcellColumnSpan       int             0      further columns the cell covers to its right
 *
 * XtGetValues reads the same values: there the XmNrow, XmNcolumn, XmNrowType
 * and XmNcolumnType arguments carry the number itself, not an address. With
 * a row and a column the cell's values come back; with a column only, that
 * column's defaults for cells of the row type; with neither, the grid's
 * defaults for new columns; a row without a column reads nothing. Values
 * addressed outside the grid are ignored (a read leaves the caller's
 * variable untouched).
 *
 * Cell texts are UTF-8 and show on one line (control characters as blanks,
 * bytes that are not UTF-8 as U+FFFD). A text wider than its cell is cut
 * after the last whole character that fits with "…" (U+2026; "..." where the
 * font has no such glyph). A cell keeps at most the first 32 KiB of a text
 * (ending on a character boundary; such a text always shows the ellipsis),
 * far more than a cell can show, so no text sends a request larger than
 * the server accepts. With an Xft font in the render table, characters
 * the font lacks come from fontconfig's fallback fonts for it.
 *
 * Selection (content rows only): XmSELECT_MULTIPLE_ROW follows Motif's
 * extended lists: a click selects one row, Ctrl+click toggles a row,
 * Shift+click (or a drag) selects the range from the anchor row, the arrow
 * keys move the selection (with Shift: extend it, with Ctrl: move only the
 * location cursor; Page Up/Down and Home/End likewise), space toggles the
 * row under the location cursor (with Shift: selects the range to it),
 * Ctrl+/ and Ctrl+\ select and deselect all. The pointer wheel scrolls.
 * XmSELECT_SINGLE_ROW and XmSELECT_BROWSE_ROW keep at most one row.
 * User input reports each row whose state changed. The functions below
 * report, when notify is True, every row they select and every selected row
 * they deselect; XmLGridSelectAllRows therefore reports every row once.
 * Button 2 has no binding, so a drag-out translation can be added.
 */
#ifndef VCAL_PLATFORM_GRID_H
#define VCAL_PLATFORM_GRID_H

#include <Xm/Xm.h>

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xmlGridWidgetClass;
typedef struct _XmLGridClassRec* XmLGridWidgetClass;
typedef struct _XmLGridRec* XmLGridWidget;

#define XmLIsGrid(w) XtIsSubclass((w), xmlGridWidgetClass)

/* ---- resource names and classes (char* like Motif's own, so that C++
 * callers can put them in an Arg without a cast) ---- */
#ifndef XmNrows
#define XmNrows ((char*)"rows")
#endif
#ifndef XmCRows
#define XmCRows ((char*)"Rows")
#endif
#ifndef XmNcolumns
#define XmNcolumns ((char*)"columns")
#endif
#ifndef XmCColumns
#define XmCColumns ((char*)"Columns")
#endif
#ifndef XmNselectionPolicy
#define XmNselectionPolicy ((char*)"selectionPolicy")
#endif
#ifndef XmNselectCallback
#define XmNselectCallback ((char*)"selectCallback")
#endif
#ifndef XmNdeselectCallback
#define XmNdeselectCallback ((char*)"deselectCallback")
#endif
#define XmNheadingRows          ((char*)"headingRows")
#define XmCHeadingRows          ((char*)"HeadingRows")
#define XmNhorizontalSizePolicy ((char*)"horizontalSizePolicy")
#define XmNverticalSizePolicy   ((char*)"verticalSizePolicy")
#define XmCGridSizePolicy       ((char*)"GridSizePolicy")
#define XmRGridSizePolicy       ((char*)"GridSizePolicy")
#define XmRGridSelectionPolicy  ((char*)"GridSelectionPolicy")
#define XmNlayoutFrozen         ((char*)"layoutFrozen")
#define XmCLayoutFrozen         ((char*)"LayoutFrozen")
#define XmNscrollRow            ((char*)"scrollRow")
#define XmCScrollRow            ((char*)"ScrollRow")
#define XmNselectBackground     ((char*)"selectBackground")
#define XmCSelectBackground     ((char*)"SelectBackground")
#define XmNselectForeground     ((char*)"selectForeground")
#define XmCSelectForeground     ((char*)"SelectForeground")

/* addressing arguments and cell/column values (see above) */
#define XmNrow                  ((char*)"row")
#define XmNcolumn               ((char*)"column")
#define XmNrowType              ((char*)"rowType")
#define XmNcolumnType           ((char*)"columnType")
#define XmNcellDefaults         ((char*)"cellDefaults")
#define XmNcolumnWidth          ((char*)"columnWidth")
#define XmNcellType             ((char*)"cellType")
#define XmNcellAlignment        ((char*)"cellAlignment")
#define XmNcellMarginLeft       ((char*)"cellMarginLeft")
#define XmNcellMarginRight      ((char*)"cellMarginRight")
#define XmNcellLeftBorderType   ((char*)"cellLeftBorderType")
#define XmNcellRightBorderType  ((char*)"cellRightBorderType")
#define XmNcellTopBorderType    ((char*)"cellTopBorderType")
#define XmNcellBottomBorderType ((char*)"cellBottomBorderType")
#define XmNcellBorderColor      ((char*)"cellBorderColor")
#define XmNcellBackground       ((char*)"cellBackground")
#define XmNcellForeground       ((char*)"cellForeground")
#define XmNcellString           ((char*)"cellString")
#define XmNcellPixmap           ((char*)"cellPixmap")
#define XmNcellPixmapMask       ((char*)"cellPixmapMask")
#define XmNcellRowSpan          ((char*)"cellRowSpan")
#define XmNcellColumnSpan       ((char*)"cellColumnSpan")

/* ---- enumerations ---- */
/* row and column types */
enum { XmCONTENT = 0, XmHEADING = 1 };
/* selection policies (3 is not used: cells are not selected one by one) */
enum {
    XmSELECT_NONE = 0,
    XmSELECT_SINGLE_ROW = 1,  /* at most one row; a click selects it */
    XmSELECT_BROWSE_ROW = 2,  /* one row follows the pointer and the keys */
    XmSELECT_MULTIPLE_ROW = 4 /* any set of rows, see above */
};
/* cell types */
enum { XmPIXMAP_CELL = 1, XmSTRING_CELL = 2 };
/* border types */
enum { XmBORDER_NONE = 0, XmBORDER_LINE = 1, XmBORDER_DASH = 2 };
/* horizontal cell alignment; Motif's XmALIGNMENT_CENTER (1) centres */
enum { XmALIGNMENT_LEFT = 0, XmALIGNMENT_RIGHT = 2 };
/* size policies are Motif's XmVARIABLE (0) and XmCONSTANT (1) */

/* callback reasons, above Motif's own XmCR_ values */
enum { XmCR_SELECT_ROW = 0x4c00, XmCR_DESELECT_ROW = 0x4c01 };

/* Data of the select and deselect callbacks: row is the content row whose
 * state changed; event is the triggering event, or NULL for a change made
 * by one of the functions below. */
typedef struct {
    int reason;
    XEvent* event;
    unsigned char rowType; /* always XmCONTENT */
    int row;
    unsigned char columnType; /* always XmCONTENT */
    int column;               /* the column clicked, or -1 */
} XmLGridCallbackStruct;

/* ---- convenience functions (all ignore a widget that is not a grid) ---- */
Widget XmLCreateGrid(Widget parent, char* name, ArgList args, Cardinal num_args);

/* Inserts count rows of the type before row position (-1 or past the end:
 * append). Appended content rows get the numbers rows .. rows + count - 1.
 * New cells take their column's defaults for the type. */
void XmLGridAddRows(Widget w, unsigned char rowType, int position, int count);
/* Removes every row of the type (content rows leave the selection silently). */
void XmLGridDeleteAllRows(Widget w, unsigned char rowType);
/* Inserts count content columns before position (-1: append); the new
 * columns take the grid's defaults. */
void XmLGridAddColumns(Widget w, unsigned char columnType, int position, int count);

/* One cell's text (copied; NULL clears it), or its pixmap and mask (not
 * copied), as XtSetValues with XmNrowType, XmNrow, XmNcolumn and
 * XmNcellString (XmNcellPixmap, XmNcellPixmapMask) sets them, layoutFrozen
 * included, but without the toolkit's resource call: Motif checks the
 * keyboard focus after every XtSetValues of the focused widget, which asks
 * the server for the window tree each time, so a table filled row by row
 * goes through these. A cell outside the grid is ignored. */
void XmLGridSetCellString(Widget w, unsigned char rowType, int row, int column, XmString string);
/* The same from UTF-8 text (copied; NULL clears the cell), without an
 * XmString: what a table filled with many rows should use. */
void XmLGridSetCellText(Widget w, unsigned char rowType, int row, int column, const char* text);
void XmLGridSetCellPixmap(Widget w, unsigned char rowType, int row, int column, Pixmap pixmap,
                          Pixmap mask);
/* Number of rows of the type (0 for an unknown type or a widget that is
 * not a grid); the same as XtGetValues of XmNrows or XmNheadingRows. */
int XmLGridGetRowCount(Widget w, unsigned char rowType);

/* Sets cell texts from the top left cell, heading rows first: '|' moves to
 * the next column, '\n' to the first column of the next row; an empty field
 * clears its cell; text beyond the last row or column is ignored. */
void XmLGridSetStrings(Widget w, const char* data);

/* Selection of content rows; rows outside 0 .. rows-1 are ignored. Under
 * XmSELECT_NONE nothing is selected; under the single-row policies
 * selecting a row deselects the other one, and select-all does nothing. */
void XmLGridSelectRow(Widget w, int row, Boolean notify);
void XmLGridDeselectRow(Widget w, int row, Boolean notify);
void XmLGridSelectAllRows(Widget w, Boolean notify);
void XmLGridDeselectAllRows(Widget w, Boolean notify);
Boolean XmLGridRowIsSelected(Widget w, int row);
/* Number of selected content rows (0 for a widget that is not a grid). */
int XmLGridGetSelectedRowCount(Widget w);
/* Writes the first min(count, selected) selected rows, in ascending order,
 * to rows[]; returns the number written. */
int XmLGridGetSelectedRows(Widget w, int* rows, int count);

/* Where a cell is drawn, in the grid's window coordinates (a spanning cell
 * gives its whole area; a covered cell that of the cell covering it).
 * Returns 0, or -1 when there is no such cell or, with clipped True, when
 * no part of it is on screen (the rectangle then stays unchanged). */
int XmLGridRowColumnToXY(Widget w, unsigned char rowType, int row, unsigned char columnType,
                         int column, Boolean clipped, XRectangle* rect);
/* The cell under window point (x, y): 0 and the row type, row, column type
 * and column, or -1 when the point is on no cell. */
int XmLGridXYToRowColumn(Widget w, int x, int y, unsigned char* rowType, int* row,
                         unsigned char* columnType, int* column);

#ifdef __cplusplus
}
#endif
#endif /* VCAL_PLATFORM_GRID_H */
