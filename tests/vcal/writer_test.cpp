// The tree writers: exact output of each writer, argument checks in
// order, sink failures, progress values, line-less nodes.
#include "vcal/vcal_writer.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Report = vcal_test::LogReport;
using vcal_test::ClearLog;
using vcal_test::LoggedReports;

// A memory sink that refuses every character from position refuseAt on.
struct Sink {
    std::string text;
    // The default is a length the text cannot reach, so a plain Sink accepts everything.
    size_t refuseAt = std::string::npos;
    // What a refusal returns. The writers must hand it back unchanged, so it is a value easy to
    // tell from their own codes.
    int32_t code = 4242;
    // Counts refused characters too, which shows whether a writer went on after a refusal.
    size_t calls = 0;
};

int32_t PutChar(void* stream, char c) {
    Sink* sink = static_cast<Sink*>(stream);
    ++sink->calls;
    // The text stops growing at the first refusal, so each later call would be refused as well.
    if (sink->text.size() == sink->refuseAt) return sink->code;
    sink->text += c;
    return 0;
}

// DestroyParseTree wants the address of a tree pointer. The parameter is a local copy, so it can
// be set to null without touching the unique_ptr.
struct TreeDeleter {
    void operator()(PTree* tree) const { DestroyParseTree(&tree); }
};
using TreePtr = std::unique_ptr<PTree, TreeDeleter>;

// Builds a property list in the given order. A null entry makes a node without a line, and an
// empty list gives null.
PropertyNode* MakeLines(std::initializer_list<const char*> lines) {
    PropertyNode* first = nullptr;
    // Points at the link to fill next: first the head, then each new node's next. This keeps the
    // order without a special case for the first node.
    PropertyNode** tail = &first;
    for (const char* line : lines) {
        PropertyNode* node = nullptr;
        EXPECT_EQ(vCal_CreatePropertyNode(&node), 0);
        if (line != nullptr) node->line = strdup(line);
        *tail = node;
        tail = &node->next;
    }
    return first;
}

// Appends the calendar at the end of the tree's list, because the tests check the order of
// writing. The returned pointer is only borrowed; the tree owns the calendar.
VCalendarNode* AddCalendar(PTree* tree, std::initializer_list<const char*> lines) {
    VCalendarNode* calendar = nullptr;
    EXPECT_EQ(vCal_CreateVCalendarNode(&calendar), 0);
    calendar->properties = MakeLines(lines);
    VCalendarNode** at = &tree->firstCalendar;
    while (*at != nullptr) at = &(*at)->next;
    *at = calendar;
    VCAL_COUNT_UP(tree->calendarCount);
    VCAL_COUNT_UP(tree->keptCalendarCount);
    return calendar;
}

// Appends an event and raises keptEventCount whatever its mark is. The progress values are scaled
// by that count, so it has to agree with the list.
void AddEvent(PTree* tree, VCalendarNode* calendar, int32_t valid,
              std::initializer_list<const char*> lines) {
    VEventNode* event = nullptr;
    EXPECT_EQ(vCal_CreateVEventNode(&event), 0);
    event->valid = valid;
    event->properties = MakeLines(lines);
    VEventNode** at = &calendar->events;
    while (*at != nullptr) at = &(*at)->next;
    *at = event;
    VCAL_COUNT_UP(tree->keptEventCount);
}

// Takes no tree, so keptTodoCount stays 0 in these trees. Only the event count matters to the
// progress values tested below.
void AddTodo(VCalendarNode* calendar, int32_t valid, std::initializer_list<const char*> lines) {
    VTodoNode* todo = nullptr;
    EXPECT_EQ(vCal_CreateVTodoNode(&todo), 0);
    todo->valid = valid;
    todo->properties = MakeLines(lines);
    VTodoNode** at = &calendar->todos;
    while (*at != nullptr) at = &(*at)->next;
    *at = todo;
}

