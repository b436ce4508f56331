/*
 * GridP.h: class and instance records of the XmLGrid widget, for subclasses.
 *
 * The grid is an XmManager whose only child is its vertical XmScrollBar; it
 * draws every cell itself. Rows live in one growable, row-major cell array
 * per row type (so row n of a type is found in constant time and a table of
 * 100,000 rows costs one allocation, not 100,000), and every row of a type
 * has the same height, so the rows on screen follow from the scroll position
 * by arithmetic alone.
 *
 * Cell texts are UTF-8. They are measured and drawn by the grid itself,
 * through Xft when the render table's font is an Xft font (with
 * fontconfig's fallback fonts for characters the font lacks), otherwise
 * through the core font or font set; only the characters that fit the
 * cell are sent to the server, so no text makes a request too long.
 */
#ifndef VCAL_PLATFORM_GRIDP_H
#define VCAL_PLATFORM_GRIDP_H

#include "grid/Grid.h"
#include <Xm/ManagerP.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    XtPointer extension;
} XmLGridClassPart;

typedef struct _XmLGridClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    XmLGridClassPart grid_class;
} XmLGridClassRec;

extern XmLGridClassRec xmlGridClassRec;

/* The look of one cell; every cell carries its own copy. */
typedef struct {
    Pixel background;
    Pixel foreground;
    Pixel border_color;
    Dimension margin_left;
    Dimension margin_right;
    unsigned char type;        /* XmPIXMAP_CELL, XmSTRING_CELL */
    unsigned char alignment;   /* XmALIGNMENT_LEFT, _CENTER, _RIGHT */
    unsigned char border_left; /* XmBORDER_NONE, _LINE, _DASH */
    unsigned char border_right;
    unsigned char border_top;
    unsigned char border_bottom;
} XmLGridCellStyle;

typedef struct {
    char* text;    /* owned UTF-8 (see GridCopyCellText), NULL when unset */
    Pixmap pixmap; /* not owned; XmUNSPECIFIED_PIXMAP when unset */
    Pixmap mask;
    unsigned short pixmap_width;
    unsigned short pixmap_height;
    unsigned short row_span;    /* further rows covered below */
    unsigned short column_span; /* further columns covered to the right */
    unsigned char pixmap_depth;
    Boolean covered;  /* hidden under another cell's span */
    Boolean text_cut; /* text keeps only the beginning of a longer one */
    XmLGridCellStyle style;
} XmLGridCellRec;

/* The rows of one type: count rows of column_count cells each. */
typedef struct {
    XmLGridCellRec* cells;
    unsigned char* selected; /* content rows only: 1 per selected row */
    int count;
    int capacity;
    int max_row_span; /* largest row span in the table, for drawing */
    Boolean has_spans;
} XmLGridRowTable;

typedef struct {
    short width;                       /* in characters */
    XmLGridCellStyle content_defaults; /* style of new content cells */
    XmLGridCellStyle heading_defaults; /* style of new heading cells */
} XmLGridColumnRec;

typedef struct {
    /* resources */
    int rows;         /* mirrors content.count */
    int heading_rows; /* mirrors heading.count */
    int columns;      /* mirrors column_count */
    unsigned char selection_policy;
    unsigned char horizontal_size_policy;
    unsigned char vertical_size_policy;
    Boolean layout_frozen;
    int scroll_row;
    XmRenderTable render_table;
    Pixel select_background;
    Pixel select_foreground;
    Widget vertical_scroll_bar;
    XtCallbackList select_callback;
    XtCallbackList deselect_callback;

    /* private state */
    XmLGridRowTable content;
    XmLGridRowTable heading;
    XmLGridColumnRec* column_recs;
    int column_count;
    int column_capacity;
    XmLGridCellStyle content_defaults; /* for columns added later */
    XmLGridCellStyle heading_defaults;
    int selected_count;

    Dimension char_width;  /* pixels per character unit */
    Dimension line_height; /* one text line of the render table */
    Dimension max_content_pixmap_height;
    Dimension max_heading_pixmap_height;
    Dimension content_row_height;
    Dimension heading_row_height;
    Boolean scroll_bar_shown;

    GC fill_gc;   /* backgrounds, borders, focus mark */
    GC text_gc;   /* core-font text */
    GC pixmap_gc; /* masked pixmap copies */

    int anchor_row;    /* start of a Shift range */
    int focus_row;     /* location cursor */
    int drag_row;      /* row under the pointer during a Btn1 drag, -1 otherwise */
    Boolean drag_adds; /* the drag began with Ctrl: ranges add to the selection */
    Boolean has_focus;

    XtIntervalId layout_timer; /* pending idle layout, 0 when none */
    Boolean layout_pending;
    Boolean in_layout;

    struct {
        Pixmap pixmap;
        unsigned short width;
        unsigned short height;
        unsigned char depth;
    } pixmap_cache[16];              /* geometry of the pixmaps used last */
    unsigned char pixmap_cache_next; /* slot the next new pixmap takes */

    XtPointer text_fonts; /* fonts of the render table and their fallbacks (grid_text.cpp) */
    XtPointer xft_draw;   /* XftDraw of the window while realised, NULL otherwise */
} XmLGridPart;

typedef struct _XmLGridRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    XmLGridPart grid;
} XmLGridRec;

#ifdef __cplusplus
}
#endif
#endif /* VCAL_PLATFORM_GRIDP_H */
