/*
 * drag.cpp - drag-out: button 2 on the item grid drags the selected items
 * to another Motif application as vCalendar text.
 *
 * The text is never kept between requests: every conversion writes the
 * displayed tree again with the plug-in's writer, which skips the items
 * whose valid flag is clear, so a drop receives the selection in force at
 * the moment it asks. The writer pushes one character at a time into
 * BuildABuffer, a process-wide growing buffer; it starts at 1024 bytes and
 * doubles when full, so even a drag of every item of a very large calendar
 * costs linear time. A text the writer could not finish is dropped rather
 * than handed over: a receiver never gets a cut-off calendar that looks
 * whole.
 */
#include "viewer/drag.h"

#include <X11/Xatom.h>
#include <Xm/AtomMgr.h>
#include <Xm/DragDrop.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "vcal/vcal_writer.h"

extern "C" {
Atom mAtom = None;
}

namespace {

// The growing text buffer. A null text is the reset mark: nothing is
// allocated, length and capacity are 0.
struct TextBuffer {
    char* text;
    size_t length;
    size_t capacity;
};

TextBuffer gDragText = {nullptr, 0, 0};

// Growth of the text buffer goes through this, so tests can make it fail.
VcalDragReallocFunc gDragRealloc = std::realloc;

// Any non-null stream pointer will do: the sink ignores it, the writer
// only refuses a null one.
char gStreamToken;

// Xt keeps a pointer to the action table, so it must outlive the call.
XtActionsRec gDragActions[] = {
    {const_cast<String>(VCAL_DRAG_ACTION), StartDragCallback},
};

// The dash line closing each item of the plain-text rendering.
constexpr char kItemSeparator[] = "\n--------\n";
constexpr char kTitleEnd[] = "\n";

// Makes room for at least one more character and the 0 byte behind it.
bool GrowDragText() {
    size_t capacity = gDragText.capacity == 0 ? static_cast<size_t>(VCAL_DRAG_FIRST_CAPACITY)
                                              : gDragText.capacity * 2;
    if (capacity <= gDragText.capacity)
        return false;  // size arithmetic overflowed: as good as out of memory
    char* grown = static_cast<char*>(gDragRealloc(gDragText.text, capacity));
    if (!grown) return false;
    std::memset(grown + gDragText.length, 0, capacity - gDragText.length);
    gDragText.text = grown;
    gDragText.capacity = capacity;
    return true;
}

// A growing malloc'd text for the plain-text rendering; a failed append
// frees everything, so the caller sees either the whole text or none.
struct PlainText {
    char* text = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    bool failed = false;

    void Append(const char* part) {
        if (failed || !part) return;
        size_t add = std::strlen(part);
        if (length + add + 1 > capacity) {
            size_t wanted = capacity ? capacity : static_cast<size_t>(VCAL_DRAG_FIRST_CAPACITY);
            while (wanted < length + add + 1 && wanted <= std::numeric_limits<size_t>::max() / 2)
                wanted *= 2;
            char* grown = wanted < length + add + 1
                              ? nullptr
                              : static_cast<char*>(std::realloc(text, wanted));
            if (!grown) {
                Fail();
                return;
            }
            text = grown;
            capacity = wanted;
        }
        std::memcpy(text + length, part, add + 1);
        length += add;
    }

    void Fail() {
        std::free(text);
        text = nullptr;
        length = 0;
        failed = true;
    }
};

}  // namespace

