// grid.cpp: the XmLGrid class record, its resources and widget methods.
//
// The grid subclasses XmManager only to own its scroll bar; it takes the
// keyboard focus itself (its base-class extension declares it a tab group
// that Motif's traversal stops at instead of descending into the scroll
// bar), so the arrow keys and space reach the grid's own actions.
#include "grid/grid_internal.h"

#include <Xm/BaseClassP.h>
#include <Xm/RepType.h>
#include <Xm/ScrollBar.h>
#include <Xm/XmP.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr Dimension kDefaultShadow = 2;
constexpr Dimension kFallbackSize = 100;  // when there is nothing to measure

extern "C" void DefaultRenderTable(Widget w, int, XrmValue* value) {
    static XmRenderTable table;
    table = XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST);
    value->addr = reinterpret_cast<XPointer>(&table);
    value->size = sizeof(table);
}

extern "C" void DefaultSelectBackground(Widget w, int, XrmValue* value) {
    static Pixel pixel;
    pixel = reinterpret_cast<XmManagerWidget>(w)->manager.foreground;
    value->addr = reinterpret_cast<XPointer>(&pixel);
    value->size = sizeof(pixel);
}

extern "C" void DefaultSelectForeground(Widget w, int, XrmValue* value) {
    static Pixel pixel;
    pixel = w->core.background_pixel;
    value->addr = reinterpret_cast<XPointer>(&pixel);
    value->size = sizeof(pixel);
}

#define GRID_OFFSET(field) XtOffsetOf(XmLGridRec, grid.field)

// Xt's resource record takes its names as char* and its default as an
// untyped XtPointer; the casts those take are made here, once.
XtResource Resource(const char* name, const char* resourceClass, const char* type, Cardinal size,
                    Cardinal offset, const char* defaultType, XtPointer defaultAddr) {
    return {const_cast<char*>(name),
            const_cast<char*>(resourceClass),
            const_cast<char*>(type),
            size,
            offset,
            const_cast<char*>(defaultType),
            defaultAddr};
}
// An XmRImmediate default: the value itself stands in the address field.
XtPointer Immediate(long value) { return reinterpret_cast<XtPointer>(value); }
// An XmRCallProc default: the procedure that computes it.
XtPointer Computed(XtResourceDefaultProc proc) { return reinterpret_cast<XtPointer>(proc); }

XtResource resources[] = {
    Resource(XmNrows, XmCRows, XmRInt, sizeof(int), GRID_OFFSET(rows), XmRImmediate, Immediate(0)),
    Resource(XmNheadingRows, XmCHeadingRows, XmRInt, sizeof(int), GRID_OFFSET(heading_rows),
             XmRImmediate, Immediate(0)),
    Resource(XmNcolumns, XmCColumns, XmRInt, sizeof(int), GRID_OFFSET(columns), XmRImmediate,
             Immediate(0)),
    Resource(XmNselectionPolicy, XmCSelectionPolicy, XmRGridSelectionPolicy, sizeof(unsigned char),
             GRID_OFFSET(selection_policy), XmRImmediate, Immediate(XmSELECT_BROWSE_ROW)),
    Resource(XmNhorizontalSizePolicy, XmCGridSizePolicy, XmRGridSizePolicy, sizeof(unsigned char),
             GRID_OFFSET(horizontal_size_policy), XmRImmediate, Immediate(XmCONSTANT)),
    Resource(XmNverticalSizePolicy, XmCGridSizePolicy, XmRGridSizePolicy, sizeof(unsigned char),
             GRID_OFFSET(vertical_size_policy), XmRImmediate, Immediate(XmCONSTANT)),
    Resource(XmNlayoutFrozen, XmCLayoutFrozen, XmRBoolean, sizeof(Boolean),
             GRID_OFFSET(layout_frozen), XmRImmediate, Immediate(False)),
    Resource(XmNscrollRow, XmCScrollRow, XmRInt, sizeof(int), GRID_OFFSET(scroll_row), XmRImmediate,
             Immediate(0)),
    Resource(XmNrenderTable, XmCRenderTable, XmRRenderTable, sizeof(XmRenderTable),
             GRID_OFFSET(render_table), XmRCallProc, Computed(DefaultRenderTable)),
    Resource(XmNselectBackground, XmCSelectBackground, XmRPixel, sizeof(Pixel),
             GRID_OFFSET(select_background), XmRCallProc, Computed(DefaultSelectBackground)),
    Resource(XmNselectForeground, XmCSelectForeground, XmRPixel, sizeof(Pixel),
             GRID_OFFSET(select_foreground), XmRCallProc, Computed(DefaultSelectForeground)),
    Resource(XmNverticalScrollBar, XmCVerticalScrollBar, XmRWidget, sizeof(Widget),
             GRID_OFFSET(vertical_scroll_bar), XmRImmediate, nullptr),
    Resource(XmNselectCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList),
             GRID_OFFSET(select_callback), XmRImmediate, nullptr),
    Resource(XmNdeselectCallback, XmCCallback, XmRCallback, sizeof(XtCallbackList),
             GRID_OFFSET(deselect_callback), XmRImmediate, nullptr),
    Resource(XmNshadowThickness, XmCShadowThickness, XmRHorizontalDimension, sizeof(Dimension),
             XtOffsetOf(XmLGridRec, manager.shadow_thickness), XmRImmediate,
             Immediate(kDefaultShadow)),
};

