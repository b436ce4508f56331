// driver.cpp - the load driver: when the browser ends the stream, parse
// the collected bytes, publish the tree for drag-out and hand one item
// record per event and to-do to the item table (events first, then
// to-dos, each in stream order).
//
// Strict reading: a parse that does not succeed shows no rows, as the
// tree may be missing items the user would then not know of; but the
// window says why: the first line of the parser's error text (or "No
// vCalendar data") goes to the details area, together with a note when
// the stream was cut short. Later calendars of a stream are not shown, and
// their items are unmarked so drag-out leaves them out as well.
//
// Lenient reading shows what the parser kept whatever it reported, from
// every calendar, and the notice line counts what it could not keep.
//
// Times written without a zone are read in their calendar's zone, or the
// user's zone at their date (driver_zone.cpp); all-day items keep their
// dates as written.
#include "plugin/driver.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvlib/alloc.h"
#include "plugin/driver_internal.h"
#include "plugin/plugin.h"
#include "vcal/record_internal.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_ical.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"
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

// What the rows' records leave out (see AddItem).
constexpr uint32_t kRowRecordSkip = vcal_record::kSkipRuleDates | vcal_record::kSkipDateLists |
                                    vcal_record::kSkipLinkTexts | vcal_record::kSkipBookkeeping;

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
    std::string title = LoadProblemTitle(code);
    std::string notes = TransferNotes();
    ShowDetails(title.c_str(), notes.empty() ? nullptr : notes.c_str());
    ShowNotice(notes.empty() ? nullptr : notes.c_str());
}

// Converts one node into a new record for the details; null when memory
// ran out.
PropertyParam* MakeRowRecord(const void* node, uint16_t itemType, const CalendarZone& zone) {
    PropertyParam* record = static_cast<PropertyParam*>(kv_alloc::Malloc(sizeof *record));
    if (!record) return nullptr;
    vCal_InitializePropertyParam(record);
    const VEventNode* item = static_cast<const VEventNode*>(node);
    memcpy(&record->PropertyFlags, &item->propertyFlags, sizeof record->PropertyFlags);
    // An all-day item keeps its midnights as written: no zone applies.
    const bool allDay = IsAllDayItem(item->properties);
    const int32_t offset = allDay ? 0 : FloatingOffsetOf(zone, item->properties);
    // A property that fails to convert leaves the fields before it filled;
    // the item is shown with what there is. The conversion has decoded
    // every text once, to UTF-8: decoding it again would turn a plain
    // "1+1=2" into "1+12". The details never read the rule expansions,
    // date lists, link texts or bookkeeping times (drag-out writes the
    // node's own lines), so they are not made.
    vcal_record::ConvertItem(node, itemType, record, nullptr, offset, kRowRecordSkip);
    if (allDay) record->ReservedNumber |= VCAL_RECORD_ALL_DAY;
    const int32_t priority = WrittenPriorityOf(item->properties);
    if (priority >= 0) record->ReservedNumber |= (priority + 1) << VCAL_RECORD_PRIORITY_SHIFT;
    record->ReservedText = CategoriesTextOf(item->properties);
    return record;
}

// Adds the row of one node; true when a row was added. The row's title
// and icon come from a record of what a row shows (title, categories,
// status), which the table frees once the row is made: times, the other
// texts and the zone are only read when the details ask for the record.
bool AddItem(const void* node, uint16_t itemType, VCalendarNode* calendar) {
    PropertyParam* record = VcalMakeRowTitleRecord(node, itemType);
    if (!record) return false;
    const size_t before = RowListLength();
    AddDataRow(itemType, record, const_cast<void*>(node), calendar);
    return RowListLength() > before;
}

// Adds the rows of one calendar; the number added.
size_t AddCalendar(VCalendarNode* calendar) {
    size_t added = 0;
    for (VEventNode* event = calendar->events; event; event = event->next)
        added += AddItem(event, VCAL_ITEM_EVENT, calendar);
    for (VTodoNode* todo = calendar->todos; todo; todo = todo->next)
        added += AddItem(todo, VCAL_ITEM_TODO, calendar);
    return added;
}

