/*
 * viewer.h - private header of the viewer: the window inside the browser's
 * page (window.cpp), the item table with its row list and icons
 * (table*.cpp, icons.cpp), the item details (details*.cpp) and the entry
 * points of drag-out (drag.cpp) that the window build calls.
 *
 * The viewer is process-wide, like the plug-in state: one instance lives at
 * a time. Grid row n always belongs to the n-th entry of the row list; the
 * entry keeps the item's node in the displayed parse tree (from which the
 * record shown in the details is made), whose valid flag is the row's selection mark
 * (drag-out writes exactly the marked items).
 *
 * Ownership: the row list owns its entries and the records made for them;
 * the nodes belong to the parse tree of the plug-in state. The list is emptied when
 * an instance begins (InitializeGUI) and when it ends (VcalShutdownPlugin
 * releases it before the tree goes), so no instance ever reaches another's
 * rows.
 */
#ifndef VCAL_VIEWER_VIEWER_H
#define VCAL_VIEWER_VIEWER_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "npapi/npapi.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ window */

/* Smallest viewer, in pixels: a smaller browser window is raised to it. */
enum { VCAL_VIEWER_MIN_WIDTH = 260, VCAL_VIEWER_MIN_HEIGHT = 300 };

/* Build states of the window (see VcalSetWindow). */
enum {
    VCAL_BUILD_NONE = 0,    /* no widget tree: the next window builds one */
    VCAL_BUILD_REBUILD = 1, /* destroy the tree and build it again, refilling the rows */
    VCAL_BUILD_DONE = 2     /* tree built: a further window only moves and resizes it */
};

/* The viewer's widgets and flags; cleared by InitializeGUI. */
typedef struct VcalViewerState {
    int16_t buildState;    /* VCAL_BUILD_* */
    int32_t buttonEnabled; /* 1 while "Select All" is sensitive */
    int32_t detailsShown;  /* 1 while the details texts hold an item */
    Widget rootFrame;      /* "RootWin" */
    Widget container;      /* "container" */
    Widget headingGrid;    /* "Grid1iTitle" */
    Widget itemGrid;       /* "Grid1" */
    Widget button;         /* "Select All" */
    Widget detailsLabel;   /* "Event Details" */
    Widget titleText;      /* "Title" */
    Widget bodyText;       /* "Details Body" */
    Widget notice;         /* "Notice": why items are missing, or null */
    uint32_t width;        /* raised to VCAL_VIEWER_MIN_WIDTH */
    uint32_t height;       /* raised to VCAL_VIEWER_MIN_HEIGHT */
    int16_t x;             /* low 16 bits of the browser's values */
    int16_t y;
} VcalViewerState;

extern VcalViewerState gVcalViewer;

/* Clears the viewer state and empties the row list of an earlier instance
   (its rows and records are freed); returns 0. The widgets of an earlier
   instance are not touched: they belong to the browser's widget. */
int16_t InitializeGUI(void);

/* Builds the viewer inside the browser's window, or moves and resizes the
   tree built before. window is never null. */
void VcalSetWindow(NPWindow* window);
/* Destroys the widget tree the viewer built (nothing when there is none);
   the rows stay in the row list. Called when the instance ends. */
void VcalDestroyViewer(void);
/* Shows text (copied) in the notice line below the table, or hides the
   line for null or "". Kept across a rebuild of the tree until the next
   InitializeGUI. */
void ShowNotice(const char* text);
/* The text of the notice line, "" when none. */
const char* NoticeText(void);

/* A non-null title / body becomes the text of the title / body text (the
   widgets copy it); the details count as shown afterwards. */
void ShowDetails(const char* title, const char* body);
/* Empties both texts when details are shown; otherwise does nothing. */
void HideDetails(void);
/* Make "Select All" sensitive / insensitive; nothing when already so. */
void EnableSelectAllButton(void);
void DisableSelectAllButton(void);
/* The item grid, or null before the window is built. */
Widget ExposeTableWidget(void);
/* Activate callback of "Select All": selects every row with notification. */
void SelectAllButtonCallback(Widget w, XtPointer client, XtPointer call);

/* ------------------------------------------------------------ fonts (fonts.cpp) */

/* The viewer's render table: one anti-aliased Xft font ("DejaVu Sans"
   through fontconfig), made once per display and kept by the viewer (never
   freed by a caller; widgets copy it). Null when Xft has no font at all:
   the widgets then keep Motif's fonts. */
XmRenderTable VcalRenderTable(Widget w);
/* The render table for a text widget showing text (UTF-8): the viewer's,
   or, when that font lacks a character of the text, the table of the font
   fontconfig picks for the first such character (a CJK font for Japanese;
   only the first 64 KiB of text are looked at). Same ownership and null
   case as VcalRenderTable. */
XmRenderTable VcalRenderTableFor(Widget w, const char* text);
/* Gives the text widget w the render table VcalRenderTableFor(w, text)
   when it draws with another font now. */