bool ValidSelectionPolicy(unsigned char p) {
    return p == XmSELECT_NONE || p == XmSELECT_SINGLE_ROW || p == XmSELECT_BROWSE_ROW ||
           p == XmSELECT_MULTIPLE_ROW;
}

bool ValidSizePolicy(unsigned char p) { return p == XmVARIABLE || p == XmCONSTANT; }

// Resource-file names of the two enumerations.
const char* selectionNames[] = {"select_none", "select_single_row", "select_browse_row",
                                "select_multiple_row"};
unsigned char selectionValues[] = {XmSELECT_NONE, XmSELECT_SINGLE_ROW, XmSELECT_BROWSE_ROW,
                                   XmSELECT_MULTIPLE_ROW};
const char* sizeNames[] = {"variable", "constant"};
unsigned char sizeValues[] = {XmVARIABLE, XmCONSTANT};

XmBaseClassExtRec baseClassExt;

extern "C" XmNavigability WidgetNavigable(Widget w) {
    auto* m = reinterpret_cast<XmManagerWidget>(w);
    if (XtIsSensitive(w) && m->manager.traversal_on) return XmTAB_NAVIGABLE;
    return XmNOT_NAVIGABLE;
}

extern "C" void ClassInitialize() {
    XmRepTypeRegister(const_cast<char*>(XmRGridSelectionPolicy), const_cast<char**>(selectionNames),
                      selectionValues, XtNumber(selectionNames));
    XmRepTypeRegister(const_cast<char*>(XmRGridSizePolicy), const_cast<char**>(sizeNames),
                      sizeValues, XtNumber(sizeNames));

    baseClassExt.next_extension = nullptr;
    baseClassExt.record_type = XmQmotif;
    baseClassExt.version = XmBaseClassExtVersion;
    baseClassExt.record_size = sizeof(XmBaseClassExtRec);
    baseClassExt.initializePrehook = XmInheritInitializePrehook;
    baseClassExt.setValuesPrehook = XmInheritSetValuesPrehook;
    baseClassExt.initializePosthook = XmInheritInitializePosthook;
    baseClassExt.setValuesPosthook = XmInheritSetValuesPosthook;
    baseClassExt.secondaryObjectClass = XmInheritClass;
    baseClassExt.secondaryObjectCreate = XmInheritSecObjectCreate;
    baseClassExt.getSecResData = XmInheritGetSecResData;
    baseClassExt.getValuesPrehook = XmInheritGetValuesPrehook;
    baseClassExt.getValuesPosthook = XmInheritGetValuesPosthook;
    baseClassExt.classPartInitPrehook = XmInheritClassPartInitPrehook;
    baseClassExt.classPartInitPosthook = XmInheritClassPartInitPosthook;
    baseClassExt.widgetNavigable = WidgetNavigable;
    baseClassExt.focusChange = GridFocusChange;
    xmlGridClassRec.core_class.extension = &baseClassExt;
}