// In lenient reading an iCalendar document (known by its content, whatever
// type the stream was sent as) is shown as the vCalendar text it maps to:
// the mapped text takes the stream buffer's place before anything reads
// it. Strict reading shows the document as it came, which says that it is
// iCalendar.
void MapICalendarStream() {
    VcalPluginState& s = gVcalPlugin;
    if (!s.streamBuffer || s.streamLength <= 0) return;
    const size_t length = static_cast<size_t>(s.streamLength);
    if (vCal_DetectCalendar(s.streamBuffer, length) != VCAL_KIND_ICALENDAR) return;
    vCal_IcalResult mapped{};
    if (vCal_FromICalendar(s.streamBuffer, length, &mapped) == 0 && mapped.text &&
        mapped.length <= static_cast<size_t>(VCAL_STREAM_MAX_LENGTH)) {
        kv_alloc::Free(s.streamBuffer);
        s.streamBuffer = mapped.text;
        s.streamLength = static_cast<int32_t>(mapped.length);
        s.streamCapacity = mapped.length + 1;
        s.readPosition = 0;
        mapped.text = nullptr;
    }
    vCal_FreeIcalResult(&mapped);
}

// More threads than this gain the parse nothing (see vcal_parser.h).
constexpr uint32_t kMostParseThreads = 8;

// ParsevCalData; *clean tells whether the parser had nothing to say.
int32_t ParseStream(bool* clean) {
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
    // The bytes GiveAChar would deliver (the rest of the buffer from the
    // read position, its 0 byte included), through the engine's memory
    // source, which the reader copies from in runs instead of calling back
    // once per byte; the read position ends where GiveAChar would leave it.
    vCal_MemoryStream memory{nullptr, nullptr};
    if (s.streamBuffer && s.readPosition >= 0 && s.readPosition <= s.streamLength) {
        memory.next = s.streamBuffer + s.readPosition;
        memory.end = s.streamBuffer + s.streamLength + 1;
    }
    // A document saved as UTF-16 or behind a UTF-8 byte-order mark is read
    // as the plain UTF-8 it stands for (with its 0 byte, like the buffer);
    // the tree keeps copies of the lines, so the copy goes with the parse.
    char* utf8 = nullptr;
    size_t utf8Size = 0;
    if (memory.next &&
        vCal_InputToUtf8(memory.next, static_cast<size_t>(memory.end - memory.next - 1), &utf8,
                         &utf8Size, nullptr) == 0 &&
        utf8) {
        memory.next = utf8;
        memory.end = utf8 + utf8Size + 1;
    }
    // A large document's blocks are read on several threads; the tree is
    // the one a single thread reads.
    const char* start = memory.next;
    size_t consumed = 0;
    int32_t code = vCal_ParseTreeFromMemory(
        &s.parseTree, start, start ? static_cast<size_t>(memory.end - start) : 0, &errorText,
        &warningText, &s.versionKnown, s.versionText, vCal_ThreadsToUse(kMostParseThreads),
        &consumed);
    if (start) memory.next = start + consumed;
    if (utf8) {
        // Read to its end or not, the converted copy stands for the rest
        // of the buffer.
        if (memory.next) s.readPosition = s.streamLength + (memory.next == memory.end ? 1 : 0);
        kv_alloc::Free(utf8);
    } else if (memory.next) {
        s.readPosition = static_cast<int32_t>(memory.next - s.streamBuffer);
    }
    s.versionText[sizeof s.versionText - 1] = '\0';
    if (!s.versionKnown) {
        memcpy(s.versionText, VCAL_DEFAULT_VERSION, sizeof VCAL_DEFAULT_VERSION);
        s.versionKnown = 1;
    }
    *clean = code == 0 && !errorText && !warningText;
    KeepFirstErrorLine(errorText);
    kv_alloc::Free(warningText);
    return code;
}

}  // namespace

extern "C" const char* ParseErrorLine(void) { return gErrorLine ? gErrorLine : ""; }

extern "C" int32_t ParsevCalData(void) {
    bool clean = false;
    return ParseStream(&clean);
}

extern "C" PropertyParam* VcalMakeRowRecord(const void* node, uint16_t itemType,
                                            const VCalendarNode* calendar) {
    if (!node || (itemType != VCAL_ITEM_EVENT && itemType != VCAL_ITEM_TODO)) return nullptr;
    CalendarZone zone;
    zone.Read(calendar);
    return MakeRowRecord(node, itemType, zone);
}