extern "C" {

int32_t InitializeDrag(void) {
    // Xt keeps every action table it is given for the life of the
    // application and never frees one: each tree built (every instance,
    // every rebuild) would add another. Once per application is enough.
    static XtAppContext registered = nullptr;
    Widget grid = ExposeTableWidget();
    if (!grid || XtWidgetToApplicationContext(grid) == registered) return 0;
    registered = XtWidgetToApplicationContext(grid);
    XtAppAddActions(registered, gDragActions, XtNumber(gDragActions));
    return 0;
}

void RegisterDragSource(void) {
    // Parsed tables are never freed either; one serves every grid.
    static XtTranslations table = nullptr;
    Widget grid = ExposeTableWidget();
    if (!grid) return;
    if (!table) table = XtParseTranslationTable(VCAL_DRAG_TRANSLATION);
    XtOverrideTranslations(grid, table);
}

void StartDragCallback(Widget w, XEvent* event, String* /*params*/, Cardinal* /*count*/) {
    // Only the grid on show drags: an ended instance's grid left in the
    // page would otherwise hand over the rows selected in this one.
    if (!w || !event || w != ExposeTableWidget() || HaveRowSelection() == 0) return;
    mAtom = XmInternAtom(XtDisplay(w), const_cast<String>(VCAL_DRAG_TARGET), False);
    // The drag context keeps the target list it is given.
    static Atom targets[2];
    targets[0] = mAtom;
    targets[1] = XA_STRING;

    Arg args[5];
    Cardinal n = 0;
    XtSetArg(args[n], XmNconvertProc, VCalConvertProc), n++;
    XtSetArg(args[n], XmNexportTargets, targets), n++;
    XtSetArg(args[n], XmNnumExportTargets, XtNumber(targets)), n++;
    XtSetArg(args[n], XmNincremental, False), n++;
    XtSetArg(args[n], XmNdragOperations, XmDROP_COPY), n++;
    XmDragStart(w, event, args, n);
}

Boolean VCalConvertProc(Widget w, Atom* /*selection*/, Atom* target, Atom* type, XtPointer* value,
                        unsigned long* length, int* format) {
    // Receivers commonly ask which targets there are before asking for
    // one; that answer is a list of atoms, never the calendar text.
    Atom targetsAtom =
        w ? XmInternAtom(XtDisplay(w), const_cast<String>(VCAL_DRAG_TARGETS_QUERY), False) : None;
    if (targetsAtom != None && *target == targetsAtom) {
        Atom* list = reinterpret_cast<Atom*>(XtMalloc(VCAL_DRAG_TARGET_LIST_COUNT * sizeof(Atom)));
        list[0] = targetsAtom;
        list[1] = XmInternAtom(XtDisplay(w), const_cast<String>(VCAL_DRAG_TARGET), False);
        list[2] = XA_STRING;
        *value = list;
        *length = VCAL_DRAG_TARGET_LIST_COUNT;
        *format = VCAL_DRAG_ATOM_FORMAT;
        *type = XA_ATOM;
        return True;
    }

    unsigned long textLength = 0;
    GetTableVCalData(nullptr, &textLength);
    char* copy;
    // XtMalloc counts in Cardinal: a text it cannot size goes as no text.
    if (gDragText.text && textLength < std::numeric_limits<Cardinal>::max()) {
        copy = XtMalloc(static_cast<Cardinal>(textLength + 1));
        std::memcpy(copy, gDragText.text, textLength + 1);
    } else {
        copy = XtMalloc(VCAL_DRAG_EMPTY_LENGTH);
        std::memset(copy, 0, VCAL_DRAG_EMPTY_LENGTH);
        textLength = VCAL_DRAG_EMPTY_LENGTH;
    }
    *value = copy;
    *length = textLength;
    *format = VCAL_DRAG_FORMAT;
    *type = *target;
    ReleaseDragText();
    return True;
}

// Whether a calendar holds an item whose selection mark is set.
static bool HasMarkedItem(const VCalendarNode& calendar) {
    for (const VEventNode* event = calendar.events; event; event = event->next)
        if (event->valid) return true;
    for (const VTodoNode* todo = calendar.todos; todo; todo = todo->next)
        if (todo->valid) return true;
    return false;
}

int32_t GetTableVCalData(char** /*text*/, unsigned long* length) {
    ReleaseDragText();
    // The writer sees a view of the tree: strictly read, only the first
    // calendar is shown, so only it is handed over; leniently read, every
    // calendar is shown and each selected item goes in its own calendar's
    // block, without the blocks of calendars none of whose items is
    // selected.
    PTree* tree = mParseTreeH;
    PTree shownTree;
    std::vector<VCalendarNode> shown;
    if (tree && tree->firstCalendar && tree->firstCalendar->next) {
        if (gVcalPlugin.lenient) {
            for (VCalendarNode* c = tree->firstCalendar; c; c = c->next)
                if (HasMarkedItem(*c)) shown.push_back(*c);
        }
        if (shown.empty()) shown.push_back(*tree->firstCalendar);
        for (size_t i = 0; i < shown.size(); ++i)
            shown[i].next = i + 1 < shown.size() ? &shown[i + 1] : nullptr;
        shownTree = *tree;
        shownTree.firstCalendar = shown.data();
        tree = &shownTree;
    }
    int32_t code = VCal_ParseTreeToStreamPut(tree, &gStreamToken, BuildABuffer, mVersionText);
    if (code != 0) ReleaseDragText();
    if (length) *length = gDragText.length;
    return code;
}

int32_t BuildABuffer(void* /*streamptr*/, char c) {
    if (gDragText.length + 1 >= gDragText.capacity && !GrowDragText()) return VCAL_DRAG_NO_MEMORY;
    gDragText.text[gDragText.length++] = c;
    gDragText.text[gDragText.length] = '\0';
    return VCAL_DRAG_STORED;
}

void GetTableTextData(char** text, unsigned long* length) {
    PlainText out;
    int rows = NumRows();
    for (int row = 0; row < rows && !out.failed; ++row) {
        RowEntry* entry = GetNthRowData(row);
        if (!entry || !Selected(entry)) continue;
        char* title = nullptr;
        char* body = nullptr;
        if (GetDetailsFromParam(RowRecord(entry), &title, &body)) {
            out.Append(title ? title : "");
            out.Append(kTitleEnd);
            out.Append(body ? body : "");
            out.Append(kItemSeparator);
        }
        std::free(title);
        std::free(body);
    }
    if (text)
        *text = out.text;
    else
        std::free(out.text);
    if (length) *length = out.length;
}

const char* DragText(void) { return gDragText.text; }

size_t DragTextLength(void) { return gDragText.length; }

size_t DragTextCapacity(void) { return gDragText.capacity; }

void VcalSetDragAllocator(VcalDragReallocFunc allocator) {
    gDragRealloc = allocator ? allocator : std::realloc;
}

void ReleaseDragText(void) {
    std::free(gDragText.text);
    gDragText = {nullptr, 0, 0};
}

}  // extern "C"
