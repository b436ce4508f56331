// viewer_stub.cpp - the viewer as the load driver sees it, without X: rows
// are kept in a plain list, and what a user would see of each row (the
// details texts) is composed with the viewer's own GetDetailsFromParam, so
// the fuzzed records go through the same formatting as on screen. Widgets
// are never touched.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvlib/kv_list.h"
#include "plugin/driver.h"
#include "viewer/viewer.h"

extern "C" {
VcalViewerState gVcalViewer;
}

namespace {

RowEntry* gHead = nullptr;
RowEntry* gTail = nullptr;
size_t gCount = 0;
std::string gNotice;

void ComposeDetails(const PropertyParam* record) {
    char* title = nullptr;
    char* body = nullptr;
    GetDetailsFromParam(record, &title, &body);
    free(title);
    free(body);
}

}  // namespace

extern "C" int16_t InitializeGUI(void) {
    ReleaseRows();
    memset(&gVcalViewer, 0, sizeof gVcalViewer);
    return 0;
}

extern "C" void ReleaseRows(void) {
    for (RowEntry* entry = gHead; entry;) {
        RowEntry* next = entry->next;
        vCal_FreePropertyParam(entry->record);
        KV_ListDestroy(&entry->record->RRuleDates);
        KV_ListDestroy(&entry->record->ExRuleDates);
        free(entry->record);
        free(entry);
        entry = next;
    }
    gHead = gTail = nullptr;
    gCount = 0;
}

extern "C" void AddDataRow(uint16_t itemType, PropertyParam* titleRecord, void* node,
                           const VCalendarNode* calendar) {
    if (!titleRecord) return;
    // The table shows the title from the record it is handed and makes the
    // details' record from the node: the stub keeps that one for every row.
    vCal_FreePropertyParam(titleRecord);
    free(titleRecord);
    PropertyParam* record = VcalMakeRowRecord(node, itemType, calendar);
    if (!record) return;
    RowEntry* entry = static_cast<RowEntry*>(calloc(1, sizeof *entry));
    if (!entry) {
        vCal_FreePropertyParam(record);
        free(record);
        return;
    }
    // As the item table does before a row shows the texts.
    const PropertyFlags& flags = record->PropertyFlags;
    if (flags.hasDescription && record->Description) stripLeadingWhiteSpace(record->Description);
    if (flags.hasSummary && record->Summary) stripLeadingWhiteSpace(record->Summary);
    if (flags.hasLocation && record->Location) stripLeadingWhiteSpace(record->Location);
    entry->record = record;
    entry->node = node;
    (gTail ? gTail->next : gHead) = entry;
    gTail = entry;
    ++gCount;
    ComposeDetails(record);
}

extern "C" size_t RowListLength(void) { return gCount; }

extern "C" void ShowNotice(const char* text) { gNotice = text ? text : ""; }

extern "C" const char* NoticeText(void) { return gNotice.c_str(); }

extern "C" RowEntry* GetNthRowData(int row) {
    RowEntry* entry = gHead;
    for (; entry && row > 0; --row) entry = entry->next;
    return row == 0 ? entry : nullptr;
}

// The stub keeps every row's record, so the one asked for is there.
extern "C" PropertyParam* RowRecord(RowEntry* entry) { return entry ? entry->record : nullptr; }

extern "C" void ShowDetails(const char* title, const char* body) {
    // What the text widgets would copy must be readable text.
    if (title) (void)strlen(title);
    if (body) (void)strlen(body);
    gVcalViewer.detailsShown = 1;
}

extern "C" void HideDetails(void) { gVcalViewer.detailsShown = 0; }
