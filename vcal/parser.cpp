/*
 * parser.cpp - vCal_ParseTreeFromStreamGet: argument checks and the main
 * loop over calendars, headers and components.
 *
 * The loop is a small state machine (seeking a calendar, calendar header,
 * components, closing) driven by one line at a time. The tree only grows
 * at list ends, through tail pointers kept here, so a stream of any size
 * parses in linear time; the 16-bit counts in the tree saturate and are
 * never used to walk a list. Whether a block produced an error is judged
 * by counting the error messages added while it was read, not by
 * measuring the error text, which may grow large.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/byte_source.h"
#include "vcal/parser_internal.h"
#include "vcal/vcal_check.h"

namespace vcal_parser {

namespace {

constexpr const char* kSelf = "vCal_ParseTreeFromStreamGet";
// The parser reports progress from 0 to this value; the writers go on.
constexpr float kProgressSpan = 30.0f;
constexpr int32_t kProgressTask = 0;
constexpr int32_t kProgressSteps = 3;
constexpr int32_t kProgressReading = 1;

static_assert(static_cast<int>(VCAL_PARSER_VERSION_SIZE) ==
                  static_cast<int>(VCAL_VERSION_BUFFER_SIZE),
              "one VERSION buffer size");

bool HasText(char* const* text) { return *text != nullptr && **text != '\0'; }

// Kept calendars are counted only while they can be; a saturated count
// stays at its ceiling.
void CountDown(uint16_t* count) {
    if (*count != 0 && *count != UINT16_MAX) --*count;
}

struct Parse {
    // The line source and the two message texts; the rest is set by name.
    Parse(const LineSource& source, char** errText, char** warnText)
        : src(source), msgs(errText, warnText) {}

    LineSource src;
    Messages msgs;
    const char* table[VCAL_PROP_COUNT + 1] = {};
    PTree* tree = nullptr;
    int32_t* versionFound = nullptr;
    char* versionBuffer = nullptr;
    vCal_ProgressFunc progress = nullptr;
    float progressValue = 0.0f;
    float progressStep = 0.0f;

    // The calendar being read, its predecessor and the tails of its lists.
    VCalendarNode* calendar = nullptr;
    VCalendarNode* lastCalendar = nullptr;
    VCalendarNode* beforeCalendar = nullptr;
    PropertyNode* propertyTail = nullptr;
    VEventNode* eventTail = nullptr;
    VTodoNode* todoTail = nullptr;
    bool calendarClosed = true;
    bool calendarCounted = false;
    // false: items are checked and counted, then freed (vCal_CheckStream).
    bool keepItems = true;
    // Exact counts beside the tree's 16-bit ones. keptCalendars counts the
    // calendars in the list (or that would be, when items are not kept).
    vCal_StreamCounts counts{};
    uint64_t keptCalendars = 0;
    uint64_t calendarItems = 0;  // items kept in the calendar being read
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    // A parse over memory: the input's first byte and its stream, and
    // where runs read ahead are asked for (null: none).
    const char* base = nullptr;
    vCal_MemoryStream* memory = nullptr;
    ReadAhead* ahead = nullptr;

    uint32_t Line() const { return *src.lineCounter; }

    int32_t Report() {
        if (progress == nullptr) return 0;
        return progress(kProgressTask, kProgressSteps, kProgressReading,
                        static_cast<uint32_t>(progressValue));
    }

    int32_t Seek(bool* found);
    int32_t Open();
    int32_t Header();
    int32_t HeaderProperty(PropertyNode* prop);
    int32_t Components();
    template <typename Entity>
    int32_t Component();
    int32_t Close();
    void Settle(int32_t* code);
    int32_t Run();
    bool NextLineAt(size_t* offset) const;
    int32_t TakeAhead();
    void ReadRun(size_t stop, const std::atomic<bool>* cancel, ItemRun* run);
};

// Skips everything up to the next BEGIN:VCALENDAR line.
int32_t Parse::Seek(bool* found) {
    *found = false;
    for (;;) {
        int32_t rc = src.Next(kSelf, 1);
        if (rc != VCAL_OK || src.line == nullptr) return rc;
        if (src.Is(Edge::kBegin, BlockName::kCalendar)) {
            *found = true;
            return VCAL_OK;
        }
        src.Drop();
        // Text between calendars only moves the progress on; a stop
        // request is honoured after the next block.
        (void)Report();
        progressValue += progressStep;
    }
}

int32_t Parse::Open() {
    VCalendarNode* node = nullptr;
    int32_t rc = vCal_CreateVCalendarNode(&node);
    if (rc != VCAL_OK) return FailStep(rc, kSelf, "vCal_CreateVCalendarNode", 1);
    beforeCalendar = lastCalendar;
    if (lastCalendar != nullptr)
        lastCalendar->next = node;
    else
        tree->firstCalendar = node;
    lastCalendar = calendar = node;
    propertyTail = nullptr;
    eventTail = nullptr;
    todoTail = nullptr;
    VCAL_COUNT_UP(tree->calendarCount);
    ++counts.calendarsRead;
    ++keptCalendars;
    calendarItems = 0;
    calendarClosed = false;
    calendarCounted = false;
    if (vCal_VerifyBeginEndLine(src.line, buffer, Line()) == 0 &&
        (rc = msgs.Append(VCAL_KIND_CALENDAR_LINE, buffer)) != VCAL_OK)
        return FailStep(rc, kSelf, "vCal_AppendErrMesg", 1);
    return VCAL_OK;
}

int32_t Parse::HeaderProperty(PropertyNode* prop) {
    if (propertyTail != nullptr)
        propertyTail->next = prop;
    else
        calendar->properties = prop;
    propertyTail = prop;
    buffer[0] = '\0';
    if (prop->id == VCAL_PROP_VERSION) {
        calendar->propertyFlags.hasVersion = 1;
        int32_t rc = vCal_VerifyVersion(prop->line, buffer, Line(), versionBuffer);
        if (rc != VCAL_OK) {
            // The parse ends here; the check's message tells the caller why.
            if (buffer[0] != '\0') (void)msgs.Append(prop->id, buffer);
            return FailStep(rc, kSelf, "vCal_VerifyVersion", 1);
        }
        // A VERSION line without a colon counts as no VERSION at all.
        const bool usable = buffer[0] == '\0';
        calendar->propertyFlags.hasVersion = usable ? 1 : 0;
        *versionFound = usable ? 1 : 0;
    } else {
        (void)vCal_VerifyProperty(prop, &calendar->propertyFlags, buffer, Line());
    }
    // In the header a message is shown even when the value was accepted.
    if (buffer[0] != '\0') {
        int32_t rc = msgs.Append(prop->id, buffer);
        if (rc != VCAL_OK) return FailStep(rc, kSelf, "vCal_AppendErrMesg", 2);
    }
    return VCAL_OK;
}

// Calendar-level lines up to the first BEGIN or END line (left in src).
int32_t Parse::Header() {
    for (;;) {
        int32_t rc = src.Next(kSelf, 2);
        if (rc != VCAL_OK || src.line == nullptr || src.IsEdge()) return rc;
        const uint32_t lineNumber = Line();
        PropertyNode* prop = nullptr;
        if ((rc = src.TakeProperty(table, &prop)) != VCAL_OK)
            return FailStep(rc, kSelf, "vCal_GetPropertyFromLine", 1);
        if (prop == nullptr) {
            src.Drop();
            if ((rc = msgs.Add(VCAL_MSG_UNKNOWN_PROPERTY, VCAL_KIND_UNKNOWN_PROPERTY,
                               lineNumber)) != VCAL_OK)
                return FailStep(rc, kSelf, "vCal_AppendErrMesg", 3);
            continue;
        }
        if ((rc = HeaderProperty(prop)) != VCAL_OK) return rc;
    }
}

// Appends the list first..last (may be empty) behind *tail.
template <typename Entity>
void Link(Entity*& head, Entity*& tail, Entity* first, Entity* last) {
    if (first == nullptr) return;
    if (tail != nullptr)
        tail->next = first;
    else
        head = first;
    tail = last;
}

template <typename Entity>
struct Kind;
template <>
struct Kind<VEventNode> {
    static constexpr uint16_t kLineKind = VCAL_KIND_EVENT_LINE;
    static constexpr int32_t kBlock = VCAL_BLOCK_EVENT;
    static constexpr const char* kReader = "vCal_GetVEventFromStream";
    static int32_t Read(LineSource* s, const char* const* t, Messages* m, VEventNode** n) {
        return ReadVEvent(s, t, m, n);
    }
    static void Destroy(VEventNode** n) { vCal_DestroyVEventList(n); }
    static uint16_t& ReadCount(PTree* t) { return t->eventCount; }
    static uint16_t& Kept(PTree* t) { return t->keptEventCount; }
    static uint16_t& InCalendar(VCalendarNode* c) { return c->eventCount; }
    static VEventNode*& Head(VCalendarNode* c) { return c->events; }
    static VEventNode*& Tail(Parse* p) { return p->eventTail; }
    static uint64_t& Read(vCal_StreamCounts* c) { return c->eventsRead; }
    static uint64_t& Kept(vCal_StreamCounts* c) { return c->eventsKept; }
};
template <>
struct Kind<VTodoNode> {
    static constexpr uint16_t kLineKind = VCAL_KIND_TODO_LINE;
    static constexpr int32_t kBlock = VCAL_BLOCK_TODO;
    static constexpr const char* kReader = "vCal_GetVTodoFromStream";
    static int32_t Read(LineSource* s, const char* const* t, Messages* m, VTodoNode** n) {
        return ReadVTodo(s, t, m, n);
    }
    static void Destroy(VTodoNode** n) { vCal_DestroyVTodoList(n); }
    static uint16_t& ReadCount(PTree* t) { return t->todoCount; }
    static uint16_t& Kept(PTree* t) { return t->keptTodoCount; }
    static uint16_t& InCalendar(VCalendarNode* c) { return c->todoCount; }
    static VTodoNode*& Head(VCalendarNode* c) { return c->todos; }
    static VTodoNode*& Tail(Parse* p) { return p->todoTail; }
    static uint64_t& Read(vCal_StreamCounts* c) { return c->todosRead; }
    static uint64_t& Kept(vCal_StreamCounts* c) { return c->todosKept; }
};

// One VEVENT or VTODO, from its BEGIN line (in src) to its END line. The
// block is kept unless an error message was added while it was read.
template <typename Entity>
int32_t Parse::Component() {
    using K = Kind<Entity>;
    int32_t rc = VCAL_OK;
    if (vCal_VerifyBeginEndLine(src.line, buffer, Line()) == 0 &&
        (rc = msgs.Append(K::kLineKind, buffer)) != VCAL_OK)
        return FailStep(rc, kSelf, "vCal_AppendErrMesg", 4);
    src.Drop();
    const uint64_t errorsBefore = msgs.errors;
    const uint32_t lineBefore = Line();

    Entity* node = nullptr;
    rc = K::Read(&src, table, &msgs, &node);
    if (rc == VCAL_ERR_END_OF_STREAM) return VCAL_OK;  // src.line is null: ended inside
    if (rc == VCAL_ERR_BROKEN_BLOCK) return rc;
    if (rc != VCAL_OK) return FailStep(rc, kSelf, K::kReader, 1);

    if (progress != nullptr) {
        progressValue += progressStep * static_cast<float>(Line() - lineBefore);
        if ((rc = Report()) != VCAL_OK) {
            K::Destroy(&node);
            return FailStep(rc, kSelf, "progressFunc", 1);
        }
    }
    VCAL_COUNT_UP(K::ReadCount(tree));
    ++K::Read(&counts);
    if ((rc = VerifyAllProperty(node->propertyFlags, &msgs, Line(), K::kBlock)) != VCAL_OK) {
        K::Destroy(&node);
        return FailStep(rc, kSelf, "vCal_VerifyAllProperty", 1);
    }
    if (msgs.errors > errorsBefore || !keepItems) {
        const bool kept = msgs.errors == errorsBefore;
        K::Destroy(&node);
        if (kept) {
            ++K::Kept(&counts);
            ++calendarItems;
        }
        return VCAL_OK;
    }
    ++K::Kept(&counts);
    ++calendarItems;
    Link(K::Head(calendar), K::Tail(this), node, node);
    VCAL_COUNT_UP(K::InCalendar(calendar));
    VCAL_COUNT_UP(K::Kept(tree));
    return VCAL_OK;
}

// From the header's closing BEGIN or END line to the END:VCALENDAR line
// (left in src), or to the end of the stream (src.line null).
int32_t Parse::Components() {
    int32_t rc = VerifyAllProperty(calendar->propertyFlags, &msgs, Line(), VCAL_BLOCK_CALENDAR);
    if (rc != VCAL_OK) return FailStep(rc, kSelf, "vCal_VerifyAllProperty", 2);
    if (src.kind.edge == Edge::kEnd &&
        (rc = msgs.Add(VCAL_MSG_NO_EVENT_OR_TODO, VCAL_KIND_CALENDAR_LINE, Line())) != VCAL_OK)
        return FailStep(rc, kSelf, "vCal_AppendErrMesg", 5);

    while (src.line != nullptr && !src.Is(Edge::kEnd, BlockName::kCalendar)) {
        if (src.Is(Edge::kBegin, BlockName::kEvent)) {
            rc = Component<VEventNode>();
        } else if (src.Is(Edge::kBegin, BlockName::kTodo)) {
            rc = Component<VTodoNode>();
        } else {
            const uint32_t lineNumber = Line();
            rc = msgs.Add(VCAL_MSG_UNKNOWN_BEGIN, VCAL_KIND_UNKNOWN_BEGIN, lineNumber);
            if (rc == VCAL_OK)
                rc = msgs.Add(VCAL_MSG_CANNOT_RECOVER, VCAL_KIND_STRUCTURE, lineNumber);
            if (rc != VCAL_OK) return FailStep(rc, kSelf, "vCal_AppendErrMesg", 6);
            return VCAL_ERR_BROKEN_BLOCK;
        }
        if (rc != VCAL_OK) return rc;
        if (src.line == nullptr && src.ended) break;
        if (ahead != nullptr && (rc = TakeAhead()) != VCAL_OK) return rc;
        if ((rc = src.Next(kSelf, 3)) != VCAL_OK) return rc;
    }
    return VCAL_OK;
}

// Where the next line of a parse over memory starts, when the source
// stands between two lines: the look-ahead byte, when one was taken, is
// that line's first.
bool Parse::NextLineAt(size_t* offset) const {
    const char next = *src.lookAhead;
    if (memory == nullptr || src.ended || src.line != nullptr ||
        next == static_cast<char>(vcal_source::kEndByte))
        return false;
    const char* at = memory->next - (next != '\0' ? 1 : 0);
    *offset = static_cast<size_t>(at - base);
    return true;
}

namespace {

void AddCount(uint16_t* count, uint16_t more) {
    const uint32_t sum = uint32_t{*count} + more;
    *count = static_cast<uint16_t>(sum > UINT16_MAX ? UINT16_MAX : sum);
}

}  // namespace

// Standing between two blocks: each run read ahead from exactly here, in
// this state, is taken as this parse would have read it (blocks, counts,
// messages), and the source moves on to where the run stopped.
int32_t Parse::TakeAhead() {
    size_t at = 0;
    while (NextLineAt(&at)) {
        ItemRun* run = ahead->RunAt(at, Line());
        if (run == nullptr) return VCAL_OK;
        int32_t rc = vcal_messages::AppendMessages(&msgs.err, run->err, run->errLength);
        if (rc == VCAL_OK)
            rc = vcal_messages::AppendMessages(&msgs.warn, run->warn, run->warnLength);
        if (rc != VCAL_OK) {
            run->Discard();
            return FailStep(rc, kSelf, "vCal_AppendErrMesg", 8);
        }
        msgs.errors += run->errors;
        Link(calendar->events, eventTail, run->events, run->eventTail);
        Link(calendar->todos, todoTail, run->todos, run->todoTail);
        run->events = run->eventTail = nullptr;
        run->todos = run->todoTail = nullptr;
        AddCount(&tree->eventCount, run->tree.eventCount);
        AddCount(&tree->keptEventCount, run->tree.keptEventCount);
        AddCount(&tree->todoCount, run->tree.todoCount);
        AddCount(&tree->keptTodoCount, run->tree.keptTodoCount);
        AddCount(&calendar->eventCount, run->calendarEvents);
        AddCount(&calendar->todoCount, run->calendarTodos);
        counts.eventsRead += run->counts.eventsRead;
        counts.eventsKept += run->counts.eventsKept;
        counts.todosRead += run->counts.todosRead;
        counts.todosKept += run->counts.todosKept;
        calendarItems += run->kept;
        memory->next = base + run->stop;
        *src.lookAhead = '\0';
        *src.lineCounter = run->linesAtStop;
        run->Discard();  // only the texts are left
    }
    return VCAL_OK;
}

// A run read ahead, on a parse standing before the run's first line: block
// after block while the next line is a block's BEGIN line starting before
// stop. It is usable when it stops cleanly between two blocks; anything
// else (a broken block, the end of the stream inside one, a failure) is
// left to the parse that reaches it.
void Parse::ReadRun(size_t stop, const std::atomic<bool>* cancel, ItemRun* run) {
    VCalendarNode scratch{};
    calendar = &scratch;
    const auto atBlock = [this] {
        return src.Is(Edge::kBegin, BlockName::kEvent) || src.Is(Edge::kBegin, BlockName::kTodo);
    };
    int32_t rc = src.Next(kSelf, 4);
    bool block = rc == VCAL_OK && src.line != nullptr && !src.ended && atBlock();
    while (block) {
        rc = src.Is(Edge::kBegin, BlockName::kEvent) ? Component<VEventNode>()
                                                     : Component<VTodoNode>();
        size_t at = 0;
        if (rc != VCAL_OK || cancel->load(std::memory_order_relaxed) || !NextLineAt(&at)) break;
        const uint32_t lines = Line();
        // The line at `at` is left to whoever reads on from there: the
        // next run, or the parse itself.
        if (at < stop && (rc = src.Next(kSelf, 5)) != VCAL_OK) break;
        block = at < stop && !src.ended && atBlock();
        if (!block) {
            run->stop = at;
            run->linesAtStop = lines;
            run->usable = true;
        }
    }
    run->events = scratch.events;
    run->eventTail = eventTail;
    run->todos = scratch.todos;
    run->todoTail = todoTail;
    run->tree = *tree;
    run->calendarEvents = scratch.eventCount;
    run->calendarTodos = scratch.todoCount;
    run->counts = counts;
    run->kept = calendarItems;
    run->errLength = msgs.err.length;
    run->warnLength = msgs.warn.length;
    run->errors = msgs.errors;
    calendar = nullptr;
}

int32_t Parse::Close() {
    if (src.line == nullptr || !src.Is(Edge::kEnd, BlockName::kCalendar)) return VCAL_OK;
    int32_t rc = VCAL_OK;
    // The last line of a stream arrives with the end code; its form is
    // not held against it.
    if (vCal_VerifyBeginEndLine(src.line, buffer, Line()) == 0 && !src.ended &&
        (rc = msgs.Append(VCAL_KIND_CALENDAR_LINE, buffer)) != VCAL_OK)
        return FailStep(rc, kSelf, "vCal_AppendErrMesg", 7);
    src.Drop();
    calendarClosed = true;
    calendarCounted = true;
    VCAL_COUNT_UP(tree->keptCalendarCount);
    return VCAL_OK;
}

// After a calendar: an unclosed calendar at the end of the stream sets
// VCAL_ERR_UNCLOSED_CALENDAR, and once the parse has errors a calendar without items goes.
void Parse::Settle(int32_t* code) {
    src.Drop();
    if (!calendarClosed && src.ended && *code == VCAL_OK) *code = VCAL_ERR_UNCLOSED_CALENDAR;
    const bool drop = msgs.HasErrors() && calendarItems == 0;
    if (drop || !keepItems) {
        // Unlinked: the calendar is the last of the list.
        if (beforeCalendar != nullptr)
            beforeCalendar->next = nullptr;
        else
            tree->firstCalendar = nullptr;
        lastCalendar = beforeCalendar;
        vCal_DestroyVCalendarList(&calendar);
    }
    if (drop) {
        --keptCalendars;
        if (calendarCounted) CountDown(&tree->keptCalendarCount);
    }
    calendar = nullptr;
}

int32_t Parse::Run() {
    for (;;) {
        bool found = false;
        int32_t rc = Seek(&found);
        if (rc != VCAL_OK || !found) return rc;
        if ((rc = Open()) != VCAL_OK) return rc;
        src.Drop();
        if ((rc = Header()) != VCAL_OK) return rc;
        if (src.line != nullptr && (rc = Components()) != VCAL_OK && rc != VCAL_ERR_BROKEN_BLOCK)
            return rc;
        if (rc == VCAL_OK && (rc = Close()) != VCAL_OK) return rc;
        Settle(&rc);
        if (rc != VCAL_OK || src.ended) return rc;
    }
}

const char* FinalText(int32_t code) {
    switch (code) {
    case VCAL_ERR_PARSE_ERRORS: return "vCal_ParseTreeFromStreamGet (errors in stream)";
    case VCAL_ERR_BROKEN_BLOCK:
        return "vCal_ParseTreeFromStreamGet (cannot recover from previous errors)";
    case VCAL_ERR_UNCLOSED_CALENDAR:
        return "vCal_ParseTreeFromStreamGet (unexpected end of stream)";
    case VCAL_ERR_NO_BEGIN_VCALENDAR: return "vCal_ParseTreeFromStreamGet (no BEGIN:VCALENDAR)";
    case VCAL_ERR_NO_KEPT_CALENDAR: return "vCal_ParseTreeFromStreamGet (no VCALENDAR kept)";
    default: return nullptr;  // logged where it happened
    }
}

void DeliverText(char** text, char** out) {
    if (HasText(text)) {
        *out = *text;
    } else {
        kv_alloc::Free(*text);
        *out = nullptr;
    }
    *text = nullptr;
}

// What both entry points share once their own arguments are checked: the
// remaining argument checks and the parse itself. With keepItems false no
// tree is delivered (*phandle stays null) and the counts say what one
// would hold.
int32_t ParseStream(const char* self, PTreeHandle* phandle, void* streamptr,
                    vCal_NextByteGetFunc NextByteGet, char** errmesgptr, char** warningptr,
                    vCal_ProgressFunc progressFunc, uint32_t* lineTotal, int32_t* versionFound,
                    char* versionBuffer, bool keepItems, vCal_StreamCounts* counts,
                    const char* base = nullptr, ReadAhead* ahead = nullptr) {
    if (streamptr == nullptr) return FailArg(VCAL_ERR_NULL_STREAM, self, "streamptr");
    if (NextByteGet == nullptr) return FailArg(VCAL_ERR_NULL_CALLBACK, self, "NextByteGet");
    if (errmesgptr == nullptr) return FailArg(VCAL_ERR_NULL_ERRMESG, self, "errmesgptr");
    if (warningptr == nullptr) return FailArg(VCAL_ERR_NULL_WARNING, self, "warningptr");
    if (progressFunc != nullptr && lineTotal == nullptr)
        return FailArg(VCAL_ERR_NULL_LINE_TOTAL, self, "lineTotal");
    if (versionFound == nullptr) return FailArg(VCAL_ERR_NULL_VERSION, self, "versionFound");
    if (versionBuffer == nullptr) return FailArg(VCAL_ERR_NULL_VERSION, self, "versionBuffer");

    *errmesgptr = nullptr;
    *warningptr = nullptr;
    *versionFound = 0;
    std::memset(versionBuffer, 0, VCAL_VERSION_BUFFER_SIZE);

    char lookAhead = 0;
    uint32_t lineCounter = 0;
    char* errText = nullptr;
    char* warnText = nullptr;
    Parse p(LineSource(streamptr, NextByteGet, &lookAhead, &lineCounter), &errText, &warnText);
    p.src.standardTable = true;
    // Block lines are copied into the tree only when items are kept.
    p.src.keepLines = keepItems;
    p.keepItems = keepItems;
    p.versionFound = versionFound;
    p.versionBuffer = versionBuffer;
    if (base != nullptr && ahead != nullptr && progressFunc == nullptr) {
        p.base = base;
        p.memory = static_cast<vCal_MemoryStream*>(streamptr);
        p.ahead = ahead;
    }
    p.tree = static_cast<PTree*>(kv_alloc::Calloc(1, sizeof(PTree)));
    if (p.tree == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_ParseTreeFromStreamGet (malloc)");
    // The private copy holds the standard names, so lines are recognised
    // through the letter index.
    std::memcpy(p.table, vCal_PropertyNames, sizeof p.table);
    if (progressFunc != nullptr) {
        if (*lineTotal == 0) *lineTotal = 1;
        p.progress = progressFunc;
        p.progressStep = kProgressSpan / static_cast<float>(*lineTotal);
    }

    int32_t code = p.Run();
    p.src.Release();
    if (code == VCAL_OK) {
        if (p.tree->calendarCount == 0)
            code = VCAL_ERR_NO_BEGIN_VCALENDAR;
        else if (p.keptCalendars == 0)
            code = VCAL_ERR_NO_KEPT_CALENDAR;
    }
    const bool delivered =
        code == VCAL_OK || code == VCAL_ERR_BROKEN_BLOCK || code == VCAL_ERR_UNCLOSED_CALENDAR;
    if (delivered && keepItems) {
        *phandle = p.tree;
    } else {
        DestroyParseTree(&p.tree);
    }
    if (code == VCAL_OK && HasText(&errText)) code = VCAL_ERR_PARSE_ERRORS;
    DeliverText(&errText, errmesgptr);
    DeliverText(&warnText, warningptr);
    if (counts != nullptr) {
        *counts = p.counts;
        counts->calendarsKept = delivered ? p.keptCalendars : 0;
        if (!delivered) counts->eventsKept = counts->todosKept = 0;
        counts->treeDelivered = delivered ? 1 : 0;
    }
    if (const char* text = FinalText(code)) Fail(code, text);
    return code;
}

}  // namespace

void ItemRun::Discard() {
    vCal_DestroyVEventList(&events);
    vCal_DestroyVTodoList(&todos);
    eventTail = nullptr;
    todoTail = nullptr;
    kv_alloc::Free(err);
    kv_alloc::Free(warn);
    err = warn = nullptr;
    errLength = warnLength = 0;
}

int32_t ParseMemory(PTreeHandle* phandle, const char* data, size_t size, char** errmesgptr,
                    char** warningptr, int32_t* versionFound, char* versionBuffer, ReadAhead* ahead,
                    size_t* consumed) {
    vCal_MemoryStream memory{data, data + size};
    const int32_t code =
        ParseStream("vCal_ParseTreeFromMemory", phandle, &memory, vCal_MemoryNextByte, errmesgptr,
                    warningptr, nullptr, nullptr, versionFound, versionBuffer, true, nullptr, data,
                    data != nullptr ? ahead : nullptr);
    if (consumed != nullptr) *consumed = static_cast<size_t>(memory.next - data);
    return code;
}

void ReadItemRun(const char* data, size_t size, size_t start, size_t stop, uint32_t linesBefore,
                 const std::atomic<bool>* cancel, ItemRun* run) {
    run->linesBefore = linesBefore;
    vCal_MemoryStream memory{data + start, data + size};
    char lookAhead = 0;
    uint32_t lineCounter = linesBefore;
    Parse p(LineSource(&memory, vCal_MemoryNextByte, &lookAhead, &lineCounter), &run->err,
            &run->warn);
    p.src.standardTable = true;
    std::memcpy(p.table, vCal_PropertyNames, sizeof p.table);
    PTree tree{};
    p.tree = &tree;
    p.base = data;
    p.memory = &memory;
    p.ReadRun(stop, cancel, run);
    p.src.Release();
    if (!run->usable) run->Discard();
}

}  // namespace vcal_parser

extern "C" int32_t vCal_ParseTreeFromStreamGet(PTreeHandle* phandle, void* streamptr,
                                               vCal_NextByteGetFunc NextByteGet, char** errmesgptr,
                                               char** warningptr, vCal_ProgressFunc progressFunc,
                                               uint32_t* lineTotal, int32_t* versionFound,
                                               char* versionBuffer, int32_t reserved) {
    (void)reserved;
    if (phandle == nullptr)
        return vcal_parser::Fail(VCAL_ERR_NULL_TREE, "vCal_ParseTreeFromStreamGet (phandle)");
    *phandle = nullptr;
    return vcal_parser::ParseStream("vCal_ParseTreeFromStreamGet", phandle, streamptr, NextByteGet,
                                    errmesgptr, warningptr, progressFunc, lineTotal, versionFound,
                                    versionBuffer, true, nullptr);
}

extern "C" int32_t vCal_CheckStream(void* streamptr, vCal_NextByteGetFunc NextByteGet,
                                    char** errmesgptr, char** warningptr,
                                    vCal_ProgressFunc progressFunc, uint32_t* lineTotal,
                                    int32_t* versionFound, char* versionBuffer,
                                    vCal_StreamCounts* counts) {
    if (counts == nullptr) return vcal_parser::Fail(VCAL_ERR_NULL_ARG, "vCal_CheckStream (counts)");
    *counts = vCal_StreamCounts{};
    PTreeHandle unused = nullptr;
    return vcal_parser::ParseStream("vCal_CheckStream", &unused, streamptr, NextByteGet, errmesgptr,
                                    warningptr, progressFunc, lineTotal, versionFound,
                                    versionBuffer, false, counts);
}
