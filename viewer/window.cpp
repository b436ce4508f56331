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
// selection.
#include "viewer/viewer.h"

#include <Xm/DragDrop.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <cstdint>

#include "grid/Grid.h"
#include "plugin/driver.h"

VcalViewerState gVcalViewer;

namespace {

// Form positions, in percent of the container (Motif's fraction base 100).
constexpr int kHeadingTop = 5;
constexpr int kLeftMargin = 1;
constexpr int kItemGridBottom = 75;
constexpr int kLabelBottom = 5;
constexpr int kTitleBottom = 50;
constexpr int kDetailsRight = 99;

// Pixels.
constexpr int kButtonHeight = 50;
constexpr int kButtonWidth = 100;
constexpr int kButtonTopOffset = 10;
constexpr int kButtonSideOffset = 20;
constexpr int kDetailsOffset = 10;
constexpr int kTitleCellMargin = 10;

// Column widths, in characters.
constexpr short kHeadingTypeWidth = 5;
constexpr short kItemIconWidth = 7;
constexpr short kTitleWidth = 50;

constexpr int kHeadingColumns = 2;
constexpr int kHeadingRows = 3;
constexpr int kItemColumns = 2;
constexpr const char kHeadingText[] = "VCal Items\n\nType|Title";

// The browser's widget the tree was built in.
Widget gParent = nullptr;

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

void PlaceRoot() {
    XtVaSetValues(gVcalViewer.rootFrame, XmNwidth, static_cast<Dimension>(gVcalViewer.width),
                  XmNheight, static_cast<Dimension>(gVcalViewer.height), XmNx,
                  static_cast<Position>(gVcalViewer.x), XmNy, static_cast<Position>(gVcalViewer.y),
                  nullptr);
}

void SetColumnWidth(Widget grid, int column, short width) {
    XtVaSetValues(grid, XmNcolumn, column, XmNcolumnWidth, width, nullptr);
}

Widget CreateHeadingGrid(Widget container) {
    Widget grid = XtVaCreateManagedWidget(
        "Grid1iTitle", xmlGridWidgetClass, container, XmNhorizontalSizePolicy, XmCONSTANT,
        XmNverticalSizePolicy, XmCONSTANT, XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition,
        kHeadingTop, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, kLeftMargin,
        XmNhorizontalSizePolicy, XmVARIABLE, XmNverticalSizePolicy, XmVARIABLE, nullptr);
    XmLGridAddColumns(grid, XmCONTENT, 0, kHeadingColumns);
    XmLGridAddRows(grid, XmHEADING, 0, kHeadingRows);
    // The caption covers both columns and the first two heading rows.
    XtVaSetValues(grid, XmNrowType, XmHEADING, XmNrow, 0, XmNcolumn, 0, XmNcellColumnSpan, 1,
                  XmNcellRowSpan, 1, nullptr);
    SetColumnWidth(grid, 0, kHeadingTypeWidth);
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
        XmATTACH_OPPOSITE_WIDGET, XmNrightWidget, heading, XmNrightOffset, 0,
        XmNhorizontalSizePolicy, XmVARIABLE, XmNverticalSizePolicy, XmCONSTANT, XmNselectionPolicy,
        XmSELECT_MULTIPLE_ROW, nullptr);
    XmLGridAddColumns(grid, XmCONTENT, 0, kItemColumns);
    SetColumnWidth(grid, 0, kItemIconWidth);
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
    return grid;
}

// A read-only, word-wrapping scrolled text; the caller attaches its
// scrolled window. Created unmanaged, managed by the caller.
Widget CreateDetailsText(Widget container, const char* name, bool scrollVertical) {
    Arg args[9];
    Cardinal n = 0;
    XtSetArg(args[n], XmNtraversalOn, False), ++n;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), ++n;
    XtSetArg(args[n], XmNresizeHeight, False), ++n;
    XtSetArg(args[n], XmNeditable, False), ++n;
    XtSetArg(args[n], XmNwordWrap, True), ++n;
    if (!scrollVertical) XtSetArg(args[n], XmNscrollVertical, False), ++n;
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
    v.container = XtVaCreateManagedWidget("container", xmFormWidgetClass, v.rootFrame,
                                          XmNresizePolicy, XmRESIZE_NONE, nullptr);
    v.headingGrid = CreateHeadingGrid(v.container);
    v.itemGrid = CreateItemGrid(v.container, v.headingGrid);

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
    v.buttonEnabled = 1;

    v.detailsLabel = XtVaCreateManagedWidget(
        "Event Details", xmLabelWidgetClass, v.container, XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition, kLabelBottom, XmNleftAttachment,
        XmATTACH_WIDGET, XmNleftWidget, v.itemGrid, XmNleftOffset, kDetailsOffset,
        XmNrightAttachment, XmATTACH_FORM, nullptr);

    v.titleText = CreateDetailsText(v.container, "Title", true);
    XtVaSetValues(XtParent(v.titleText), XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget,
                  v.headingGrid, XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition,
                  kTitleBottom, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, v.itemGrid,
                  XmNleftOffset, kDetailsOffset, XmNrightAttachment, XmATTACH_POSITION,
                  XmNrightPosition, kDetailsRight, nullptr);
    XtManageChild(v.titleText);

    // The form places its own children: the title's scrolled window stands
    // for the title text.
    Widget titleWindow = XtParent(v.titleText);
    v.bodyText = CreateDetailsText(v.container, "Details Body", false);
    XtVaSetValues(XtParent(v.bodyText), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                  titleWindow, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget,
                  v.button, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, v.itemGrid,
                  XmNleftOffset, kDetailsOffset, XmNrightAttachment, XmATTACH_OPPOSITE_WIDGET,
                  XmNrightWidget, titleWindow, nullptr);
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

extern "C" int16_t InitializeGUI(void) {
    // The rows (and the records they own) of an earlier instance go with
    // it; the widgets stay with the browser, which owns their parent.
    VcalReleaseLoad();
    ForgetTableWidget();
    gVcalViewer = VcalViewerState{};
    gParent = nullptr;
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
    if (title && v.titleText) XmTextSetString(v.titleText, const_cast<char*>(title));
    if (body && v.bodyText) XmTextSetString(v.bodyText, const_cast<char*>(body));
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
