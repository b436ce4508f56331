// driver.cpp - the load driver: when the browser ends the stream, parse
// the collected bytes, publish the tree for drag-out and hand one item
// record per event and to-do of the first calendar to the item table
// (events first, then to-dos, each in stream order).
//
// A parse that does not succeed shows no rows, as the tree may be missing
// items the user would then not know of; but the window says why: the
// first line of the parser's error text (or "No vCalendar data") goes to
// the details area, together with a note when the stream was cut short.
// Later calendars of a stream are not shown, and their items are unmarked
// so drag-out leaves them out as well.
#include "plugin/driver.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "plugin/plugin.h"
#include "vcal/vcal_parser.h"
#include "viewer/viewer.h"

extern "C" {
PTreeHandle mParseTreeH = nullptr;
int32_t mVersionFound = 0;
const char* mVersionText = nullptr;
}

namespace {

static_assert(sizeof(PropertyFlags) == VCAL_PROPERTY_FLAG_COUNT * sizeof(int32_t),
              "the presence block is copied whole into the record");
static_assert(offsetof(PropertyParam, PropertyFlags) == 0, "records begin with the presence block");
static_assert(static_cast<int>(VCAL_VERSION_TEXT_SIZE) >=
                  static_cast<int>(VCAL_PARSER_VERSION_SIZE),
              "the parser's version value fits the plug-in's buffer");

char* gErrorLine = nullptr;  // first line of the last parse's error text

// Keeps the first line of the parser's error text; frees the text.
void KeepFirstErrorLine(char* errorText) {
    kv_alloc::Free(gErrorLine);
    gErrorLine = nullptr;
    if (!errorText) return;
    size_t length = strcspn(errorText, "\r\n");
    errorText[length] = '\0';
    gErrorLine = errorText;  // the rest of the block goes with it on free
}

void ClearValid(VCalendarNode* calendar) {
    for (VEventNode* event = calendar->events; event; event = event->next) event->valid = 0;
    for (VTodoNode* todo = calendar->todos; todo; todo = todo->next) todo->valid = 0;
}

// Appends text to a heap text (created when null); keeps the old one when
// memory runs out.
char* Join(char* text, const char* separator, const char* more) {
    size_t old = text ? strlen(text) : 0;
    size_t sep = text ? strlen(separator) : 0;
    size_t add = strlen(more);
    char* joined = static_cast<char*>(kv_alloc::Realloc(text, old + sep + add + 1));
    if (!joined) return text;
    memcpy(joined + old, separator, sep);
    memcpy(joined + old + sep, more, add + 1);
    return joined;
}

// Tells the user why nothing is shown.
void ShowLoadProblem(int32_t code) {
    const char* reason = ParseErrorLine();
    if (!*reason)
        reason = code == VCAL_ERR_NO_BEGIN_VCALENDAR || code == VCAL_ERR_END_OF_STREAM
                     ? VCAL_TEXT_NO_DATA
                     : VCAL_TEXT_UNREADABLE;
    ShowDetails(reason, gVcalPlugin.streamCut ? VCAL_TEXT_STREAM_CUT : nullptr);
}

// Converts one node into a new record and adds its row.
void AddItem(const void* node, uint16_t itemType, int32_t utcOffset) {
    PropertyParam* record = static_cast<PropertyParam*>(kv_alloc::Malloc(sizeof *record));
    if (!record) return;
    vCal_InitializePropertyParam(record);
    memcpy(&record->PropertyFlags, &static_cast<const VEventNode*>(node)->propertyFlags,
           sizeof record->PropertyFlags);
    // A property that fails to convert leaves the fields before it filled;
    // the item is shown with what there is.
    ChangeFormatPTreeToCTime(node, itemType, record, nullptr, utcOffset);
    StripQuotedPrintableParam(record);
    AddDataRow(itemType, record, const_cast<void*>(node));
}

}  // namespace

extern "C" const char* ParseErrorLine(void) { return gErrorLine ? gErrorLine : ""; }