// Resource values at creation or from XtSetValues that are out of range
// fall back to the old (or default) value with a warning, as Motif does.
void CheckEnums(GridWidget nw, const XmLGridPart* old) {
    XmLGridPart& g = nw->grid;
    auto check = [&](unsigned char XmLGridPart::*field, bool valid, unsigned char fallback,
                     const char* warning) {
        if (valid) return;
        XtAppWarning(XtWidgetToApplicationContext(reinterpret_cast<Widget>(nw)), warning);
        g.*field = old ? old->*field : fallback;
    };
    check(&XmLGridPart::selection_policy, ValidSelectionPolicy(g.selection_policy),
          XmSELECT_BROWSE_ROW, "XmLGrid: invalid selectionPolicy");
    check(&XmLGridPart::horizontal_size_policy, ValidSizePolicy(g.horizontal_size_policy),
          XmCONSTANT, "XmLGrid: invalid horizontalSizePolicy");
    check(&XmLGridPart::vertical_size_policy, ValidSizePolicy(g.vertical_size_policy), XmCONSTANT,
          "XmLGrid: invalid verticalSizePolicy");
}

// The grid's own copy of a render table; none given means Motif's default.
XmRenderTable OwnRenderTable(Widget w, XmRenderTable table) {
    if (!table) table = XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST);
    return XmRenderTableCopy(table, nullptr, 0);
}

// Brings the row and column counts to the values in the count resources
// (which GridInsertRows and friends keep as mirrors of the real counts).
void ApplyCounts(GridWidget g, int rows, int headingRows, int columns) {
    XmLGridPart& p = g->grid;
    if (columns < 0) columns = 0;
    if (headingRows < 0) headingRows = 0;
    if (rows < 0) rows = 0;
    if (columns > p.column_count) GridInsertColumns(g, -1, columns - p.column_count);
    if (columns < p.column_count) GridDeleteColumns(g, columns, p.column_count - columns);
    if (headingRows > p.heading.count)
        GridInsertRows(g, XmHEADING, -1, headingRows - p.heading.count);
    if (headingRows < p.heading.count)
        GridDeleteRows(g, XmHEADING, headingRows, p.heading.count - headingRows);
    if (rows > p.content.count) GridInsertRows(g, XmCONTENT, -1, rows - p.content.count);
    if (rows < p.content.count) GridDeleteRows(g, XmCONTENT, rows, p.content.count - rows);
}

extern "C" void Initialize(Widget, Widget nw, ArgList args, Cardinal* num_args) {
    auto* g = reinterpret_cast<GridWidget>(nw);
    XmLGridPart& p = g->grid;
    // Xt fills only the resource fields; the private state starts empty.
    constexpr size_t kPrivate = offsetof(XmLGridPart, content);
    // The clear starts at the first private field: every resource field
    // must lie before it, or Xt's value would be wiped.
    static_assert(offsetof(XmLGridPart, deselect_callback) + sizeof(XtCallbackList) <= kPrivate,
                  "the grid's resource fields come before its private state");
    static_assert(offsetof(XmLGridPart, rows) == 0, "the part starts with its resources");
    std::memset(reinterpret_cast<char*>(&p) + kPrivate, 0, sizeof(XmLGridPart) - kPrivate);
    p.anchor_row = 0;
    p.focus_row = 0;
    p.drag_row = -1;

    CheckEnums(g, nullptr);
    p.render_table = OwnRenderTable(nw, p.render_table);
    GridLoadFonts(g);
    GridInitDefaultStyles(g);
    GridComputeMetrics(g);

    p.vertical_scroll_bar = XtVaCreateWidget(
        "verticalScrollBar", xmScrollBarWidgetClass, nw, XmNorientation, XmVERTICAL, XmNtraversalOn,
        False, XmNminimum, 0, XmNmaximum, 1, XmNsliderSize, 1, XmNvalue, 0, nullptr);
    XtAddCallback(p.vertical_scroll_bar, XmNvalueChangedCallback, GridScrollBarMoved, g);
    XtAddCallback(p.vertical_scroll_bar, XmNdragCallback, GridScrollBarMoved, g);

    int rows = p.rows, headingRows = p.heading_rows, columns = p.columns;
    p.rows = p.heading_rows = p.columns = 0;
    ApplyCounts(g, rows, headingRows, columns);
    // Cell values may be given at creation too.
    GridApplyValues(g, args, *num_args);

    Dimension w = 0, h = 0;
    GridPreferredSize(g, &w, &h);
    if (nw->core.width == 0) nw->core.width = w > 0 ? w : kFallbackSize;
    if (nw->core.height == 0) nw->core.height = h > 0 ? h : kFallbackSize;
    GridScheduleLayout(g);
}

