// grid_select.cpp: row selection, its callbacks and the input actions.
//
// The selection is one byte per content row plus a running count, so the
// count is exact at every moment, including inside a callback. Callbacks
// may change the grid (add rows, change the selection): every loop here
// re-reads the row count and the selection after each callback instead of
// holding on to pointers or bounds taken before it.
#include "grid/grid_internal.h"

#include <Xm/XmP.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns button, key, wheel and focus events into changes of the grid's row selection and location
// cursor, and offers the same selection changes as functions for the application. Xt finds the
// actions through gridActions and the default bindings in gridTranslations. Press, arrow and space
// actions work out a row, let the selection policy decide what happens to it and then move the
// focus row. Selection changes go through GridMarkRow, which keeps bytes and count in step and
// tells its caller whether a callback is due. A press, its motions and the release share drag_row
// and drag_adds, while anchor_row carries the fixed end of a range from one action to the next.
enum class Step { Up, Down, PageUp, PageDown, First, Last };

// Zeroing the struct first gives fields not set here a defined value. The event is null when the
// change comes from a convenience function, and column is -1 when no particular column was
// involved, so callbacks must expect both.
void Notify(GridWidget g, bool selected, int row, int column, XEvent* event) {
    XmLGridCallbackStruct cbs;
    std::memset(&cbs, 0, sizeof(cbs));
    cbs.reason = selected ? XmCR_SELECT_ROW : XmCR_DESELECT_ROW;
    cbs.event = event;
    cbs.rowType = XmCONTENT;
    cbs.row = row;
    cbs.columnType = XmCONTENT;
    cbs.column = column;
    XtCallCallbackList(reinterpret_cast<Widget>(g),
                       selected ? g->grid.select_callback : g->grid.deselect_callback, &cbs);
}

// The bounds test comes before the byte is read, so a row number that went stale during a callback
// counts as unselected instead of reading past the array.
bool IsSelected(GridWidget g, int row) {
    return row >= 0 && row < g->grid.content.count && g->grid.content.selected[row];
}

// Changes one row and reports it when it changed.
void SetRow(GridWidget g, int row, bool on, XEvent* event, int column) {
    if (GridMarkRow(g, row, on)) Notify(g, on, row, column, event);
}

// Deselects, with a report each, every selected row outside lo..hi.
void DeselectOutside(GridWidget g, int lo, int hi, XEvent* event) {
    // The loop ends as soon as nothing is selected, which saves walking the rest of a large grid.
    // SetRow may run callbacks, hence both conditions read the widget again on each pass.
    for (int r = 0; r < g->grid.content.count && g->grid.selected_count > 0; ++r)
        if ((r < lo || r > hi) && IsSelected(g, r)) SetRow(g, r, false, event, -1);
}

// The old rows are deselected first, so their callbacks arrive before the select callback of the
// new row. If row is already the sole selection, nothing changes and no callback runs.
void SelectOnly(GridWidget g, int row, XEvent* event, int column) {
    DeselectOutside(g, row, row, event);
    SetRow(g, row, true, event, column);
}

// The rows from the anchor to row become selected; without keep, all
// others are deselected first.
void SelectRange(GridWidget g, int row, bool keep, XEvent* event) {
    // The anchor may lie on either side of row: anchor 5 and row 2 give lo 2 and hi 5. Without
    // keep, rows 0, 1 and those from 6 on are deselected, then 2 to 5 are selected. Rows of the
    // range that were selected before stay so and are not reported again.
    int lo = std::min(g->grid.anchor_row, row), hi = std::max(g->grid.anchor_row, row);
    if (!keep) DeselectOutside(g, lo, hi, event);
    for (int r = lo; r <= hi && r < g->grid.content.count; ++r) SetRow(g, r, true, event, -1);
}

void MoveFocus(GridWidget g, int row) {
    XmLGridPart& p = g->grid;
    // Callers come here after selection callbacks, which may have removed rows, so the target is
    // checked against the current count and dropped if it no longer exists.
    if (row < 0 || row >= p.content.count) return;
    int old = p.focus_row;
    p.focus_row = row;
    GridShowRow(g, row);
    // The row is scrolled into view even if the focus was there already, but the two rows are
    // redrawn only when the cursor moved while the widget has the keyboard focus.
    if (p.has_focus && old != row) {
        GridRedrawContentRows(g, old, old);
        GridRedrawContentRows(g, row, row);
    }
}

