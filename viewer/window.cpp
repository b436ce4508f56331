// window.cpp - the viewer window: a Motif form inside the rectangle the
// browser gives the plug-in, with the heading grid, the item grid, the
// "Select All" button and the details area (a label and two read-only
// texts).
//
// The browser hands the window over again whenever the page is laid out
// anew. The tree is built once; a later window for the same browser widget
// only moves and resizes it, so a second tree never stacks up in the page.
// When the browser gives a different widget, or destroyed ours, the tree is
// built anew there and the rows are refilled from the row list, with their
// selection. When the instance ends, the tree it built goes with it: a
// browser may hand the same widget to the next instance.
//
// The item list takes the left part of the window and its title column
// the whole width of the list, following every resize; the heading's
// columns have the item columns' widths, so the captions stand over their
// columns. A window smaller than the smallest viewer gets the viewer at
// its smallest size all the same, clipped by the browser's window.
#include "viewer/viewer.h"

#include <Xm/DragDrop.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grid/Grid.h"
#include "plugin/driver.h"

VcalViewerState gVcalViewer;

namespace {

// Form positions, in percent of the container (Motif's fraction base 100).
constexpr int kHeadingTop = 5;
constexpr int kLeftMargin = 1;
constexpr int kListRight = 58;
constexpr int kItemGridBottom = 75;
constexpr int kLabelBottom = 5;
constexpr int kTitleBottom = 22;
constexpr int kDetailsRight = 99;

// Pixels.
constexpr int kButtonHeight = 34;  // leaves room below it for a two-line notice
constexpr int kButtonWidth = 100;
constexpr int kButtonTopOffset = 8;
constexpr int kButtonSideOffset = 20;
constexpr int kDetailsOffset = 10;
constexpr int kTitleCellMargin = 10;
constexpr int kTitleCellMarginRight = 2;  // the grid's own default
constexpr int kNoticeOffset = 2;
constexpr int kBodyGap = 4;  // between the title and the body text

// Column widths, in characters; the title column's is only where it
// starts: it is fitted to the list's width once the list has one.
constexpr short kIconWidth = 5;
constexpr short kTitleWidth = 50;
constexpr short kMinTitleWidth = 4;

constexpr int kHeadingColumns = 2;
constexpr int kHeadingRows = 3;
constexpr int kItemColumns = 2;
constexpr const char kHeadingText[] = "VCal Items\n\nType|Title";

// The browser's widget the tree was built in.
Widget gParent = nullptr;
// The right margin the title cells have now (see FitTitleColumn).
Dimension gTitleMarginRight = kTitleCellMarginRight;
// The notice line's text (malloc'd), kept for a rebuilt tree.
char* gNotice = nullptr;

constexpr const char kCtrlATranslation[] = "Ctrl<Key>a: GridSelectAll()";
// Where the notice line breaks: after a sentence's full stop.
constexpr const char kNoticeBreak[] = ". ";

// The widget tree is gone: the state forgets its widgets but keeps the
// place the browser gave, for the next tree.
void ForgetTree() {
    VcalViewerState& v = gVcalViewer;
    ForgetTableWidget();
    gParent = nullptr;
    int16_t x = v.x, y = v.y;
    uint32_t width = v.width, height = v.height;
    v = VcalViewerState{};
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = height;
}

extern "C" void RootDestroyedCallback(Widget w, XtPointer, XtPointer) {
    // Only the tree on show counts; an old one of an earlier instance may
    // go at any time without touching the state of the current one.
    if (w == gVcalViewer.rootFrame) ForgetTree();
}

void SetColumnWidth(Widget grid, int column, short width) {
    XtVaSetValues(grid, XmNcolumn, column, XmNcolumnWidth, width, nullptr);
}

short ColumnWidth(Widget grid, int column) {
    short width = 0;
    XtVaGetValues(grid, XmNcolumn, column, XmNcolumnWidth, &width, nullptr);
    return width;
}

// Pixel width of a heading column as the grid lays it out, read in the
// caption row (the rows above it span both columns).
int HeadingColumnPixels(Widget heading, int column) {
    XRectangle rect{};
    if (XmLGridRowColumnToXY(heading, XmHEADING, kHeadingRows - 1, XmCONTENT, column, False,
                             &rect) != 0)
        return 0;
    return rect.width;
}

// Gives the title column of both grids the width the item list has left
// after the icon column (and the scroll bar while it shows). Widths are
// set in characters of the average glyph; the grid cuts each title to the
// pixels the column has.
void FitTitleColumn() {
    VcalViewerState& v = gVcalViewer;
    if (!v.itemGrid || !v.headingGrid) return;
    Dimension width = 0, shadow = 0;
    XtVaGetValues(v.itemGrid, XmNwidth, &width, XmNshadowThickness, &shadow, nullptr);
    int available = static_cast<int>(width) - 2 * static_cast<int>(shadow);
    Widget bar = nullptr;
    XtVaGetValues(v.itemGrid, XmNverticalScrollBar, &bar, nullptr);
    if (bar && XtIsManaged(bar)) {
        Dimension barWidth = 0;
        XtVaGetValues(bar, XmNwidth, &barWidth, nullptr);
        available -= barWidth;
    }
    available -= HeadingColumnPixels(v.headingGrid, 0);
    short current = ColumnWidth(v.headingGrid, 1);
    int pixels = HeadingColumnPixels(v.headingGrid, 1);
    if (current <= 0 || pixels <= 0 || available <= 0) return;
    // The column's pixels are its characters plus fixed margins; both are
    // learnt from the width in force. The column reaches the list's right
    // edge; a part of a character beyond it is clipped by the grid.
    double perChar = static_cast<double>(pixels) / current;
    double fits = (available - (pixels - perChar * current)) / perChar;
    int column = static_cast<int>(fits + 1);
    if (column < kMinTitleWidth) column = kMinTitleWidth;
    if (column > SHRT_MAX) column = SHRT_MAX;
    short chars = static_cast<short>(column);
    if (chars != current) {
        SetColumnWidth(v.headingGrid, 1, chars);
        SetColumnWidth(v.itemGrid, 1, chars);
    }
    // What the column has beyond the list's edge goes into its right
    // margin, so that a cut title's ellipsis ends where the list shows it.
    int overflow = HeadingColumnPixels(v.headingGrid, 1) - available;
    Dimension margin =
        static_cast<Dimension>(kTitleCellMarginRight + (overflow > 0 ? overflow : 0));
    if (margin != gTitleMarginRight) {
        gTitleMarginRight = margin;
        XtVaSetValues(v.itemGrid, XmNcolumn, 1, XmNcellMarginRight, margin, nullptr);
        XtVaSetValues(v.itemGrid, XmNcolumn, 1, XmNcellDefaults, True, XmNcellMarginRight, margin,
                      nullptr);
    }
}

extern "C" void ItemGridConfigured(Widget w, XtPointer, XEvent* event, Boolean*) {
    if (w == gVcalViewer.itemGrid && event->type == ConfigureNotify) FitTitleColumn();
}

void PlaceRoot() {
    // Configured directly, not asked for: the browser's widget may be
    // smaller than the smallest viewer and would refuse the request; the
    // viewer then keeps its size and the window clips it.
    VcalViewerState& v = gVcalViewer;
    XtConfigureWidget(v.rootFrame, static_cast<Position>(v.x), static_cast<Position>(v.y),
                      static_cast<Dimension>(v.width), static_cast<Dimension>(v.height),
                      v.rootFrame->core.border_width);
    FitTitleColumn();
}

void ApplyNotice() {
    VcalViewerState& v = gVcalViewer;
    if (!v.notice) return;
    if (!gNotice || !*gNotice) {
        XtUnmanageChild(v.notice);
        return;
    }
    // One line per sentence of the notice ("N items could not be shown."
    // and the reason), so the reason keeps the window's whole width.
    XmString text = nullptr;
    const char* line = gNotice;
    while (*line) {
        const char* end = strstr(line, kNoticeBreak);
        std::string part = end ? std::string(line, end + 1) : std::string(line);
        XmString piece = XmStringCreateLocalized(const_cast<char*>(part.c_str()));
        if (text) {
            XmString separator = XmStringSeparatorCreate();
            XmString joined = XmStringConcatAndFree(text, separator);
            text = XmStringConcatAndFree(joined, piece);
        } else {
            text = piece;
        }
        line = end ? end + sizeof kNoticeBreak - 1 : line + part.size();
    }
    XtVaSetValues(v.notice, XmNlabelString, text, nullptr);
    XmStringFree(text);
    XtManageChild(v.notice);
}

Widget CreateHeadingGrid(Widget container) {
    Widget grid = XtVaCreateManagedWidget(
        "Grid1iTitle", xmlGridWidgetClass, container, XmNhorizontalSizePolicy, XmCONSTANT,
        XmNverticalSizePolicy, XmVARIABLE, XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition,
        kHeadingTop, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, kLeftMargin,
        XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, kListRight, nullptr);
    XmLGridAddColumns(grid, XmCONTENT, 0, kHeadingColumns);
    XmLGridAddRows(grid, XmHEADING, 0, kHeadingRows);
    // The caption covers both columns and the first two heading rows.
    XtVaSetValues(grid, XmNrowType, XmHEADING, XmNrow, 0, XmNcolumn, 0, XmNcellColumnSpan, 1,
                  XmNcellRowSpan, 1, nullptr);
    SetColumnWidth(grid, 0, kIconWidth);
    SetColumnWidth(grid, 1, kTitleWidth);
    XmLGridSetStrings(grid, kHeadingText);
    return grid;
}

Widget CreateItemGrid(Widget container, Widget heading) {
    Widget grid = XtVaCreateManagedWidget(
        "Grid1", xmlGridWidgetClass, container, XmNhorizontalSizePolicy, XmCONSTANT,
        XmNverticalSizePolicy, XmCONSTANT, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, heading,
        XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition, kItemGridBottom,
        XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, kLeftMargin, XmNrightAttachment,
        XmATTACH_OPPOSITE_WIDGET, XmNrightWidget, heading, XmNrightOffset, 0, XmNselectionPolicy,
        XmSELECT_MULTIPLE_ROW, nullptr);
    XmLGridAddColumns(grid, XmCONTENT, 0, kItemColumns);
    SetColumnWidth(grid, 0, kIconWidth);
    SetColumnWidth(grid, 1, kTitleWidth);
    XtVaSetValues(grid, XmNcolumn, 0, XmNcellDefaults, True, XmNcellType, XmPIXMAP_CELL,
                  XmNcellLeftBorderType, XmBORDER_NONE, XmNcellRightBorderType, XmBORDER_NONE,
                  XmNcellTopBorderType, XmBORDER_NONE, XmNcellBottomBorderType, XmBORDER_NONE,
                  nullptr);
    XtVaSetValues(grid, XmNcolumn, 1, XmNcellDefaults, True, XmNcellType, XmSTRING_CELL,
                  XmNcellLeftBorderType, XmBORDER_NONE, XmNcellRightBorderType, XmBORDER_NONE,
                  XmNcellTopBorderType, XmBORDER_NONE, XmNcellBottomBorderType, XmBORDER_NONE,
                  XmNcellAlignment, XmALIGNMENT_LEFT, XmNcellMarginLeft, kTitleCellMargin, nullptr);
    XtAddCallback(grid, XmNselectCallback, RowSelectCallback, nullptr);
    XtAddCallback(grid, XmNdeselectCallback, RowDeselectCallback, nullptr);
    XtAddEventHandler(grid, StructureNotifyMask, False, ItemGridConfigured, nullptr);
    // Ctrl+A selects every row, as in the lists of today's desktops.
    static XtTranslations selectAll = nullptr;
    if (!selectAll) selectAll = XtParseTranslationTable(kCtrlATranslation);
    XtOverrideTranslations(grid, selectAll);
    return grid;
}

// A read-only, word-wrapping scrolled text that scrolls vertically; the
// caller attaches its scrolled window. Created unmanaged, managed by the
// caller.
Widget CreateDetailsText(Widget container, const char* name) {
    Arg args[9];
    Cardinal n = 0;
    XtSetArg(args[n], XmNtraversalOn, False), ++n;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), ++n;
    XtSetArg(args[n], XmNresizeHeight, False), ++n;
    XtSetArg(args[n], XmNeditable, False), ++n;
    XtSetArg(args[n], XmNwordWrap, True), ++n;
    XtSetArg(args[n], XmNscrollHorizontal, False), ++n;
    XtSetArg(args[n], XmNx, static_cast<Position>(gVcalViewer.width / 2)), ++n;
    // Nothing can be typed here: no insertion cursor either.
    XtSetArg(args[n], XmNcursorPositionVisible, False), ++n;
    return XmCreateScrolledText(container, const_cast<char*>(name), args, n);
}

