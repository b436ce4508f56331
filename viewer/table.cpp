// table.cpp - the item table's rows: the row list beside the item grid,
// and how an item becomes a grid row (icon and title).
//
// Grid row n belongs to the n-th entry of the list. Beside the singly
// linked list the table keeps an array of the entries, so that finding a
// row's entry in a selection callback costs constant time and "Select All"
// over many rows stays linear.
//
// Rows are filled through the grid's direct cell setters, not XtSetValues:
// Motif follows every XtSetValues of the widget with the keyboard focus
// with a look at the server's window tree, which would make a load of many
// rows slow exactly when the user has clicked into the table.
//
// A row keeps no record: the grid has its title and icon, and the record
// the details read is made again from the node when the row is shown (a
// conversion of one item, far below what a person notices). The last few
// records made are kept, so a row shown twice is not converted twice.
//
// The rows point into the parse tree of the plug-in state. They are only
// trusted while that tree is the one they were made from: once it is gone
// (the instance ended) the rows are released instead of touched, so a late
// widget callback can never write into a destroyed tree.
#include "viewer/table_internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "grid/Grid.h"
#include "kvlib/kv_list.h"
#include "plugin/driver.h"
#include "plugin/plugin.h"

static_assert(offsetof(VEventNode, valid) == offsetof(VTodoNode, valid),
              "rows read the selection mark of events and to-dos alike");

RowTable gRowTable;

namespace {

constexpr size_t kFirstIndexCapacity = 64;
constexpr int kIconColumn = 0;
constexpr int kTitleColumn = 1;
// iconSlot of a row without an icon.
constexpr uint8_t kNoIcon = 0xFF;

// Makes room for one more entry in the index; false when memory ran out.
bool GrowIndex() {
    RowTable& t = gRowTable;
    if (t.count < t.capacity) return true;
    size_t capacity = t.capacity ? t.capacity * 2 : kFirstIndexCapacity;
    void* grown = realloc(t.index, capacity * sizeof *t.index);
    if (!grown) return false;
    t.index = static_cast<RowEntry**>(grown);
    t.capacity = capacity;
    return true;
}

void FreeRecord(PropertyParam* record) {
    if (!record) return;
    vCal_FreePropertyParam(record);
    // The expanded rule dates are the keeper's to destroy.
    if (record->RRuleDates) KV_ListDestroy(&record->RRuleDates);
    if (record->ExRuleDates) KV_ListDestroy(&record->ExRuleDates);
    free(record);
}

// A flag without its text counts as not set.
void StripField(int32_t flag, char* text) {
    if (flag && text) stripLeadingWhiteSpace(text);
}

// What the table does to a record before anything shows its texts.
void FinishRecord(PropertyParam& record, uint16_t itemType) {
    PropertyFlags& flags = record.PropertyFlags;
    StripField(flags.hasDescription, record.Description);
    StripField(flags.hasSummary, record.Summary);
    StripField(flags.hasLocation, record.Location);
    record.ItemType = itemType;
}

// Makes record the entry's (which has none), in place of the oldest of
// the records kept.
void KeepRecord(RowEntry* entry, PropertyParam* record) {
    RowTable& t = gRowTable;
    RowEntry*& slot = t.kept[t.keptNext];
    if (slot && slot != entry) {
        FreeRecord(slot->record);
        slot->record = nullptr;
    }
    slot = entry;
    entry->record = record;
    t.keptNext = (t.keptNext + 1) % VCAL_ROW_RECORDS_KEPT;
}

const char* TitleOf(const PropertyParam& record) {
    const PropertyFlags& flags = record.PropertyFlags;
    if (flags.hasSummary && record.Summary) return record.Summary;
    if (flags.hasDescription && record.Description) return record.Description;
    return "";
}

// Icon slot of a row: events by category, to-dos by whether they are done;
// kNoIcon for a record of neither kind.
int IconSlotOf(const PropertyParam& record) {
    if (record.ItemType != VCAL_ITEM_TODO && record.ItemType != VCAL_ITEM_EVENT) return kNoIcon;
    if (record.ItemType == VCAL_ITEM_EVENT) return record.Categories;
    if (record.PropertyFlags.hasCompleted) return VCAL_ICON_TODO;
    const char* status = vCal_RecordStatus(&record);
    if (status && strcmp(status, "COMPLETED") == 0) return VCAL_ICON_TODO;
    return VCAL_ICON_TODO_OPEN;
}

// Appends the grid row of entry, its title from record; its row number,
// or -1 without a grid.
int AddRowOf(const RowEntry* entry, const PropertyParam& record) {
    RowTable& t = gRowTable;
    if (!t.grid) return -1;
    XmLGridAddRows(t.grid, XmCONTENT, -1, 1);
    int row = NumRows() - 1;
    SetRowText(row, TitleOf(record));
    if (entry->iconSlot != kNoIcon) SetRowIcon(row, entry->iconSlot);
    return row;
}

}  // namespace

bool RowsAreCurrent() {
    RowTable& t = gRowTable;
    if (!t.head) return true;
    if (t.tree && t.tree == gVcalPlugin.parseTree) return true;
    ReleaseRows();
    return false;
}

void MarkRow(RowEntry* entry, int32_t selected) {
    if (entry && entry->node && RowsAreCurrent())
        static_cast<VEventNode*>(entry->node)->valid = selected;
}