void SetHasFocus(GridWidget g, bool on) {
    XmLGridPart& p = g->grid;
    // Both the FocusIn/FocusOut actions and GridFocusChange end up here, so one change of focus
    // may be announced twice. The second announcement finds the state already set and causes no
    // redraw.
    if (static_cast<bool>(p.has_focus) == on) return;
    p.has_focus = on;
    GridRedrawContentRows(g, p.focus_row, p.focus_row);
}

// What a button press or the space key does to row under each policy.
void Choose(GridWidget g, int row, bool shift, bool ctrl, XEvent* event, int column) {
    XmLGridPart& p = g->grid;
    switch (p.selection_policy) {
    case XmSELECT_SINGLE_ROW:
        // Ctrl on the selected row clears it, so this policy can end up with no selection. Browse
        // below ignores the modifiers and has no such way out.
        if (ctrl && IsSelected(g, row))
            SetRow(g, row, false, event, column);
        else
            SelectOnly(g, row, event, column);
        break;
    case XmSELECT_BROWSE_ROW: SelectOnly(g, row, event, column); break;
    case XmSELECT_MULTIPLE_ROW:
        // Shift leaves the anchor alone, so successive Shift clicks pivot on the same row: with
        // anchor 4, a click on 8 selects 4 to 8 and a following one on 2 selects 2 to 4. Ctrl with
        // Shift adds the range to what is selected.
        if (shift) {
            SelectRange(g, row, ctrl, event);
        } else {
            if (ctrl)
                SetRow(g, row, !IsSelected(g, row), event, column);
            else
                SelectOnly(g, row, event, column);
            // Set after a Ctrl click too, even one that deselected the row, so the next Shift
            // range starts from the row last chosen.
            p.anchor_row = row;
        }
        break;
    default: break;
    }
}

// The state field sits at a different place in each event structure, so it has to be read by event
// type. A null event or another type counts as no modifiers held.
unsigned int Modifiers(XEvent* event) {
    if (!event) return 0;
    switch (event->type) {
    case ButtonPress:
    case ButtonRelease: return event->xbutton.state;
    case MotionNotify: return event->xmotion.state;
    case KeyPress:
    case KeyRelease: return event->xkey.state;
    default: return 0;
    }
}

extern "C" void ActionSelect(Widget w, XEvent* event, String*, Cardinal*) {
    auto* g = reinterpret_cast<GridWidget>(w);
    if (event->type != ButtonPress) return;
    if (g->manager.traversal_on) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    // Pending layout is brought up to date before the pointer position is translated, since the
    // row found depends on the current geometry.
    GridFlushLayout(g);
    int row = GridContentRowAtY(g, event->xbutton.y, false);
    if (row < 0) return;
    unsigned int state = event->xbutton.state;
    // The drag state is recorded before Choose runs callbacks. Whether Ctrl was down is fixed here
    // for the whole drag; later motions use drag_adds and not their own modifiers.
    g->grid.drag_row = row;
    g->grid.drag_adds = (state & ControlMask) != 0;
    Choose(g, row, state & ShiftMask, state & ControlMask, event,
           GridColumnAtX(g, event->xbutton.x));
    MoveFocus(g, row);
}

extern "C" void ActionDrag(Widget w, XEvent* event, String*, Cardinal*) {
    auto* g = reinterpret_cast<GridWidget>(w);
    XmLGridPart& p = g->grid;
    if (p.drag_row < 0 || event->type != MotionNotify) return;
    // Past the top or bottom edge the row beyond comes into view, one per motion.
    int row = GridContentRowAtY(g, event->xmotion.y, true);
    // Motion inside the row reached last does no work, so callbacks follow row changes and not
    // pointer events.
    if (row < 0 || row == p.drag_row) return;
    p.drag_row = row;
    // After a plain press on row 3 the anchor is 3. Dragging to 6 selects 3 to 6, and going back
    // to 4 deselects 5 and 6 again. If the press had Ctrl, nothing is deselected, so 5 and 6 stay.
    // Under the single-row policy a drag moves just the focus row.
    if (p.selection_policy == XmSELECT_MULTIPLE_ROW)
        SelectRange(g, row, p.drag_adds, event);
    else if (p.selection_policy == XmSELECT_BROWSE_ROW)
        SelectOnly(g, row, event, -1);
    MoveFocus(g, row);
}