void BuildTree(Widget parent) {
    VcalViewerState& v = gVcalViewer;
    v.rootFrame = XtVaCreateManagedWidget("RootWin", xmFrameWidgetClass, parent, nullptr);
    XtAddCallback(v.rootFrame, XmNdestroyCallback, RootDestroyedCallback, nullptr);
    // Every child takes its fonts from the container's render tables.
    XmRenderTable fonts = VcalRenderTable(v.rootFrame);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE), ++n;
    if (fonts) {
        XtSetArg(args[n], XmNlabelRenderTable, fonts), ++n;
        XtSetArg(args[n], XmNbuttonRenderTable, fonts), ++n;
        XtSetArg(args[n], XmNtextRenderTable, fonts), ++n;
    }
    v.container = XtCreateManagedWidget("container", xmFormWidgetClass, v.rootFrame, args, n);
    v.headingGrid = CreateHeadingGrid(v.container);
    v.itemGrid = CreateItemGrid(v.container, v.headingGrid);
    gTitleMarginRight = kTitleCellMarginRight;

    SetWidget(v.itemGrid);
    InitializeDrag();
    RegisterDragSource();
    // Items are dragged out of the grid, never dropped onto it.
    XmDropSiteUnregister(v.itemGrid);
    LoadIcons();

    v.button = XtVaCreateManagedWidget(
        "Select All", xmPushButtonWidgetClass, v.container, XmNheight, kButtonHeight, XmNwidth,
        kButtonWidth, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, v.itemGrid, XmNtopOffset,
        kButtonTopOffset, XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, v.itemGrid,
        XmNleftOffset, kButtonSideOffset, XmNrightAttachment, XmATTACH_OPPOSITE_WIDGET,
        XmNrightWidget, v.itemGrid, XmNrightOffset, kButtonSideOffset, nullptr);
    XtAddCallback(v.button, XmNactivateCallback, SelectAllButtonCallback, nullptr);
    // Sensitive only while there is a row to select; the rows refilled
    // below switch it as they come.
    XtSetSensitive(v.button, False);
    v.buttonEnabled = 0;

    v.notice =
        XtVaCreateWidget("Notice", xmLabelWidgetClass, v.container, XmNalignment,
                         XmALIGNMENT_BEGINNING, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                         v.button, XmNtopOffset, kNoticeOffset, XmNbottomAttachment, XmATTACH_FORM,
                         XmNbottomOffset, kNoticeOffset, XmNleftAttachment, XmATTACH_POSITION,
                         XmNleftPosition, kLeftMargin, XmNrightAttachment, XmATTACH_FORM, nullptr);
    ApplyNotice();

    v.detailsLabel = XtVaCreateManagedWidget(
        "Event Details", xmLabelWidgetClass, v.container, XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition, kLabelBottom, XmNleftAttachment,
        XmATTACH_WIDGET, XmNleftWidget, v.itemGrid, XmNleftOffset, kDetailsOffset,
        XmNrightAttachment, XmATTACH_FORM, nullptr);

    v.titleText = CreateDetailsText(v.container, "Title");
    XtVaSetValues(XtParent(v.titleText), XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget,
                  v.headingGrid, XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition,
                  kTitleBottom, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, v.itemGrid,
                  XmNleftOffset, kDetailsOffset, XmNrightAttachment, XmATTACH_POSITION,
                  XmNrightPosition, kDetailsRight, nullptr);
    XtManageChild(v.titleText);

    // The form places its own children: the title's scrolled window stands
    // for the title text.
    Widget titleWindow = XtParent(v.titleText);
    v.bodyText = CreateDetailsText(v.container, "Details Body");
    XtVaSetValues(XtParent(v.bodyText), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                  titleWindow, XmNtopOffset, kBodyGap, XmNbottomAttachment,
                  XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, v.button, XmNleftAttachment,
                  XmATTACH_WIDGET, XmNleftWidget, v.itemGrid, XmNleftOffset, kDetailsOffset,
                  XmNrightAttachment, XmATTACH_OPPOSITE_WIDGET, XmNrightWidget, titleWindow,
                  nullptr);
    XtManageChild(v.bodyText);

    // The rows read as part of the details area: the same background.
    Pixel background = 0;
    XtVaGetValues(v.bodyText, XmNbackground, &background, nullptr);
    for (int column = 0; column < kItemColumns; ++column)
        XtVaSetValues(v.itemGrid, XmNcolumn, column, XmNcellDefaults, True, XmNcellBackground,
                      background, nullptr);

    PlaceRoot();
    gParent = parent;
    v.buildState = VCAL_BUILD_DONE;
}

