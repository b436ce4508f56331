// table_select.cpp - the item table's selection: the grid reports every
// row that becomes selected or deselected, and the table keeps three
// things in step with it: the selection marks of the items (what drag-out
// writes), the "Select All" button (insensitive while every row is
// selected) and the details (shown while exactly one row is selected).
#include "viewer/table_internal.h"

#include "grid/Grid.h"

namespace {

Widget Grid() { return gRowTable.grid; }

void UpdateButton() {
    if (HaveAllRowsSelected())
        DisableSelectAllButton();
    else
        EnableSelectAllButton();
}

void ShowRow(int row) {
    RowEntry* entry = GetNthRowData(row);
    if (entry)
        ShowDetailsFromParam(RowRecord(entry));
    else
        HideDetails();
}

int RowOf(XtPointer call) {
    const XmLGridCallbackStruct* data = static_cast<const XmLGridCallbackStruct*>(call);
    return data ? data->row : -1;
}

}  // namespace

extern "C" int HaveRowSelection(void) { return Grid() ? XmLGridGetSelectedRowCount(Grid()) : 0; }

extern "C" int HaveAllRowsSelected(void) {
    return Grid() && XmLGridGetSelectedRowCount(Grid()) == NumRows();
}

// The grid of an ended instance may live on in the browser's page until
// the browser destroys it; its rows are not the rows of the table now, so
// what happens in it must not mark, show or count them.
extern "C" void RowSelectCallback(Widget w, XtPointer, XtPointer call) {
    if (w == Grid()) RowSelect(RowOf(call));
}

extern "C" void RowDeselectCallback(Widget w, XtPointer, XtPointer call) {
    if (w == Grid()) RowDeselect(RowOf(call));
}

extern "C" void RowSelect(int row) {
    UpdateButton();
    MarkRow(GetNthRowData(row), 1);
    if (HaveRowSelection() == 1)
        ShowRow(row);
    else
        HideDetails();
}

extern "C" void RowDeselect(int row) {
    EnableSelectAllButton();
    MarkRow(GetNthRowData(row), 0);
    int remaining = -1;
    if (HaveRowSelection() == 1 && XmLGridGetSelectedRows(Grid(), &remaining, 1) == 1)
        ShowRow(remaining);
    else
        HideDetails();
}

extern "C" void Freeze(Boolean flag) {
    if (Grid()) XtVaSetValues(Grid(), XmNlayoutFrozen, flag, nullptr);
}

extern "C" void SelectAllRows(void) {
    if (!Grid()) return;
    Freeze(True);
    XmLGridSelectAllRows(Grid(), True);
    Freeze(False);
    DisableSelectAllButton();
    if (NumRows() != 1) HideDetails();
    for (int row = 0; row < NumRows(); ++row) MarkRow(GetNthRowData(row), 1);
}

extern "C" void UnselectAllCells(void) {
    if (!Grid()) return;
    XmLGridDeselectAllRows(Grid(), True);
    if (NumRows() > 0)
        EnableSelectAllButton();
    else
        DisableSelectAllButton();
}

extern "C" void RefillTheTable(void) {
    RowTable& t = gRowTable;
    // Without rows there is nothing to refill, and the button keeps its state.
    if (!Grid() || !t.head || !RowsAreCurrent()) return;
    for (RowEntry* entry = t.head; entry; entry = entry->next) {
        // The grid reports the selection back, which sets the mark again.
        bool marked = Selected(entry);
        int row = AddToTable(entry);
        if (marked && row >= 0) XmLGridSelectRow(Grid(), row, True);
    }
    UpdateButton();
}