extern "C" void Destroy(Widget w) { GridReleaseStorage(reinterpret_cast<GridWidget>(w)); }

extern "C" void Realize(Widget w, XtValueMask* mask, XSetWindowAttributes* attributes) {
    // Every resize redraws the whole grid, so the server need keep nothing.
    *mask |= CWBitGravity;
    attributes->bit_gravity = ForgetGravity;
    (*xmManagerClassRec.core_class.realize)(w, mask, attributes);
    GridCreateGCs(reinterpret_cast<GridWidget>(w));
}

extern "C" void Resize(Widget w) { GridLayoutNow(reinterpret_cast<GridWidget>(w), false); }

extern "C" XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry* request,
                                          XtWidgetGeometry* reply) {
    auto* g = reinterpret_cast<GridWidget>(w);
    Dimension pw = 0, ph = 0;
    GridPreferredSize(g, &pw, &ph);
    reply->request_mode = CWWidth | CWHeight;
    reply->width = g->grid.horizontal_size_policy == XmVARIABLE && pw > 0 ? pw : w->core.width;
    reply->height = g->grid.vertical_size_policy == XmVARIABLE && ph > 0 ? ph : w->core.height;
    if ((request->request_mode & CWWidth) && (request->request_mode & CWHeight) &&
        request->width == reply->width && request->height == reply->height)
        return XtGeometryYes;
    if (reply->width == w->core.width && reply->height == w->core.height) return XtGeometryNo;
    return XtGeometryAlmost;
}

// The scroll bar is placed by the grid alone.
extern "C" XtGeometryResult GeometryManager(Widget, XtWidgetGeometry*, XtWidgetGeometry*) {
    return XtGeometryNo;
}

extern "C" void ChangeManaged(Widget w) { GridScheduleLayout(reinterpret_cast<GridWidget>(w)); }

extern "C" Boolean SetValues(Widget old, Widget, Widget nw, ArgList args, Cardinal* num_args) {
    auto* o = reinterpret_cast<GridWidget>(old);
    auto* g = reinterpret_cast<GridWidget>(nw);
    XmLGridPart& p = g->grid;
    bool layout = false, redraw = false;

    CheckEnums(g, &o->grid);
    p.vertical_scroll_bar = o->grid.vertical_scroll_bar;  // read only

    if (p.render_table != o->grid.render_table) {
        XmRenderTable old = o->grid.render_table;
        p.render_table = OwnRenderTable(nw, p.render_table);
        // The fonts in use belong to the old table until the new one's are taken.
        GridLoadFonts(g);
        XmRenderTableFree(old);
        GridComputeMetrics(g);
        layout = true;
    }
    if (p.rows != o->grid.rows || p.heading_rows != o->grid.heading_rows ||
        p.columns != o->grid.columns) {
        int rows = p.rows, headingRows = p.heading_rows, columns = p.columns;
        p.rows = o->grid.rows;
        p.heading_rows = o->grid.heading_rows;
        p.columns = o->grid.columns;
        ApplyCounts(g, rows, headingRows, columns);
        layout = true;
    }
    if (p.selection_policy != o->grid.selection_policy) {
        GridClampSelectionToPolicy(g);
        redraw = true;
    }
    if (p.horizontal_size_policy != o->grid.horizontal_size_policy ||
        p.vertical_size_policy != o->grid.vertical_size_policy ||
        g->manager.shadow_thickness != o->manager.shadow_thickness)
        layout = true;
    if (p.select_background != o->grid.select_background ||
        p.select_foreground != o->grid.select_foreground)
        redraw = true;
    if (p.scroll_row != o->grid.scroll_row) {
        int row = p.scroll_row;
        p.scroll_row = o->grid.scroll_row;
        GridSetScrollRow(g, row);
    }
    if (GridApplyValues(g, args, *num_args)) layout = true;

    if (p.layout_frozen != o->grid.layout_frozen && !p.layout_frozen) {
        // Thawing: whatever changed meanwhile is laid out and drawn now.
        layout = true;
        redraw = true;
    }
    if (layout) {
        GridScheduleLayout(g);
    } else if (redraw) {
        GridRedrawAll(g);
    }
    return False;
}