void DestroyTree() {
    XtRemoveCallback(gVcalViewer.rootFrame, XmNdestroyCallback, RootDestroyedCallback, nullptr);
    XtDestroyWidget(gVcalViewer.rootFrame);
    ForgetTree();
}

}  // namespace

extern "C" void VcalDestroyViewer(void) {
    if (gVcalViewer.rootFrame) DestroyTree();
}

extern "C" void ShowNotice(const char* text) {
    free(gNotice);
    gNotice = nullptr;
    if (text && *text) {
        size_t length = strlen(text);
        gNotice = static_cast<char*>(malloc(length + 1));
        if (gNotice) memcpy(gNotice, text, length + 1);
    }
    ApplyNotice();
}

extern "C" const char* NoticeText(void) { return gNotice ? gNotice : ""; }

extern "C" int16_t InitializeGUI(void) {
    // The rows (and the records they own) of an earlier instance go with
    // it; so did its widgets (VcalDestroyViewer), unless the browser kept
    // them, and then they are the browser's.
    VcalReleaseLoad();
    ForgetTableWidget();
    gVcalViewer = VcalViewerState{};
    gParent = nullptr;
    ShowNotice(nullptr);
    return 0;
}

extern "C" void VcalSetWindow(NPWindow* window) {
    if (!window || !window->window || !window->ws_info) return;
    VcalViewerState& v = gVcalViewer;
    const uint32_t minWidth = VCAL_VIEWER_MIN_WIDTH, minHeight = VCAL_VIEWER_MIN_HEIGHT;
    v.width = window->width < minWidth ? minWidth : window->width;
    v.height = window->height < minHeight ? minHeight : window->height;
    v.x = static_cast<int16_t>(window->x);
    v.y = static_cast<int16_t>(window->y);

    const NPSetWindowCallbackStruct* info =
        static_cast<const NPSetWindowCallbackStruct*>(window->ws_info);
    Window xid = static_cast<Window>(reinterpret_cast<uintptr_t>(window->window));
    Widget parent = info->display ? XtWindowToWidget(info->display, xid) : nullptr;
    if (!parent) return;  // not a window of the browser's toolkit: nothing to build in

    if (v.buildState == VCAL_BUILD_DONE && v.rootFrame && parent == gParent) {
        PlaceRoot();
        return;
    }
    bool rebuild = v.rootFrame != nullptr;
    if (rebuild) {
        v.buildState = VCAL_BUILD_REBUILD;
        DestroyTree();
    }
    BuildTree(parent);
    // Rows that came before this tree (a rebuild, or a stream that ended
    // before the window) are shown again, with their selection; rows that
    // never had a grid get the first row selected, as at load.
    RefillTheTable();
    if (!rebuild && NumRows() > 0 && HaveRowSelection() == 0) XmLGridSelectRow(v.itemGrid, 0, True);
}