// A drag_row of -1 means no drag is under way and makes ActionDrag ignore motion until the next
// press on a row.
extern "C" void ActionRelease(Widget w, XEvent*, String*, Cardinal*) {
    reinterpret_cast<GridWidget>(w)->grid.drag_row = -1;
}

// Writes step only when it returns true, so the caller must not use it otherwise. Names are
// compared exactly, including case.
bool ParseStep(String* params, Cardinal* count, Step* step) {
    if (*count != 1) return false;
    struct Name {
        const char* name;
        Step step;
    };
    static constexpr Name kSteps[] = {{"up", Step::Up},         {"down", Step::Down},
                                      {"pageup", Step::PageUp}, {"pagedown", Step::PageDown},
                                      {"first", Step::First},   {"last", Step::Last}};
    for (const Name& n : kSteps) {
        if (std::strcmp(params[0], n.name) == 0) {
            *step = n.step;
            return true;
        }
    }
    return false;
}

// Arrow keys: plain moves the selection, Shift extends it from the anchor,
// Ctrl moves only the location cursor.
extern "C" void ActionMove(Widget w, XEvent* event, String* params, Cardinal* count) {
    auto* g = reinterpret_cast<GridWidget>(w);
    XmLGridPart& p = g->grid;
    Step step;
    if (!ParseStep(params, count, &step)) return;
    GridFlushLayout(g);
    // Besides having nowhere to go, an empty grid would give std::clamp an upper bound of -1 below
    // its lower bound of 0, which is undefined.
    if (p.content.count == 0) return;
    int page = GridFullVisibleRows(g);
    int target = p.focus_row;
    switch (step) {
    case Step::Up: target -= 1; break;
    case Step::Down: target += 1; break;
    case Step::PageUp: target -= page; break;
    case Step::PageDown: target += page; break;
    case Step::First: target = 0; break;
    case Step::Last: target = p.content.count - 1; break;
    }
    // Moves may overshoot before this: with 10 rows, focus on 8 and a page of 5, PageDown gives 13
    // and ends on 9.
    target = std::clamp(target, 0, p.content.count - 1);
    unsigned int state = Modifiers(event);
    bool shift = state & ShiftMask, ctrl = state & ControlMask;
    // Ctrl together with Shift still extends the range here, because Shift is tested first. Under
    // the other policies Shift has no effect.
    if (p.selection_policy == XmSELECT_MULTIPLE_ROW && shift) {
        SelectRange(g, target, false, event);
    } else if (!ctrl && p.selection_policy != XmSELECT_NONE) {
        SelectOnly(g, target, event, -1);
        p.anchor_row = target;
    }
    MoveFocus(g, target);
}

// Space: toggles the row under the location cursor (Shift: selects the range
// from the anchor to it).
extern "C" void ActionToggle(Widget w, XEvent* event, String*, Cardinal*) {
    auto* g = reinterpret_cast<GridWidget>(w);
    XmLGridPart& p = g->grid;
    int row = p.focus_row;
    if (row < 0 || row >= p.content.count) return;
    // Because Ctrl is always passed as set, Shift with space adds the range to the selection,
    // whereas Shift with an arrow key replaces it.
    unsigned int state = Modifiers(event);
    // Toggling is what Ctrl does to a click, so space passes it on.
    Choose(g, row, state & ShiftMask, true, event, -1);
    MoveFocus(g, row);
}

extern "C" void ActionSelectAll(Widget w, XEvent* event, String*, Cardinal*) {
    auto* g = reinterpret_cast<GridWidget>(w);
    if (g->grid.selection_policy != XmSELECT_MULTIPLE_ROW) return;
    // Rows a callback adds meanwhile are not part of "all".
    int rows = g->grid.content.count;
    // Both bounds are needed: the saved one leaves out added rows, and the live one stops the loop
    // if a callback removes rows.
    for (int r = 0; r < rows && r < g->grid.content.count; ++r) SetRow(g, r, true, event, -1);
}

// The range 0 to -1 is empty, so each row counts as outside it and gets deselected. No policy is
// checked.
extern "C" void ActionDeselectAll(Widget w, XEvent* event, String*, Cardinal*) {
    DeselectOutside(reinterpret_cast<GridWidget>(w), 0, -1, event);
}