// Zeroed memory makes a valid tree without calendars, which is also the input for the
// VCAL_ERR_NO_CALENDAR cases. It comes from calloc because DestroyParseTree releases it.
TreePtr NewTree() { return TreePtr(static_cast<PTree*>(std::calloc(1, sizeof(PTree)))); }

// The tree of the usual small stream: a calendar with its VERSION line,
// a marked event, an unmarked event, a to-do marked with 2 (non-zero, but
// not the 1 the selective writer asks for).
TreePtr SmallTree() {
    TreePtr tree = NewTree();
    VCalendarNode* c = AddCalendar(tree.get(), {"VERSION:1.0\r\n"});
    AddEvent(tree.get(), c, 1,
             {"DTSTART:19960401T120000Z\r\n", "DTEND:19960401T130000Z\r\n", "SUMMARY:Lunch\r\n"});
    AddEvent(tree.get(), c, 0, {"SUMMARY:Hidden\r\n"});
    AddTodo(c, 2, {"SUMMARY:Call\r\n"});
    return tree;
}

// Mimics the writers' line ending: each entry gets one CRLF. An entry that already ends in CRLF,
// as stored lines do, therefore comes out with an empty line behind it.
std::string Text(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* line : lines) out += std::string(line) + "\r\n";
    return out;
}

// The last two functions differ from each other in more than their arguments: Selective writes
// items marked exactly 1, Plugin those with a non-zero mark. Full ignores the mark.
enum class Writer { Full, Selective, Plugin };

// Gives the three writers one signature for table-driven tests. The product reaches only the
// selective writer and the progress function does not reach the plug-in's, so cases must not rely
// on them elsewhere.
int32_t Write(Writer w, PTree* tree, Sink* sink, const char* version, const char* product,
              vCal_ProgressFunc progress = nullptr) {
    switch (w) {
    case Writer::Full: return vCal_ParseTreeToStreamPut(tree, sink, PutChar, version, progress);
    case Writer::Selective:
        return vCal_ParseTreeToStreamPutEx(tree, sink, PutChar, version, product, progress);
    case Writer::Plugin: return VCal_ParseTreeToStreamPut(tree, sink, PutChar, version);
    }
    // Reached only with a value outside the enum; it keeps a return on every path.
    return -1;
}

// Stored lines are given with their own CRLF and the BEGIN and END lines without, so only the
// former are followed by an empty line.
const std::string kEventBlock =
    Text({"BEGIN:VEVENT", "DTSTART:19960401T120000Z\r\n", "DTEND:19960401T130000Z\r\n",
          "SUMMARY:Lunch\r\n", "END:VEVENT"});
const std::string kHiddenBlock = Text({"BEGIN:VEVENT", "SUMMARY:Hidden\r\n", "END:VEVENT"});
const std::string kTodoBlock = Text({"BEGIN:VTODO", "SUMMARY:Call\r\n", "END:VTODO"});