void VcalFitTextFont(Widget w, const char* text);

/* ------------------------------------------------------------ item table */

/* Icon slots, one per kind of row (column 0). */
enum {
    VCAL_ICON_APPOINTMENT = 0, /* events of category 0 */
    VCAL_ICON_HOLIDAY = 1,     /* events of category 1 */
    VCAL_ICON_SPARE = 2,       /* no category maps here; the holiday picture */
    VCAL_ICON_MISC = 3,        /* events of category 3 */
    VCAL_ICON_AWAY = 4,        /* events of category 4 */
    VCAL_ICON_TODO = 5,        /* to-dos that are done (COMPLETED, or STATUS:COMPLETED) */
    VCAL_ICON_TODO_OPEN = 6,   /* to-dos that still need doing */
    VCAL_ICON_COUNT = 7
};

/* One row of the item table. A row keeps no converted record of its
   own: the grid holds its title and icon, and the record the details
   read is made from the node when asked for (RowRecord). On a large
   calendar the records and their texts held as much memory as the tree. */
typedef struct RowEntry {
    PropertyParam* record;         /* owned: the row's record while it is one of the
                              recently made ones (see RowRecord), else null */
    void* node;                    /* VEventNode* or VTodoNode*, not owned */
    struct RowEntry* next;         /* next row, null for the last */
    const VCalendarNode* calendar; /* the node's calendar (its zone), not owned */
    uint16_t itemType;             /* VCAL_ITEM_EVENT or VCAL_ITEM_TODO */
    uint8_t iconSlot;              /* VCAL_ICON_* of column 0 */
    uint8_t reserved;              /* not used */
} RowEntry;

/* The most recently made row records kept: a record RowRecord returned
   stays valid until this many other rows' records have been made, or
   the rows are released. */
enum { VCAL_ROW_RECORDS_KEPT = 8 };

/* The item record of entry's row (null for null, or when memory ran out):
   made from its node (VcalMakeRowRecord) unless it is one of the
   VCAL_ROW_RECORDS_KEPT made last. Owned by the row. */
PropertyParam* RowRecord(RowEntry* entry);

/* Keeps grid as the item grid; null is ignored. */
void SetWidget(Widget grid);
/* Creates the six icons once per process (from the item grid's depth and
   colour map) and interns the "VCAL" atom into mAtom. */
void LoadIcons(void);
/* The pixmap and mask of an icon slot (None before LoadIcons or outside
   0 .. VCAL_ICON_COUNT - 1). */
Pixmap IconPixmap(int slot);
Pixmap IconMask(int slot);
/* The built-in XPM image of a slot (header line, 17 colour lines, 16 pixel
   rows), or null outside 0 .. VCAL_ICON_COUNT - 1. */
const char* const* IconImage(int slot);

/* Adds the item (itemType VCAL_ITEM_EVENT or VCAL_ITEM_TODO; node and its
   calendar not owned) as the last row. Its title and icon come from
   record, which need only hold what a row shows (summary, description,
   categories, status) and is freed once the row is made: the details'
   record is made from the node when they are shown (RowRecord). The first
   row is selected at once, so its details show. */
void AddDataRow(uint16_t itemType, PropertyParam* record, void* node,
                const VCalendarNode* calendar);
/* Appends a grid row for entry (its title from its record); its row
   number, or -1 without a grid. */
int AddToTable(RowEntry* entry);
/* Column 1 of row: the whole text (UTF-8); the grid shows what fits the
   column and ends a cut text in an ellipsis. */
void SetRowText(int row, const char* text);
/* Title shown for a record in its row: summary, else description, else "". */
const char* RowTitleOf(const PropertyParam* record);
/* Column 0 of row: the slot's icon. */
void SetRowIcon(int row, int slot);
/* Number of entries in the row list (with or without a grid). */
size_t RowListLength(void);
/* Number of content rows of the grid; 0 without a grid. */
int NumRows(void);
/* The entry of row; null when row is negative, not below NumRows() or
   beyond the list. Constant time. */
RowEntry* GetNthRowData(int row);
/* The entry's selection mark (its node's valid flag); 0 for null. */
int32_t Selected(const RowEntry* entry);
/* Selected-row count of the grid; 0 without a grid. */
int HaveRowSelection(void);
/* 1 when a grid exists and every row is selected. */
int HaveAllRowsSelected(void);
/* The grid's select and deselect callbacks. */
void RowSelectCallback(Widget w, XtPointer client, XtPointer call);
void RowDeselectCallback(Widget w, XtPointer client, XtPointer call);
void RowSelect(int row);
void RowDeselect(int row);
/* Sets the grid's layoutFrozen resource. */
void Freeze(Boolean flag);
void SelectAllRows(void);
void UnselectAllCells(void);
/* Appends a grid row for every listed entry (selecting the marked ones):
   fills a fresh grid from the row list. */
void RefillTheTable(void);
/* Frees every row and record, then the pixmaps and masks of every slot. */
void DestroyIcons(void);