// The pointer wheel (buttons 4 and 5) scrolls by the rows given.
extern "C" void ActionScroll(Widget w, XEvent*, String* params, Cardinal* count) {
    if (*count != 1) return;
    auto* g = reinterpret_cast<GridWidget>(w);
    // The parameter is a signed row offset: -3 scrolls towards the first row. The sum may be
    // negative, such as 1 - 3 = -2, and is passed on unclamped.
    GridSetScrollRow(g, g->grid.scroll_row + std::atoi(params[0]));
}

// Anything but a single "prev" goes forward. The Shift binding stands before the plain Tab one in
// gridTranslations because the plain one matches Shift+Tab as well.
extern "C" void ActionTraverse(Widget w, XEvent*, String* params, Cardinal* count) {
    bool back = *count == 1 && std::strcmp(params[0], "prev") == 0;
    XmProcessTraversal(w, back ? XmTRAVERSE_PREV_TAB_GROUP : XmTRAVERSE_NEXT_TAB_GROUP);
}

extern "C" void ActionFocusIn(Widget w, XEvent*, String*, Cardinal*) {
    SetHasFocus(reinterpret_cast<GridWidget>(w), true);
}

extern "C" void ActionFocusOut(Widget w, XEvent*, String*, Cardinal*) {
    SetHasFocus(reinterpret_cast<GridWidget>(w), false);
}

}  // namespace

// The names must match those used in gridTranslations, as Xt binds them by string. A new action
// also needs kGridActionCount raised, or the initialiser does not fit.
XtActionsRec gridActions[kGridActionCount] = {
    {const_cast<char*>("GridSelect"), ActionSelect},
    {const_cast<char*>("GridDrag"), ActionDrag},
    {const_cast<char*>("GridRelease"), ActionRelease},
    {const_cast<char*>("GridMove"), ActionMove},
    {const_cast<char*>("GridToggle"), ActionToggle},
    {const_cast<char*>("GridSelectAll"), ActionSelectAll},
    {const_cast<char*>("GridDeselectAll"), ActionDeselectAll},
    {const_cast<char*>("GridScroll"), ActionScroll},
    {const_cast<char*>("GridTraverse"), ActionTraverse},
    {const_cast<char*>("GridFocusIn"), ActionFocusIn},
    {const_cast<char*>("GridFocusOut"), ActionFocusOut},
};

// Button 2 stays unbound for drag-out. A binding without modifiers matches
// any modifiers; the actions read Shift and Ctrl from the event.
const char gridTranslations[] = "<Btn1Down>: GridSelect()\n"
                                "<Btn1Motion>: GridDrag()\n"
                                "<Btn1Up>: GridRelease()\n"
                                "<Btn4Down>: GridScroll(-3)\n"
                                "<Btn5Down>: GridScroll(3)\n"
                                "<Key>osfUp: GridMove(up)\n"
                                "<Key>osfDown: GridMove(down)\n"
                                "<Key>osfPageUp: GridMove(pageup)\n"
                                "<Key>osfPageDown: GridMove(pagedown)\n"
                                "<Key>osfBeginLine: GridMove(first)\n"
                                "<Key>osfEndLine: GridMove(last)\n"
                                "<Key>osfBeginData: GridMove(first)\n"
                                "<Key>osfEndData: GridMove(last)\n"
                                "<Key>osfSelect: GridToggle()\n"
                                "<Key>space: GridToggle()\n"
                                "<Key>osfSelectAll: GridSelectAll()\n"
                                "<Key>osfDeselectAll: GridDeselectAll()\n"
                                "Ctrl<Key>slash: GridSelectAll()\n"
                                "Ctrl<Key>backslash: GridDeselectAll()\n"
                                "Shift<Key>Tab: GridTraverse(prev)\n"
                                "<Key>Tab: GridTraverse(next)\n"
                                "<FocusIn>: GridFocusIn()\n"
                                "<FocusOut>: GridFocusOut()\n";

// Returns true only if the row exists and its state really changed, which callers use to decide
// about callbacks. It runs none itself. Byte and count change together here, so writing the byte
// elsewhere would make the count wrong.
bool GridMarkRow(GridWidget g, int row, bool on) {
    XmLGridPart& p = g->grid;
    if (row < 0 || row >= p.content.count || static_cast<bool>(p.content.selected[row]) == on)
        return false;
    p.content.selected[row] = on ? 1 : 0;
    p.selected_count += on ? 1 : -1;
    GridRedrawContentRows(g, row, row);
    return true;
}