extern "C" void SetWidget(Widget grid) {
    if (grid) gRowTable.grid = grid;
}

extern "C" void ForgetTableWidget(void) { gRowTable.grid = nullptr; }

extern "C" void ReleaseRows(void) {
    RowTable& t = gRowTable;
    for (RowEntry* entry = t.head; entry;) {
        RowEntry* next = entry->next;
        FreeRecord(entry->record);
        free(entry);
        entry = next;
    }
    free(t.index);
    Widget grid = t.grid;
    t = RowTable{};
    t.grid = grid;
}

extern "C" void AddDataRow(uint16_t itemType, PropertyParam* record, void* node,
                           const VCalendarNode* calendar) {
    RowTable& t = gRowTable;
    if (!record) return;
    RowsAreCurrent();  // rows of a tree that is gone make room
    if (!t.head) t.tree = gVcalPlugin.parseTree;
    if (!t.tree) {
        // Rows only make sense for the tree the plug-in holds.
        FreeRecord(record);
        return;
    }
    FinishRecord(*record, itemType);

    RowEntry* entry = static_cast<RowEntry*>(calloc(1, sizeof *entry));
    if (!entry || !GrowIndex()) {
        free(entry);
        FreeRecord(record);
        return;
    }
    entry->node = node;
    entry->calendar = calendar;
    entry->itemType = itemType;
    const int slot = IconSlotOf(*record);
    // Categories come from a fixed set, but a slot is an array index.
    entry->iconSlot = slot >= 0 && slot < VCAL_ICON_COUNT ? static_cast<uint8_t>(slot) : kNoIcon;
    if (t.tail)
        t.tail->next = entry;
    else
        t.head = entry;
    t.tail = entry;
    t.index[t.count++] = entry;
    MarkRow(entry, 0);

    AddRowOf(entry, *record);
    FreeRecord(record);
    int rows = NumRows();
    if (rows == 1)
        XmLGridSelectRow(t.grid, 0, True);
    else if (rows > 1)
        EnableSelectAllButton();
}

extern "C" PropertyParam* RowRecord(RowEntry* entry) {
    RowTable& t = gRowTable;
    if (!entry) return nullptr;
    if (entry->record) return entry->record;
    // The node is only read while its tree is the plug-in's; the rows of a
    // tree that is gone are released by whoever looks them up next, not
    // here, under a caller that holds one of them.
    if (!entry->node || !t.tree || t.tree != gVcalPlugin.parseTree) return nullptr;
    PropertyParam* record = VcalMakeRowRecord(entry->node, entry->itemType, entry->calendar);
    if (!record) return nullptr;
    FinishRecord(*record, entry->itemType);
    KeepRecord(entry, record);
    return record;
}

extern "C" int AddToTable(RowEntry* entry) {
    RowTable& t = gRowTable;
    if (!t.grid || !entry) return -1;
    // The row's title is read again from its node, as the load read it;
    // the row's own record, if it still has one, says the same.
    PropertyParam* title = nullptr;
    if (!entry->record && entry->node && t.tree && t.tree == gVcalPlugin.parseTree) {
        title = VcalMakeRowTitleRecord(entry->node, entry->itemType);
        if (title) FinishRecord(*title, entry->itemType);
    }
    const PropertyParam* record = entry->record ? entry->record : title;
    // Grid row n stays the n-th entry's: a title that cannot be read now
    // (memory ran out) is left empty, not the row out.
    PropertyParam none;
    vCal_InitializePropertyParam(&none);
    memset(&none.PropertyFlags, 0, sizeof none.PropertyFlags);
    const int row = AddRowOf(entry, record ? *record : none);
    FreeRecord(title);
    return row;
}

extern "C" const char* RowTitleOf(const PropertyParam* record) {
    return record ? TitleOf(*record) : "";
}

extern "C" void SetRowText(int row, const char* text) {
    RowTable& t = gRowTable;
    if (!t.grid || !text) return;
    // The whole title: the grid cuts what does not fit its column with an
    // ellipsis, on a character boundary, at whatever width it has.
    XmLGridSetCellText(t.grid, XmCONTENT, row, kTitleColumn, text);
}

extern "C" void SetRowIcon(int row, int slot) {
    RowTable& t = gRowTable;
    // Categories come from a fixed set, but a slot is an array index.
    if (!t.grid || slot < 0 || slot >= VCAL_ICON_COUNT) return;
    XmLGridSetCellPixmap(t.grid, XmCONTENT, row, kIconColumn, IconPixmap(slot), IconMask(slot));
}

extern "C" size_t RowListLength(void) { return gRowTable.count; }

extern "C" int NumRows(void) {
    RowTable& t = gRowTable;
    if (!t.grid) return 0;
    return XmLGridGetRowCount(t.grid, XmCONTENT);
}

extern "C" RowEntry* GetNthRowData(int row) {
    RowTable& t = gRowTable;
    if (row < 0 || row >= NumRows() || static_cast<size_t>(row) >= t.count || !RowsAreCurrent())
        return nullptr;
    return t.index[row];
}

extern "C" int32_t Selected(const RowEntry* entry) {
    if (!entry || !entry->node || !RowsAreCurrent()) return 0;
    return static_cast<const VEventNode*>(entry->node)->valid;
}