extern "C" void GetValuesHook(Widget w, ArgList args, Cardinal* num_args) {
    // No layout is forced here: counts and cells are always exact, and a
    // reader polling XmNrows while filling the grid must stay cheap.
    GridReadValues(reinterpret_cast<GridWidget>(w), args, *num_args);
}

}  // namespace

XmLGridClassRec xmlGridClassRec = {
    {
        // core_class
        reinterpret_cast<WidgetClass>(&xmManagerClassRec),  // superclass
        const_cast<char*>("XmLGrid"),                       // class_name
        sizeof(XmLGridRec),                                 // widget_size
        ClassInitialize,                                    // class_initialize
        nullptr,                                            // class_part_initialize
        False,                                              // class_inited
        Initialize,                                         // initialize
        nullptr,                                            // initialize_hook
        Realize,                                            // realize
        gridActions,                                        // actions
        kGridActionCount,                                   // num_actions
        resources,                                          // resources
        XtNumber(resources),                                // num_resources
        NULLQUARK,                                          // xrm_class
        True,                                               // compress_motion
        XtExposeCompressMaximal,                            // compress_exposure
        True,                                               // compress_enterleave
        False,                                              // visible_interest
        Destroy,                                            // destroy
        Resize,                                             // resize
        GridExpose,                                         // expose
        SetValues,                                          // set_values
        nullptr,                                            // set_values_hook
        XtInheritSetValuesAlmost,                           // set_values_almost
        GetValuesHook,                                      // get_values_hook
        nullptr,                                            // accept_focus
        XtVersion,                                          // version
        nullptr,                                            // callback_private
        const_cast<char*>(gridTranslations),                // tm_table
        QueryGeometry,                                      // query_geometry
        nullptr,                                            // display_accelerator
        nullptr,                                            // extension, set in ClassInitialize
    },
    {
        // composite_class
        GeometryManager,       // geometry_manager
        ChangeManaged,         // change_managed
        XtInheritInsertChild,  // insert_child
        XtInheritDeleteChild,  // delete_child
        nullptr,               // extension
    },
    {
        // constraint_class
        nullptr,                         // resources
        0,                               // num_resources
        sizeof(XmManagerConstraintRec),  // constraint_size
        nullptr,                         // initialize
        nullptr,                         // destroy
        nullptr,                         // set_values
        nullptr,                         // extension
    },
    {
        // manager_class
        nullptr,                 // translations: the grid binds its own keys
        nullptr,                 // syn_resources
        0,                       // num_syn_resources
        nullptr,                 // syn_constraint_resources
        0,                       // num_syn_constraint_resources
        XmInheritParentProcess,  // parent_process
        nullptr,                 // extension
    },
    {
        nullptr,  // grid_class extension
    },
};

WidgetClass xmlGridWidgetClass = reinterpret_cast<WidgetClass>(&xmlGridClassRec);

GridWidget GridFromWidget(Widget w) {
    if (w == nullptr || !XtIsSubclass(w, xmlGridWidgetClass)) return nullptr;
    return reinterpret_cast<GridWidget>(w);
}

extern "C" Widget XmLCreateGrid(Widget parent, char* name, ArgList args, Cardinal num_args) {
    return XtCreateWidget(name, xmlGridWidgetClass, parent, args, num_args);
}

void* GridRealloc(GridWidget g, void* block, size_t size) {
    void* grown = std::realloc(block, size > 0 ? size : 1);
    if (!grown) {
        XtAppErrorMsg(XtWidgetToApplicationContext(reinterpret_cast<Widget>(g)), "allocError",
                      "grid", "XmLGrid", "XmLGrid: out of memory", nullptr, nullptr);
    }
    return grown;
}

void GridFree(void* block) { std::free(block); }