void GridClampSelectionToPolicy(GridWidget g) {
    XmLGridPart& p = g->grid;
    if (p.selection_policy == XmSELECT_MULTIPLE_ROW) return;
    bool keepOne = p.selection_policy != XmSELECT_NONE;
    // With rows 2, 5 and 7 selected under a single-row policy, row 2 uses up keepOne, and 5 and 7
    // are cleared. If one row or none is selected, the loop does not start. No callbacks run for
    // the rows cleared.
    for (int r = 0; r < p.content.count && p.selected_count > (keepOne ? 1 : 0); ++r) {
        if (!p.content.selected[r]) continue;
        if (keepOne) {
            keepOne = false;  // the first selected row stays
            continue;
        }
        GridMarkRow(g, r, false);
    }
}

extern "C" void GridFocusChange(Widget w, XmFocusChange change) {
    // Other kinds of change, such as the pointer entering or leaving, do not affect the cursor.
    if (change == XmFOCUS_IN)
        SetHasFocus(reinterpret_cast<GridWidget>(w), true);
    else if (change == XmFOCUS_OUT)
        SetHasFocus(reinterpret_cast<GridWidget>(w), false);
}

// ---- convenience functions

extern "C" void XmLGridSelectRow(Widget w, int row, Boolean notify) {
    GridWidget g = GridFromWidget(w);
    if (!g || row < 0 || row >= g->grid.content.count || g->grid.selection_policy == XmSELECT_NONE)
        return;
    if (g->grid.selection_policy != XmSELECT_MULTIPLE_ROW) {
        // Others are cleared before the row is marked, as in SelectOnly, but a callback runs only
        // if notify is set.
        for (int r = 0; r < g->grid.content.count && g->grid.selected_count > 0; ++r)
            if (r != row && GridMarkRow(g, r, false) && notify) Notify(g, false, r, -1, nullptr);
    }
    GridMarkRow(g, row, true);
    if (notify) Notify(g, true, row, -1, nullptr);
}

extern "C" void XmLGridDeselectRow(Widget w, int row, Boolean notify) {
    GridWidget g = GridFromWidget(w);
    if (g && GridMarkRow(g, row, false) && notify) Notify(g, false, row, -1, nullptr);
}

extern "C" void XmLGridSelectAllRows(Widget w, Boolean notify) {
    GridWidget g = GridFromWidget(w);
    if (!g || g->grid.selection_policy != XmSELECT_MULTIPLE_ROW) return;
    int rows = g->grid.content.count;  // rows added by a callback are not part of "all"
    for (int r = 0; r < rows && r < g->grid.content.count; ++r) {
        GridMarkRow(g, r, true);
        if (notify) Notify(g, true, r, -1, nullptr);
    }
}

extern "C" void XmLGridDeselectAllRows(Widget w, Boolean notify) {
    GridWidget g = GridFromWidget(w);
    if (!g) return;
    for (int r = 0; r < g->grid.content.count && g->grid.selected_count > 0; ++r)
        if (GridMarkRow(g, r, false) && notify) Notify(g, false, r, -1, nullptr);
}

extern "C" Boolean XmLGridRowIsSelected(Widget w, int row) {
    GridWidget g = GridFromWidget(w);
    return g && IsSelected(g, row);
}

extern "C" int XmLGridGetSelectedRowCount(Widget w) {
    GridWidget g = GridFromWidget(w);
    return g ? g->grid.selected_count : 0;
}

extern "C" int XmLGridGetSelectedRows(Widget w, int* rows, int count) {
    GridWidget g = GridFromWidget(w);
    if (!g || !rows || count <= 0) return 0;
    int written = 0;
    // Stops at the caller's capacity or once all selected rows are found. With rows 1, 4 and 6
    // selected and room for 2, it stores 1 and 4 and returns 2; entries past the returned number
    // are left untouched.
    for (int r = 0;
         r < g->grid.content.count && written < count && written < g->grid.selected_count; ++r)
        if (g->grid.content.selected[r]) rows[written++] = r;
    return written;
}