/* Frees every row entry and its record, if any (the RRULE and EXRULE
   date lists included); the grid and the icons stay. */
void ReleaseRows(void);
/* Forgets the grid (its widget is gone) but keeps the rows. */
void ForgetTableWidget(void);

/* ------------------------------------------------------------ item details */

/* Flags of FormatDateTimeTogether. VCAL_FORMAT_WALL_CLOCK: the minutes
   are a wall-clock value as written (an all-day date), shown without any
   zone conversion. */
enum {
    VCAL_FORMAT_DATE = 1,
    VCAL_FORMAT_TIME = 2,
    VCAL_FORMAT_TIME_AND_DATE = 3,
    VCAL_FORMAT_WALL_CLOCK = 4,
    VCAL_FORMAT_ALL_DAY = VCAL_FORMAT_DATE | VCAL_FORMAT_WALL_CLOCK
};

/* Bits the load driver keeps in a row record's ReservedNumber, which the
   engine leaves unused: VCAL_RECORD_ALL_DAY marks an all-day item, whose
   times hold wall-clock midnights as written (not UTC). The driver also
   keeps the item's CATEGORIES words (as written, lines joined by ", ")
   in ReservedText, which the record releases with its other texts. */
enum { VCAL_RECORD_ALL_DAY = 1 };
/* The item's PRIORITY number as written is kept above the flags, plus
   one (0: none written): (ReservedNumber >> VCAL_RECORD_PRIORITY_SHIFT)
   - 1, at most VCAL_RECORD_PRIORITY_MAX. The record's own Priority field
   counts event priorities from 0. */
enum { VCAL_RECORD_PRIORITY_SHIFT = 8, VCAL_RECORD_PRIORITY_MAX = 0xFFFF };

/* Bounds of the texts the details show (bytes): the beginning up to
   VCAL_DETAILS_MAX_TEXT is shown with a line saying how many bytes are
   not, and a run without a blank longer than VCAL_DETAILS_MAX_RUN gets
   a line break. */
enum { VCAL_DETAILS_MAX_TEXT = 65536, VCAL_DETAILS_MAX_RUN = 200 };

/* Size of the text FormatDateTimeTogether formats into. */
enum { VCAL_DATE_TEXT_SIZE = 256 };

/* Seconds from 1 January 1970 to 1 January 1991, both UTC. */
#define VCAL_UNIX_SECONDS_AT_1991 662688000L

/* Marks a character pair that is not two hexadecimal digits. */
enum { VCAL_HEX_INVALID = -1 };

/* Clears the details, composes them for record and shows them. */
void ShowDetailsFromParam(const PropertyParam* record);
/* Composes the details of record: *title (malloc'd, always set for a
   non-null record) and *body (malloc'd, or left null when no line
   applies). Returns record, or null for a null record (nothing stored). */
const PropertyParam* GetDetailsFromParam(const PropertyParam* record, char** title, char** body);
/* minutes (Tarvapi time) as local "%X , DATE", "%X" or "DATE" text
   (malloc'd), DATE being the locale's date pattern with four-digit years
   (VcalDatePattern), the offset the user's zone has at that instant; null
   for flags without the date and the time bit, "" when the text did not
   fit. */
char* FormatDateTimeTogether(uint32_t minutes, int flags);
/* The locale's date pattern (LC_TIME) with %y made %Y (and %D spelled
   out), into pattern of size bytes. */
void VcalDatePattern(char* pattern, size_t size);
/* text bounded for the details (see VCAL_DETAILS_MAX_TEXT; malloc'd), or
   null for null text or when memory ran out. Linear in the bytes kept. */
char* BoundDetailsText(const char* text);
/* Local time minus UTC at this moment, in minutes. */
int32_t CalcSystemTimeToUTCOffsetInMinutes(void);
/* The same at the moment when (seconds since 1970). */
int32_t UtcOffsetInMinutesAt(time_t when);
/* Removes leading white space in place; returns text (null stays null). */
char* stripLeadingWhiteSpace(char* text);
/* Decodes quoted-printable text in place (it never grows); with
   dropLineFeeds, encoded line feeds are left out. Returns text. */
char* StripQuotedPrintable(char* text, int dropLineFeeds);
/* The byte the two hexadecimal digits at pair encode (upper-case only),
   or VCAL_HEX_INVALID. */
int16_t EvaluateHexDblChar(const char* pair);
/* Builds the hexadecimal value table (done on first use anyway). */
void initHexLUT(void);

/* ------------------------------------------------------------ drag-out (drag.cpp) */

/* Registers the "StartDrag" action with the item grid's application. 0. */
int32_t InitializeDrag(void);
/* Binds button 2 on the item grid to the "StartDrag" action. */
void RegisterDragSource(void);

/* The "VCAL" atom, interned by LoadIcons. Exported. */
extern Atom mAtom;

#ifdef __cplusplus
}
#endif

#endif /* VCAL_VIEWER_VIEWER_H */