TEST(TreeWriters, ExactTextOfEachWriter) {
    struct Case {
        const char* id;
        Writer writer;
        const char* version;
        const char* product;
        std::string expected;
    };
    // The writer's product line comes before the calendar's own lines and its version line after
    // them, so VERSION shows up twice. The to-do marked 2 separates the writers: Full and Plugin
    // write it, Selective does not. A null or empty version or product makes the selective writer
    // leave that line out.
    const Case cases[] = {
        {"full: everything, engine product", Writer::Full, "1.0", nullptr,
         Text(
             {"BEGIN:VCALENDAR", "PRODID:-//Corvanta Calendar", "VERSION:1.0\r\n", "VERSION:1.0"}) +
             kEventBlock + kHiddenBlock + kTodoBlock + Text({"END:VCALENDAR"})},
        {"selective: valid 1 only, caller's lines", Writer::Selective, "2.5", "ACME//Planner//EN",
         Text(
             {"BEGIN:VCALENDAR", "PRODID:-//ACME//Planner//EN", "VERSION:1.0\r\n", "VERSION:2.5"}) +
             kEventBlock + Text({"END:VCALENDAR"})},
        {"selective: no lines of its own", Writer::Selective, nullptr, nullptr,
         Text({"BEGIN:VCALENDAR", "VERSION:1.0\r\n"}) + kEventBlock + Text({"END:VCALENDAR"})},
        {"selective: empty texts count as absent", Writer::Selective, "", "",
         Text({"BEGIN:VCALENDAR", "VERSION:1.0\r\n"}) + kEventBlock + Text({"END:VCALENDAR"})},
        {"plug-in: any non-zero mark, VK&R", Writer::Plugin, "1.0", nullptr,
         Text({"BEGIN:VCALENDAR", "PRODID:-//VK&R", "VERSION:1.0\r\n", "VERSION:1.0"}) +
             kEventBlock + kTodoBlock + Text({"END:VCALENDAR"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case gets a new tree, so no writer can affect the input of the next.
        TreePtr tree = SmallTree();
        Sink sink;
        EXPECT_EQ(Write(c.writer, tree.get(), &sink, c.version, c.product), 0);
        EXPECT_EQ(sink.text, c.expected);
    }
}

TEST(TreeWriters, EveryCalendarInListOrder) {
    TreePtr tree = NewTree();
    // This calendar already has a product line. It is kept and follows the writer's own one, so
    // the first block holds two.
    VCalendarNode* first = AddCalendar(tree.get(), {"PRODID:-//A\r\n"});
    VCalendarNode* second = AddCalendar(tree.get(), {});
    AddTodo(first, 1, {"SUMMARY:one\r\n"});
    AddEvent(tree.get(), second, 1, {"SUMMARY:two\r\n"});
    Sink sink;
    ASSERT_EQ(vCal_ParseTreeToStreamPut(tree.get(), &sink, PutChar, "1.0", nullptr), 0);
    EXPECT_EQ(sink.text,
              Text({"BEGIN:VCALENDAR", "PRODID:-//Corvanta Calendar", "PRODID:-//A\r\n",
                    "VERSION:1.0", "BEGIN:VTODO", "SUMMARY:one\r\n", "END:VTODO", "END:VCALENDAR",
                    "BEGIN:VCALENDAR", "PRODID:-//Corvanta Calendar", "VERSION:1.0", "BEGIN:VEVENT",
                    "SUMMARY:two\r\n", "END:VEVENT", "END:VCALENDAR"}));
}

// A node without a line must add nothing at all, not even an empty line. The missing lines stand
// at the front and back of the calendar's list and at the front of the event's.
TEST(TreeWriters, NodeWithoutLineIsPassedOver) {
    TreePtr tree = NewTree();
    VCalendarNode* c = AddCalendar(tree.get(), {nullptr, "TZ:-05\r\n", nullptr});
    AddEvent(tree.get(), c, 1, {nullptr, "SUMMARY:x"});
    for (Writer w : {Writer::Full, Writer::Selective, Writer::Plugin}) {
        Sink sink;
        EXPECT_EQ(Write(w, tree.get(), &sink, "1.0", nullptr), 0);
        // "SUMMARY:x" is stored without a line end, so it gets just one CRLF and END:VEVENT
        // follows directly. The search starts at VERSION because the text before it differs
        // between the writers.
        EXPECT_NE(sink.text.find("VERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n"),
                  std::string::npos)
            << sink.text;
        EXPECT_NE(sink.text.find("TZ:-05\r\n\r\nVERSION"), std::string::npos);
    }
}

// The full writer tests tree, stream, put function, version and calendar in that order. Several
// cases leave later arguments wrong as well, so that the code returned shows which check came
// first.
TEST(TreeWriters, ArgumentChecksInOrderWriteNothing) {
    TreePtr tree = SmallTree();
    TreePtr empty = NewTree();
    TreePtr unmarked = NewTree();
    // The calendar holds an item, but its mark is 0, so the selective writer finds nothing to
    // write.
    AddEvent(unmarked.get(), AddCalendar(unmarked.get(), {}), 0, {"SUMMARY:x\r\n"});
    // Each limit is tested from both sides: a text of the maximum length is written, and one
    // character more is refused.
    const std::string longest(VCAL_WRITER_MAX_VERSION_TEXT, '9');
    const std::string tooLong(VCAL_WRITER_MAX_VERSION_TEXT + 1, '9');
    const std::string longestProduct(VCAL_WRITER_MAX_PRODUCT_TEXT, 'p');
    const std::string tooLongProduct(VCAL_WRITER_MAX_PRODUCT_TEXT + 1, 'p');
    // One sink serves all cases, so a single character written by any of them would show in its
    // call count.
    Sink sink;
    struct Case {
        const char* id;
        Writer writer;
        PTree* tree;
        void* stream;
        vCal_NextBytePutFunc put;
        const char* version;
        const char* product;
        int32_t code;
    };
    // In the selective writer a null version is allowed, so only an overlong text gives
    // VCAL_ERR_NULL_VERSION, which also stands for an overlong product. A tree without calendars
    // gives VCAL_ERR_NO_KEPT_CALENDAR there, where the other two return VCAL_ERR_NO_CALENDAR.
    const Case cases[] = {
        {"null tree first", Writer::Full, nullptr, nullptr, nullptr, nullptr, nullptr,
         VCAL_ERR_NULL_TREE},
        {"null stream before putfunc", Writer::Full, tree.get(), nullptr, nullptr, nullptr, nullptr,
         VCAL_ERR_NULL_STREAM},
        {"null putfunc before version", Writer::Full, tree.get(), &sink, nullptr, nullptr, nullptr,
         VCAL_ERR_NULL_PUTFUNC},
        {"null version", Writer::Full, tree.get(), &sink, PutChar, nullptr, nullptr,
         VCAL_ERR_NULL_VERSION},
        {"empty version", Writer::Full, tree.get(), &sink, PutChar, "", nullptr,
         VCAL_ERR_NULL_VERSION},
        {"version too long", Writer::Full, tree.get(), &sink, PutChar, tooLong.c_str(), nullptr,
         VCAL_ERR_NULL_VERSION},
        {"version before calendar", Writer::Full, empty.get(), &sink, PutChar, "", nullptr,
         VCAL_ERR_NULL_VERSION},
        {"no calendar", Writer::Full, empty.get(), &sink, PutChar, "1.0", nullptr,
         VCAL_ERR_NO_CALENDAR},
        {"sel: null tree", Writer::Selective, nullptr, nullptr, nullptr, nullptr, nullptr,
         VCAL_ERR_NULL_TREE},
        {"sel: null stream", Writer::Selective, tree.get(), nullptr, PutChar, nullptr, nullptr,
         VCAL_ERR_NULL_STREAM},
        {"sel: null putfunc", Writer::Selective, tree.get(), &sink, nullptr, nullptr, nullptr,
         VCAL_ERR_NULL_PUTFUNC},
        {"sel: version too long", Writer::Selective, tree.get(), &sink, PutChar, tooLong.c_str(),
         nullptr, VCAL_ERR_NULL_VERSION},
        {"sel: product too long", Writer::Selective, tree.get(), &sink, PutChar, nullptr,
         tooLongProduct.c_str(), VCAL_ERR_NULL_VERSION},
        {"sel: nothing marked", Writer::Selective, unmarked.get(), &sink, PutChar, "1.0", "P",
         VCAL_ERR_NO_KEPT_CALENDAR},
        {"sel: no calendar is nothing marked", Writer::Selective, empty.get(), &sink, PutChar,
         "1.0", "P", VCAL_ERR_NO_KEPT_CALENDAR},
        {"plug-in: null tree", Writer::Plugin, nullptr, &sink, PutChar, "1.0", nullptr,
         VCAL_ERR_NULL_TREE},
        {"plug-in: null stream", Writer::Plugin, tree.get(), nullptr, PutChar, "1.0", nullptr,
         VCAL_ERR_NULL_STREAM},
        {"plug-in: null putfunc", Writer::Plugin, tree.get(), &sink, nullptr, "1.0", nullptr,
         VCAL_ERR_NULL_PUTFUNC},
        {"plug-in: empty version", Writer::Plugin, tree.get(), &sink, PutChar, "", nullptr,
         VCAL_ERR_NULL_VERSION},
        {"plug-in: no calendar", Writer::Plugin, empty.get(), &sink, PutChar, "1.0", nullptr,
         VCAL_ERR_NO_CALENDAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t rc = -1;
        // Calls the writers directly, because Write always passes PutChar and these cases need a
        // null put function.
        switch (c.writer) {
        case Writer::Full:
            rc = vCal_ParseTreeToStreamPut(c.tree, c.stream, c.put, c.version, nullptr);
            break;
        case Writer::Selective:
            rc =
                vCal_ParseTreeToStreamPutEx(c.tree, c.stream, c.put, c.version, c.product, nullptr);
            break;
        case Writer::Plugin:
            rc = VCal_ParseTreeToStreamPut(c.tree, c.stream, c.put, c.version);
            break;
        }
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(sink.calls, 0u);
    }

    // The longest texts that fit are written whole.
    Sink full;
    ASSERT_EQ(vCal_ParseTreeToStreamPutEx(tree.get(), &full, PutChar, longest.c_str(),
                                          longestProduct.c_str(), nullptr),
              0);
    // The line ends on both sides of the searched text make a shortened or extended version fail.
    EXPECT_NE(full.text.find("\r\nVERSION:" + longest + "\r\n"), std::string::npos);
    EXPECT_NE(full.text.find("\r\nPRODID:-//" + longestProduct + "\r\n"), std::string::npos);
}

TEST(TreeWriters, SinkFailureStopsAndKeepsWhatWasPushed) {
    Sink reference;
    {
        TreePtr tree = SmallTree();
        ASSERT_EQ(vCal_ParseTreeToStreamPut(tree.get(), &reference, PutChar, "1.0", nullptr), 0);
    }
    // The refusal points are taken from the full writer's text. Position 20 lies in the product
    // line because "BEGIN:VCALENDAR" and its CRLF fill positions 0 to 16.
    const std::string& all = reference.text;
    // Refusal points: the first character, inside a product line, on the CR
    // ending a stored line, on the empty line after it, the very last LF.
    const size_t points[] = {0, 20, all.find("Lunch\r\n") + 5, all.find("Lunch\r\n") + 7,
                             all.size() - 1};
    for (Writer w : {Writer::Full, Writer::Selective, Writer::Plugin}) {
        for (size_t at : points) {
            SCOPED_TRACE(testing::Message() << "writer " << static_cast<int>(w) << " at " << at);
            TreePtr tree = SmallTree();
            // Each writer's own unhindered output is the reference, since the same position falls
            // on different text in each.
            Sink expectedSink;
            ASSERT_EQ(Write(w, tree.get(), &expectedSink, "1.0", "Corvanta Calendar"), 0);
            // The selective and plug-in texts are shorter than the full one, so a late point may
            // lie beyond their end, where no refusal would happen.
            if (at >= expectedSink.text.size()) continue;
            Sink sink;
            sink.refuseAt = at;
            sink.code = 77;
            EXPECT_EQ(Write(w, tree.get(), &sink, "1.0", "Corvanta Calendar"), 77);
            // What was pushed before the refusal stays in the sink; the writers do not take it
            // back.
            EXPECT_EQ(sink.text, expectedSink.text.substr(0, at));
            // Each accepted character is one call and the refused one is the last, so a refusal at
            // 20 means 21 calls.
            EXPECT_EQ(sink.calls, at + 1) << "the writer went on after the refusal";
        }
    }
}

// The progress function gets no user pointer, so the recorder finds its target here. It must be
// set before each write that records, to a vector that outlives the call.
std::vector<std::vector<uint32_t>>* gProgress;

int32_t RecordProgress(int32_t task, int32_t steps, int32_t step, uint32_t value) {
    gProgress->push_back({static_cast<uint32_t>(task), static_cast<uint32_t>(steps),
                          static_cast<uint32_t>(step), value});
    // A non-zero return must not stop a writer; the tests below expect a full run with result 0.
    return 1;  // ignored by the writers
}

TEST(TreeWriters, ProgressRisesFromSeventyPerWrittenEntity) {
    struct Case {
        const char* id;
        int events;
        int todos;
        Writer writer;
        std::vector<uint32_t> values;
    };
    // The values fit 70 plus 30 shared out over the kept events, rounded down and held at 98. Four
    // events give 70, 77.5, 85 and 92.5, hence 70, 77, 85, 92. With one event the second step
    // would reach 100, so it shows 98, and zero events are scaled like one.
    const Case cases[] = {
        {"four events", 4, 0, Writer::Full, {70, 77, 85, 92}},
        {"to-dos step too and stop at 98", 1, 3, Writer::Full, {70, 98, 98, 98}},
        {"no events: scaled as one", 0, 2, Writer::Selective, {70, 98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TreePtr tree = NewTree();
        VCalendarNode* cal = AddCalendar(tree.get(), {});
        for (int i = 0; i < c.events; ++i) AddEvent(tree.get(), cal, 1, {"SUMMARY:e\r\n"});
        for (int i = 0; i < c.todos; ++i) AddTodo(cal, 1, {"SUMMARY:t\r\n"});
        // Taken before writing, so that a writer adjusting the count for its scaling would be
        // noticed.
        const uint16_t kept = tree->keptEventCount;
        std::vector<std::vector<uint32_t>> calls;
        gProgress = &calls;
        Sink sink;
        ASSERT_EQ(Write(c.writer, tree.get(), &sink, "1.0", nullptr, RecordProgress), 0);
        std::vector<uint32_t> values;
        // The first three arguments are the same in every call; only the value changes.
        for (const auto& call : calls) {
            EXPECT_EQ(call[0], 0u);
            EXPECT_EQ(call[1], 3u);
            EXPECT_EQ(call[2], 4u);
            values.push_back(call[3]);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(tree->keptEventCount, kept) << "writing must not change the tree";
    }

    // Only written entities report.
    TreePtr tree = SmallTree();
    std::vector<std::vector<uint32_t>> calls;
    gProgress = &calls;
    Sink sink;
    ASSERT_EQ(
        vCal_ParseTreeToStreamPutEx(tree.get(), &sink, PutChar, nullptr, nullptr, RecordProgress),
        0);
    // Of the three items only the event marked 1 is written by the selective writer, so there is
    // one report.
    EXPECT_EQ(calls.size(), 1u);
}

// The line end is added without looking at the text, so a stored line that has its own CRLF ends
// up with two. An empty text still gives a line end, while a null text writes nothing and returns
// an error.
TEST(PutALine, TextThenLineEndAlways) {
    struct Case {
        const char* id;
        const char* text;
        int32_t code;
        const char* out;
    };
    const Case cases[] = {
        {"literal", "BEGIN:VEVENT", 0, "BEGIN:VEVENT\r\n"},
        {"stored line gets an empty line", "SUMMARY:x\r\n", 0, "SUMMARY:x\r\n\r\n"},
        {"empty", "", 0, "\r\n"},
        {"null text", nullptr, VCAL_ERR_NULL_TEXT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Sink sink;
        EXPECT_EQ(vCal_PutALineToStream(&sink, PutChar, c.text), c.code);
        EXPECT_EQ(sink.text, c.out);
    }
    // The stream is null as well, yet the put function's code is returned.
    EXPECT_EQ(vCal_PutALineToStream(nullptr, nullptr, "x"), VCAL_ERR_NULL_PUTFUNC);

    Sink refusing;
    // The three letters are accepted and the CR is refused, which makes four calls. The LF is not
    // tried.
    refusing.refuseAt = 3;
    EXPECT_EQ(vCal_PutALineToStream(&refusing, PutChar, "abc"), 4242);
    EXPECT_EQ(refusing.text, "abc");
    EXPECT_EQ(refusing.calls, 4u);
}

TEST(TreeWriters, ReportsNameTheFailedStep) {
    Sink reference;
    {
        TreePtr tree = SmallTree();
        ASSERT_EQ(vCal_ParseTreeToStreamPut(tree.get(), &reference, PutChar, "1.0", nullptr), 0);
    }
    // The undisturbed text serves to find the position of each step, so the cases need no
    // hand-counted offsets from the start.
    const std::string& all = reference.text;
    struct Case {
        const char* id;
        size_t at;
        const char* step;
    };
    // The step number tells which kind of line failed. The product and version lines share 1.1,
    // and a stored line and the empty line behind it share 2, because one call writes both. In
    // "VERSION:1.0" plus two CRLFs, offset 13 is the CR of the empty line. The version line is
    // found by the BEGIN behind it, which the stored VERSION line lacks.
    const Case cases[] = {
        {"BEGIN:VCALENDAR", 0, "1"},
        {"product line", all.find("PRODID"), "1.1"},
        {"calendar line", all.find("VERSION:1.0\r\n\r\n") + 3, "2"},
        {"empty line after it", all.find("VERSION:1.0\r\n\r\n") + 13, "2"},
        {"version line", all.find("\r\nVERSION:1.0\r\nBEGIN") + 2, "1.1"},
        {"BEGIN:VEVENT", all.find("BEGIN:VEVENT"), "3"},
        {"event line", all.find("DTEND"), "4"},
        {"END:VEVENT", all.find("END:VEVENT") + 9, "5"},
        {"BEGIN:VTODO", all.find("BEGIN:VTODO"), "6"},
        {"to-do line", all.find("SUMMARY:Call"), "7"},
        {"END:VTODO", all.find("END:VTODO"), "8"},
        {"END:VCALENDAR", all.find("END:VCALENDAR") + 14, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.at, std::string::npos);
        TreePtr tree = SmallTree();
        Sink sink;
        sink.refuseAt = c.at;
        // Cleared for each case, so the comparison sees the reports of this one write only.
        ClearLog();
        EXPECT_EQ(vCal_ParseTreeToStreamPut(tree.get(), &sink, PutChar, "1.0", nullptr), 4242);
        // A refusal is reported twice, innermost first: the line writer names the put call, then
        // the tree writer adds its own name and the step. Both carry the sink's code.
        EXPECT_EQ(LoggedReports(),
                  (std::vector<Report>{
                      {4242, "vCal_PutALineToStream (vCalStreamNextBytePut)"},
                      {4242, std::string("vCal_ParseTreeToStreamPut: (vCal_PutALineToStream) ") +
                                 c.step}}));
    }

    TreePtr tree = SmallTree();
    Sink sink;
    sink.refuseAt = 0;
    ClearLog();
    EXPECT_EQ(vCal_ParseTreeToStreamPutEx(tree.get(), &sink, PutChar, nullptr, nullptr, nullptr),
              4242);
    // Must hold before the second report is read by index.
    ASSERT_EQ(LoggedReports().size(), 2u);
    EXPECT_EQ(LoggedReports()[1].text, "vCal_ParseTreeToStreamPutEx: (vCal_PutALineToStream) 1");

    ClearLog();
    // The same sink still refuses: its text is empty, so it is still at position 0.
    EXPECT_EQ(VCal_ParseTreeToStreamPut(tree.get(), &sink, PutChar, "1.0"), 4242);
    EXPECT_EQ(VCal_ParseTreeToStreamPut(nullptr, &sink, PutChar, "1.0"), VCAL_ERR_NULL_TREE);
    EXPECT_EQ(VCal_ParseTreeToStreamPut(tree.get(), &sink, PutChar, ""), VCAL_ERR_NULL_VERSION);
    EXPECT_TRUE(LoggedReports().empty()) << "the plug-in's writer reports nothing";
}

TEST(TreeWriters, ArgumentReports) {
    TreePtr tree = SmallTree();
    TreePtr empty = NewTree();
    TreePtr unmarked = NewTree();
    AddEvent(unmarked.get(), AddCalendar(unmarked.get(), {}), 0, {"SUMMARY:x\r\n"});
    const std::string tooLong(VCAL_WRITER_MAX_PRODUCT_TEXT + 1, 'p');
    Sink sink;
    // Cleared after the trees are built, so that only the calls below can add reports.
    ClearLog();
    vCal_ParseTreeToStreamPut(nullptr, &sink, PutChar, "1.0", nullptr);
    vCal_ParseTreeToStreamPut(tree.get(), nullptr, PutChar, "1.0", nullptr);
    vCal_ParseTreeToStreamPut(tree.get(), &sink, nullptr, "1.0", nullptr);
    vCal_ParseTreeToStreamPut(tree.get(), &sink, PutChar, "", nullptr);
    vCal_ParseTreeToStreamPut(empty.get(), &sink, PutChar, "1.0", nullptr);
    vCal_ParseTreeToStreamPutEx(nullptr, &sink, PutChar, nullptr, nullptr, nullptr);
    vCal_ParseTreeToStreamPutEx(tree.get(), nullptr, PutChar, nullptr, nullptr, nullptr);
    vCal_ParseTreeToStreamPutEx(tree.get(), &sink, nullptr, nullptr, nullptr, nullptr);
    // The version is null, which this writer accepts, so the product is the argument at fault.
    vCal_ParseTreeToStreamPutEx(tree.get(), &sink, PutChar, nullptr, tooLong.c_str(), nullptr);
    // No argument is wrong here; the tree just has no item marked 1. The report's text is then
    // "(null)" instead of a function name.
    vCal_ParseTreeToStreamPutEx(unmarked.get(), &sink, PutChar, nullptr, nullptr, nullptr);
    vCal_PutALineToStream(&sink, PutChar, nullptr);
    // The whole log is compared at once, so the list must follow the order of the calls above,
    // with exactly one report for each.
    EXPECT_EQ(LoggedReports(), (std::vector<Report>{
                                   {VCAL_ERR_NULL_TREE, "vCal_ParseTreeToStreamPut(pHandle)"},
                                   {VCAL_ERR_NULL_STREAM, "vCal_ParseTreeToStreamPut(streamptr)"},
                                   {VCAL_ERR_NULL_PUTFUNC, "vCal_ParseTreeToStreamPut(putfunc)"},
                                   {VCAL_ERR_NULL_VERSION, "vCal_ParseTreeToStreamPut (version)"},
                                   {VCAL_ERR_NO_CALENDAR, "vCal_ParseTreeToStreamPut(vcalendar)"},
                                   {VCAL_ERR_NULL_TREE, "vCal_ParseTreeToStreamPutEx(pHandle)"},
                                   {VCAL_ERR_NULL_STREAM, "vCal_ParseTreeToStreamPutEx(streamptr)"},
                                   {VCAL_ERR_NULL_PUTFUNC, "vCal_ParseTreeToStreamPutEx(putfunc)"},
                                   {VCAL_ERR_NULL_VERSION, "vCal_ParseTreeToStreamPutEx (product)"},
                                   {VCAL_ERR_NO_KEPT_CALENDAR, "(null)"},
                                   {VCAL_ERR_NULL_TEXT, "vCal_PutALineToStream (nullstr)"},
                               }));
    EXPECT_EQ(sink.calls, 0u);
}

}  // namespace