extern "C" void ShowDetails(const char* title, const char* body) {
    VcalViewerState& v = gVcalViewer;
    if (title && v.titleText) {
        VcalFitTextFont(v.titleText, title);
        XmTextSetString(v.titleText, const_cast<char*>(title));
    }
    if (body && v.bodyText) {
        VcalFitTextFont(v.bodyText, body);
        XmTextSetString(v.bodyText, const_cast<char*>(body));
    }
    v.detailsShown = 1;
}

extern "C" void HideDetails(void) {
    VcalViewerState& v = gVcalViewer;
    if (v.detailsShown != 1) return;
    if (v.titleText) XmTextSetString(v.titleText, const_cast<char*>(""));
    if (v.bodyText) XmTextSetString(v.bodyText, const_cast<char*>(""));
    v.detailsShown = 0;
}

extern "C" void EnableSelectAllButton(void) {
    VcalViewerState& v = gVcalViewer;
    if (v.buttonEnabled == 0 && v.button) XtSetSensitive(v.button, True);
    v.buttonEnabled = 1;
}

extern "C" void DisableSelectAllButton(void) {
    VcalViewerState& v = gVcalViewer;
    if (v.buttonEnabled == 1 && v.button) XtSetSensitive(v.button, False);
    v.buttonEnabled = 0;
}

extern "C" Widget ExposeTableWidget(void) { return gVcalViewer.itemGrid; }

extern "C" void SelectAllButtonCallback(Widget w, XtPointer, XtPointer) {
    // The button of an earlier instance's tree, still in the page, has no
    // rows of its own any more.
    if (w == gVcalViewer.button && gVcalViewer.itemGrid)
        XmLGridSelectAllRows(gVcalViewer.itemGrid, True);
}