extern "C" PropertyParam* VcalMakeRowTitleRecord(const void* node, uint16_t itemType) {
    if (!node || (itemType != VCAL_ITEM_EVENT && itemType != VCAL_ITEM_TODO)) return nullptr;
    PropertyParam* record = static_cast<PropertyParam*>(kv_alloc::Malloc(sizeof *record));
    if (!record) return nullptr;
    vCal_InitializePropertyParam(record);
    vcal_record::ConvertItem(node, itemType, record, nullptr, 0,
                             kRowRecordSkip | vcal_record::kSkipBeyondRow);
    return record;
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

namespace {

void StreamFinished() {
    VcalPluginState& s = gVcalPlugin;
    s.streamFinished = 1;
    VcalTrimStreamBuffer();
    VcalReleaseLoad();
    ShowNotice(nullptr);
    RepairSummary repair;
    int32_t code = 0;
    if (s.lenient) {
        MapICalendarStream();
        // A document the strict parse reads without a word is one the
        // repair would hand on unchanged: it is read once. Any other is
        // repaired from where the parse began and read again.
        const int32_t start = s.readPosition;
        bool clean = false;
        code = ParseStream(&clean);
        if (!clean) {
            s.readPosition = start;
            repair = RepairStreamBuffer();
            code = ParsevCalData();
        }
    } else {
        code = ParsevCalData();
    }
    // Only a failed parse has its reasons looked up in the stream's bytes:
    // after a clean one they go before the rows take their memory.
    if (code == 0) VcalReleaseStreamBuffer();
    PTree* tree = s.parseTree;
    const bool anyItem =
        tree && tree->firstCalendar && (tree->keptEventCount || tree->keptTodoCount);
    if (code != 0 && (!s.lenient || !anyItem)) {
        ShowLoadProblem(code);
        return;
    }
    SetVCalParams(tree, s.versionKnown, s.versionText);
    if (!s.lenient) {
        if (tree && tree->firstCalendar)
            for (VCalendarNode* later = tree->firstCalendar->next; later; later = later->next)
                ClearValid(later);
        VCalendarNode* first = tree ? tree->firstCalendar : nullptr;
        for (VEventNode* event = GetFirstEvent(tree); event; event = GetNextEvent(event))
            AddItem(event, VCAL_ITEM_EVENT, first);
        for (VTodoNode* todo = GetFirstTodo(tree); todo; todo = GetNextTodo(todo))
            AddItem(todo, VCAL_ITEM_TODO, first);
        std::string notes = TransferNotes();
        ShowNotice(notes.empty() ? nullptr : notes.c_str());
    } else {
        size_t shown = 0;
        for (VCalendarNode* calendar = tree ? tree->firstCalendar : nullptr; calendar;
             calendar = calendar->next)
            shown += AddCalendar(calendar);
        std::string notice = MissingItemsNotice(code, tree, shown, repair);
        std::string notes = TransferNotes();
        if (!notes.empty()) notice += (notice.empty() ? "" : " ") + notes;
        ShowNotice(notice.empty() ? nullptr : notice.c_str());
        return;
    }

    if (s.streamCut) {
        // Shown with the first row's details, which the load just put up.
        char* title = nullptr;
        char* body = nullptr;
        RowEntry* first = GetNthRowData(0);
        if (first) GetDetailsFromParam(RowRecord(first), &title, &body);
        body = Join(body, "\n\n", VCAL_TEXT_STREAM_CUT);
        ShowDetails(title ? title : "", body);
        kv_alloc::Free(title);
        kv_alloc::Free(body);
    }
}

}  // namespace

extern "C" void VcalStreamFinished(void) {
    // The browser calls in through C: nothing may unwind out of it, or the
    // browser would end. Whatever fails on the way shows as a document
    // that could not be read.
    try {
        StreamFinished();
    } catch (...) {
        VcalReleaseLoad();
        VcalPluginState& s = gVcalPlugin;
        if (!s.versionKnown) {
            memcpy(s.versionText, VCAL_DEFAULT_VERSION, sizeof VCAL_DEFAULT_VERSION);
            s.versionKnown = 1;
        }
        ShowNotice(nullptr);
        ShowDetails(VCAL_TEXT_UNREADABLE, nullptr);
        try {
            std::string notes = TransferNotes();
            if (!notes.empty()) ShowDetails(nullptr, notes.c_str());
        } catch (...) {
            // Out of memory again: the title alone says enough.
        }
    }
}