extern "C" int32_t ParsevCalData(void) {
    VcalPluginState& s = gVcalPlugin;
    if (s.parseTree) {
        // The rows point into the tree: they never outlive it.
        VcalReleaseLoad();
        DestroyParseTree(&s.parseTree);
    }
    // Each parse says afresh which version it found.
    s.versionKnown = 0;
    memset(s.versionText, 0, sizeof s.versionText);
    char* errorText = nullptr;
    char* warningText = nullptr;
    // The byte source reads the plug-in's buffer whatever pointer it gets;
    // an empty stream still gets a non-null one so the parser judges it.
    void* stream = s.streamBuffer ? static_cast<void*>(s.streamBuffer) : static_cast<void*>(&s);
    int32_t code =
        vCal_ParseTreeFromStreamGet(&s.parseTree, stream, GiveAChar, &errorText, &warningText,
                                    nullptr, nullptr, &s.versionKnown, s.versionText, 0);
    s.versionText[sizeof s.versionText - 1] = '\0';
    if (!s.versionKnown) {
        memcpy(s.versionText, VCAL_DEFAULT_VERSION, sizeof VCAL_DEFAULT_VERSION);
        s.versionKnown = 1;
    }
    KeepFirstErrorLine(errorText);
    kv_alloc::Free(warningText);
    return code;
}

extern "C" void SetVCalParams(PTreeHandle tree, int32_t versionFound, const char* versionText) {
    mParseTreeH = tree;
    mVersionFound = versionFound;
    mVersionText = versionText;
}

extern "C" void VcalReleaseLoad(void) {
    ReleaseRows();
    mParseTreeH = nullptr;
}

extern "C" VEventNode* GetFirstEvent(const PTree* tree) {
    if (!tree || !tree->keptCalendarCount || !tree->keptEventCount || !tree->firstCalendar)
        return nullptr;
    return tree->firstCalendar->events;
}

extern "C" VEventNode* GetNextEvent(const VEventNode* node) { return node ? node->next : nullptr; }

extern "C" VTodoNode* GetFirstTodo(const PTree* tree) {
    if (!tree || !tree->keptCalendarCount || !tree->keptTodoCount || !tree->firstCalendar)
        return nullptr;
    return tree->firstCalendar->todos;
}

extern "C" VTodoNode* GetNextTodo(const VTodoNode* node) { return node ? node->next : nullptr; }

extern "C" PropertyParam* StripQuotedPrintableParam(PropertyParam* record) {
    if (!record) return record;
    const PropertyFlags& flags = record->PropertyFlags;
    if (flags.hasDescription && record->Description) StripQuotedPrintable(record->Description, 1);
    if (flags.hasSummary && record->Summary) StripQuotedPrintable(record->Summary, 1);
    if (flags.hasLocation && record->Location) StripQuotedPrintable(record->Location, 1);
    return record;
}

extern "C" void VcalStreamFinished(void) {
    VcalPluginState& s = gVcalPlugin;
    s.streamFinished = 1;
    VcalReleaseLoad();
    int32_t code = ParsevCalData();
    if (code != 0) {
        ShowLoadProblem(code);
        return;
    }
    int32_t utcOffset = CalcSystemTimeToUTCOffsetInMinutes();
    PTree* tree = s.parseTree;
    SetVCalParams(tree, s.versionKnown, s.versionText);
    if (tree && tree->firstCalendar)
        for (VCalendarNode* later = tree->firstCalendar->next; later; later = later->next)
            ClearValid(later);

    for (VEventNode* event = GetFirstEvent(tree); event; event = GetNextEvent(event))
        AddItem(event, VCAL_ITEM_EVENT, utcOffset);
    for (VTodoNode* todo = GetFirstTodo(tree); todo; todo = GetNextTodo(todo))
        AddItem(todo, VCAL_ITEM_TODO, utcOffset);

    if (s.streamCut) {
        // Shown with the first row's details, which the load just put up.
        char* title = nullptr;
        char* body = nullptr;
        RowEntry* first = GetNthRowData(0);
        if (first) GetDetailsFromParam(first->record, &title, &body);
        body = Join(body, "\n\n", VCAL_TEXT_STREAM_CUT);
        ShowDetails(title ? title : "", body);
        kv_alloc::Free(title);
        kv_alloc::Free(body);
    }
}
