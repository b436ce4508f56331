// The query walks: calendars, the version text, events and to-dos with the
// calendar's TZ offset and the plausibility pass, and record lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "vcal/vcal_parser.h"
#include "support/parse_text.h"
#include "vcal/vcal_query.h"
#include "support/calendar_text.h"
#include "support/records.h"

namespace {

using vcal_test::TreePtr;

// Any tree the parser delivers, whatever its code.
TreePtr ParseAny(const std::string& text) { return std::move(vcal_test::ParseText(text).tree); }

// For texts the test expects to be usable: an unexpected code is reported together with the
// parser's messages. ParseAny passes no judgement, which suits files whose quality is unknown.
TreePtr Parse(const std::string& text) {
    vcal_test::Parsed parsed = vcal_test::ParseText(text);
    EXPECT_TRUE(parsed.code == 0 || parsed.code == VCAL_ERR_PARSE_ERRORS)
        << parsed.code << parsed.errors;
    return std::move(parsed.tree);
}

// Builds one event as text. A null start or end leaves that line out altogether instead of writing
// an empty one.
std::string Event(const char* summary, const char* start, const char* end) {
    std::string text = "BEGIN:VEVENT\r\nSUMMARY:" + std::string(summary) + "\r\n";
    if (start != nullptr) text += "DTSTART:" + std::string(start) + "\r\n";
    if (end != nullptr) text += "DTEND:" + std::string(end) + "\r\n";
    return text + "END:VEVENT\r\n";
}

// The TZ line goes into the header behind the version line, so it becomes a property of the
// calendar and not of an event.
std::string Calendar(const std::string& body, const char* tz = nullptr) {
    std::string header = vcal_test::kVersionLine;
    if (tz != nullptr) header += "TZ:" + std::string(tz) + "\r\n";
    return vcal_test::Calendar(body, header);
}

// A record that releases what the walk gave it.
using vcal_test::Record;

// Summaries of every event the walk hands out, in order.
std::vector<std::string> WalkEvents(VCalendarNode* calendar, const int16_t* defaultOffset) {
    std::vector<std::string> seen;
    Record record;
    // The node output is compared with the calendar's own cursor, currentEvent, to show that both
    // name the event just handed out.
    VEventNode* node = nullptr;
    for (int32_t rc = vCal_GetFirstEvent(calendar, &record.r, defaultOffset, nullptr, &node);
         rc != VCAL_END_OF_WALK;
         rc = vCal_GetNextEvent(calendar, &record.r, defaultOffset, nullptr, &node)) {
        EXPECT_EQ(0, rc);
        // The walk could go on after a failed event, but the callers expect none, so the first
        // failure ends the list.
        if (rc != 0) break;
        EXPECT_EQ(calendar->currentEvent, node);
        // The text is copied into a string before Release, so it outlives the record. An event
        // without a summary is listed as an empty string.
        seen.push_back(record.r.Summary != nullptr ? record.r.Summary : "");
        record.Release();
    }
    return seen;
}

// Returns the first node with the id, or null when the chain ends without one. Tests that rely on
// the result assert on it before changing the node.
PropertyNode* FindProperty(PropertyNode* node, uint16_t id) {
    while (node != nullptr && node->id != id) node = node->next;
    return node;
}

// Unlinks and frees the event's first property id (the parser refuses
// events without DTEND, the walk must cope with them all the same).
void RemoveProperty(VEventNode* event, uint16_t id) {
    // link points at the pointer leading to the current node, so removing the first property needs
    // no special case.
    for (PropertyNode** link = &event->properties; *link != nullptr; link = &(*link)->next) {
        if ((*link)->id != id) continue;
        PropertyNode* gone = *link;
        *link = gone->next;
        // The destroy function frees a whole chain, so the node is cut off first; otherwise the
        // properties behind it, which are still linked into the event, would be freed too. The
        // property's flag is then cleared to match the chain.
        gone->next = nullptr;
        vCal_DestroyPropertyList(&gone);
        *vCal_PropertyFlagOf(&event->propertyFlags, id) = 0;
        return;
    }
}

// Compares the complete raw line with its line end, so "one" does not match a longer summary that
// starts the same way. Returns null when no event fits.
VEventNode* EventWithSummary(VCalendarNode* calendar, const char* summary) {
    const std::string line = "SUMMARY:" + std::string(summary) + "\r\n";
    for (VEventNode* e = calendar->events; e != nullptr; e = e->next) {
        for (PropertyNode* p = e->properties; p != nullptr; p = p->next) {
            if (p->line != nullptr && line == p->line) return e;
        }
    }
    return nullptr;
}

// Swaps a property's text after parsing, so a test can give the walk a line without the parser
// judging it. Flags and other fields stay as they were.
void ReplaceLine(PropertyNode* node, const char* line) {
    // The node owns its line and the line is released with free, so the new one must come from
    // malloc. A null line, as a new node may have, is harmless to free.
    std::free(node->line);
    node->line = static_cast<char*>(std::malloc(std::strlen(line) + 1));
    std::strcpy(node->line, line);
}

TEST(QueryCalendarWalk, VisitsEveryCalendarOnce) {
    TreePtr tree = Parse(Calendar(Event("a", "19960401T120000Z", "19960401T130000Z")) +
                         Calendar(Event("b", "19960402T120000Z", "19960402T130000Z")));
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = nullptr;
    ASSERT_EQ(0, vCal_GetFirstCalendar(tree.get(), &calendar));
    EXPECT_EQ(tree->firstCalendar, calendar);
    // The position of the calendar walk is kept in the tree itself, so two walks over one tree
    // would disturb each other.
    EXPECT_EQ(calendar, tree->currentCalendar);
    ASSERT_EQ(0, vCal_GetNextCalendar(tree.get(), &calendar));
    EXPECT_EQ(tree->firstCalendar->next, calendar);
    EXPECT_EQ(VCAL_END_OF_WALK, vCal_GetNextCalendar(tree.get(), &calendar));
    ASSERT_EQ(0, vCal_GetFirstCalendar(tree.get(), &calendar));  // restarts
    EXPECT_EQ(tree->firstCalendar, calendar);

    EXPECT_EQ(VCAL_ERR_NULL_TREE, vCal_GetFirstCalendar(nullptr, &calendar));
    EXPECT_EQ(VCAL_ERR_NULL_CALENDAR, vCal_GetFirstCalendar(tree.get(), nullptr));
    EXPECT_EQ(VCAL_ERR_NULL_TREE, vCal_GetNextCalendar(nullptr, &calendar));
    EXPECT_EQ(VCAL_ERR_NULL_CALENDAR, vCal_GetNextCalendar(tree.get(), nullptr));
    PTree empty = {};
    // Some non-null address serves as a marker; it is compared but not followed. It shows that an
    // empty tree leaves the output as it was.
    calendar = reinterpret_cast<VCalendarNode*>(&empty);
    EXPECT_EQ(VCAL_END_OF_WALK, vCal_GetFirstCalendar(&empty, &calendar));
    EXPECT_EQ(reinterpret_cast<VCalendarNode*>(&empty), calendar);  // not written
}

TEST(QueryCalendarVersion, ReadsTheFirstVersionLine) {
    TreePtr tree = Parse(Calendar(Event("a", "19960401T120000Z", "19960401T130000Z")));
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = tree->firstCalendar;
    PropertyNode* version = FindProperty(calendar->properties, VCAL_PROP_VERSION);
    ASSERT_NE(nullptr, version);
    struct Case {
        const char* id;
        const char* line;
        const char* text;
        int32_t found;
    };
    const Case cases[] = {
        {"plain", "VERSION:1.0\r\n", "1.0", 1},
        {"blanks-then-cut", "VERSION: \t2.1.0.5.6.7\r\n", "2.1.0.5", 1},
        {"stops-at-other", "VERSION:1.0;x\r\n", "1.0", 1},
        {"no-colon", "VERSION\r\n", "", 0},
        {"colon-after-line-end", "VERSION\r\n:1.0", "", 0},
        {"no-value", "VERSION:;1.0\r\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ReplaceLine(version, c.line);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        int32_t found = -1;
        EXPECT_EQ(0, vCal_GetThisCalendarVersion(calendar, buffer, sizeof buffer, &found));
        EXPECT_STREQ(c.text, buffer);
        EXPECT_EQ(c.found, found);
    }
    // Seven characters and the terminator make 8 the smallest size accepted. A size of 7 is
    // refused with the same code as a null buffer, and found is not written.
    char small[8];
    int32_t found = -1;
    EXPECT_EQ(VCAL_ERR_NULL_VERSION, vCal_GetThisCalendarVersion(calendar, small, 7, &found));
    EXPECT_EQ(-1, found);
    EXPECT_EQ(VCAL_ERR_NULL_VERSION, vCal_GetThisCalendarVersion(calendar, nullptr, 8, &found));
    EXPECT_EQ(VCAL_ERR_NULL_CALENDAR, vCal_GetThisCalendarVersion(nullptr, small, 8, &found));
    // The found output is optional. The node still holds the last case, which has no value, and
    // that is not an error.
    EXPECT_EQ(0, vCal_GetThisCalendarVersion(calendar, small, 8, nullptr));
}

// The calendar's TZ, when usable, beats the caller's default offset.
TEST(QueryItemWalk, OffsetComesFromTheCalendarOrTheDefault) {
    // The times carry no Z, so they are local and the offset has to be applied to them.
    const std::string events = Event("noon", "19960401T120000", "19960401T130000");
    struct Case {
        const char* id;
        const char* tzLine;  // replaces the calendar's TZ line; null keeps -05:00
        bool withDefault;
        int16_t defaultOffset;
        uint32_t start;
    };
    // The start is noon, 2761200, minus the offset in minutes: -05:00 gives 2761200 + 300 =
    // 2761500. Offsets reach 12 hours either way, so -12:00 still counts (2761920), while +13:00
    // and a default of 721 are ignored. A TZ of zero also gives way to the default, here 60
    // minutes. With nothing usable the time is taken as universal.
    const Case cases[] = {
        {"tz-minus-five", nullptr, true, 120, 2761500},
        {"tz-beyond-range", "TZ:+13:00\r\n", true, -300, 2761500},
        {"tz-beyond-no-default", "TZ:+13:00\r\n", false, 0, 2761200},
        {"tz-zero-uses-default", "TZ:+00:00\r\n", true, 60, 2761140},
        {"default-beyond-range", "TZ:+13:00\r\n", true, 721, 2761200},
        {"tz-at-limit", "TZ:-12:00\r\n", true, 60, 2761920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case parses a good zone and then replaces its line, so the outcome depends on the
        // walk and not on how the parser treats an odd TZ.
        TreePtr tree = Parse(Calendar(events, "-05:00"));
        ASSERT_NE(nullptr, tree);
        VCalendarNode* calendar = tree->firstCalendar;
        if (c.tzLine != nullptr) {
            PropertyNode* tz = FindProperty(calendar->properties, VCAL_PROP_TZ);
            ASSERT_NE(nullptr, tz);
            ReplaceLine(tz, c.tzLine);
        }
        Record record;
        ASSERT_EQ(0,
                  vCal_GetFirstEvent(calendar, &record.r,
                                     c.withDefault ? &c.defaultOffset : nullptr, nullptr, nullptr));
        EXPECT_EQ(c.start, record.r.DTStart);
        // The end has to move by the same offset, which keeps the event one hour long.
        EXPECT_EQ(c.start + 60, record.r.DTEnd);
    }
}

// Later steps of a walk need not read the calendar's zone again, but they
// must see it changed: a TZ line added at the end, the property list
// released and replaced, another calendar walked in between.
TEST(QueryItemWalk, LaterStepsSeeTheCalendarsZoneChange) {
    const std::string noon = Event("noon", "19960401T120000", "19960401T130000");
    TreePtr tree = Parse(Calendar(noon + noon + noon + noon, "-05:00"));
    TreePtr other = Parse(Calendar(noon, "+03:00"));
    ASSERT_NE(nullptr, tree);
    ASSERT_NE(nullptr, other);
    VCalendarNode* calendar = tree->firstCalendar;
    // Makes a loose property node; whoever links it into a chain hands it over with that chain.
    // strdup allocates with malloc, which matches how lines are freed.
    auto line = [](uint16_t id, const char* text) {
        PropertyNode* node = nullptr;
        EXPECT_EQ(vCal_CreatePropertyNode(&node), 0);
        node->id = id;
        node->line = strdup(text);
        return node;
    };
    Record record;
    ASSERT_EQ(0, vCal_GetFirstEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(2761500u, record.r.DTStart);
    record.Release();

    PropertyNode* last = calendar->properties;
    while (last->next != nullptr) last = last->next;
    // The calendar now has two TZ lines, and the later one counts: +01:00 gives 2761200 - 60 =
    // 2761140.
    last->next = line(VCAL_PROP_TZ, "TZ:+01:00\r\n");
    ASSERT_EQ(0, vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(2761140u, record.r.DTStart) << "the TZ added at the end wins";
    record.Release();

    ASSERT_EQ(0, vCal_DestroyPropertyList(&calendar->properties));
    // The new node may be placed at an address that was just freed, so the list pointer alone
    // cannot prove that nothing changed. With +02:00 the start is 2761200 - 120 = 2761080.
    calendar->properties = line(VCAL_PROP_TZ, "TZ:+02:00\r\n");
    ASSERT_EQ(0, vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(2761080u, record.r.DTStart) << "a new property list";
    record.Release();

    // A walk over a second calendar starts in the middle of the first. Its +03:00 gives 2761020
    // and must not carry over into the step that follows.
    ASSERT_EQ(0, vCal_GetFirstEvent(other->firstCalendar, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(2761020u, record.r.DTStart);
    record.Release();
    ASSERT_EQ(0, vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(2761080u, record.r.DTStart) << "its own zone after another calendar's";
}

// Three ways to be passed over without an error code: a missing DTEND, a cleared valid mark, and
// an end before the start. The walk goes straight on to the next acceptable event.
TEST(QueryItemWalk, SkipsRefusedAndUnmarkedEvents) {
    TreePtr tree = Parse(Calendar(Event("one", "19960401T120000Z", "19960401T130000Z") +
                                  Event("no-end", "19960401T120000Z", "19960401T130000Z") +
                                  Event("two", "19960402T120000Z", "19960402T130000Z") +
                                  Event("unmarked", "19960403T120000Z", "19960403T130000Z") +
                                  Event("backwards", "19960404T120000Z", "19960404T110000Z") +
                                  Event("three", "19960405T120000Z", "19960405T130000Z")));
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = tree->firstCalendar;
    // Makes sure the parser kept the backwards event, so that its absence from the result is the
    // work of the walk.
    ASSERT_NE(nullptr, EventWithSummary(calendar, "backwards"));
    // The tree is changed after parsing, as the text itself has to contain a DTEND to get this
    // far.
    RemoveProperty(EventWithSummary(calendar, "no-end"), VCAL_PROP_DTEND);
    EventWithSummary(calendar, "unmarked")->valid = 0;
    const std::vector<std::string> expected = {"one", "two", "three"};
    EXPECT_EQ(expected, WalkEvents(calendar, nullptr));
    EXPECT_EQ(nullptr, calendar->nextEvent);
    Record record;
    // Asking again after the end gives the end again and does not start over.
    EXPECT_EQ(VCAL_END_OF_WALK, vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(expected, WalkEvents(calendar, nullptr));  // First restarts

    // Both events are refused here, so First has to search the whole chain and then report the
    // end, not an error.
    TreePtr refused = Parse(Calendar(Event("no-end", "19960401T120000Z", "19960401T130000Z") +
                                     Event("backwards", "19960402T120000Z", "19960402T110000Z")));
    ASSERT_NE(nullptr, refused);
    RemoveProperty(EventWithSummary(refused->firstCalendar, "no-end"), VCAL_PROP_DTEND);
    // A non-null marker that is not followed. Unlike the calendar walk, which leaves its output
    // alone at the end, the item walk must write null.
    VEventNode* node = reinterpret_cast<VEventNode*>(&record);
    EXPECT_EQ(VCAL_END_OF_WALK,
              vCal_GetFirstEvent(refused->firstCalendar, &record.r, nullptr, nullptr, &node));
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(nullptr, record.r.Summary);  // the refused records were released
}

TEST(QueryItemWalk, TodosWalkTheirOwnChain) {
    // The second to-do has no DTSTART and must still be handed out.
    const std::string todos = "BEGIN:VTODO\r\nSUMMARY:t1\r\nDTSTART:19960401T120000Z\r\nDUE:"
                              "19960402T120000Z\r\nEND:VTODO\r\n"
                              "BEGIN:VTODO\r\nSUMMARY:t2\r\nDUE:19960403T120000Z\r\nEND:VTODO\r\n";
    TreePtr tree =
        Parse(Calendar(Event("e", "19960401T120000Z", "19960401T130000Z") + todos, "-05:00"));
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = tree->firstCalendar;
    Record record;
    VTodoNode* node = nullptr;
    ASSERT_EQ(0, vCal_GetFirstTodo(calendar, &record.r, nullptr, nullptr, &node));
    EXPECT_EQ(calendar->todos, node);
    EXPECT_EQ(VCAL_ITEM_TODO, record.r.ItemType);
    EXPECT_STREQ("t1", record.r.Summary);
    EXPECT_EQ(2761200u, record.r.DTStart);  // a time in universal time: the TZ does not apply
    record.Release();
    ASSERT_EQ(0, vCal_GetNextTodo(calendar, &record.r, nullptr, nullptr, &node));
    EXPECT_STREQ("t2", record.r.Summary);
    EXPECT_EQ(calendar->currentTodo, node);
    record.Release();
    EXPECT_EQ(VCAL_END_OF_WALK, vCal_GetNextTodo(calendar, &record.r, nullptr, nullptr, &node));
    // Events and to-dos have separate cursors in the calendar, so a walk over one kind can run
    // beside a walk over the other.
    EXPECT_EQ(nullptr, calendar->currentEvent);  // the event walk was not touched
}

// The calendar and the record are required in all four walk functions; the default offset and the
// outputs behind it may be null.
TEST(QueryItemWalk, ArgumentAndCalendarFailures) {
    TreePtr tree = Parse(Calendar(Event("a", "19960401T120000Z", "19960401T130000Z")));
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = tree->firstCalendar;
    Record record;
    EXPECT_EQ(VCAL_ERR_NULL_CALENDAR,
              vCal_GetFirstEvent(nullptr, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(VCAL_ERR_NULL_RECORD,
              vCal_GetNextEvent(calendar, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(VCAL_ERR_NULL_CALENDAR,
              vCal_GetFirstTodo(nullptr, &record.r, nullptr, nullptr, nullptr));
    EXPECT_EQ(VCAL_ERR_NULL_RECORD, vCal_GetNextTodo(calendar, nullptr, nullptr, nullptr, nullptr));

    // An unusable TZ line of the calendar ends the walk with its code, but
    // a calendar without items of that kind just has nothing to give.
    PropertyNode* version = FindProperty(calendar->properties, VCAL_PROP_VERSION);
    ASSERT_NE(nullptr, version);
    PropertyNode* tz = nullptr;
    ASSERT_EQ(0, vCal_CreatePropertyNode(&tz));
    tz->id = VCAL_PROP_TZ;
    ReplaceLine(tz, "TZ:\r\n");
    // The new node takes over the rest of the chain before version points to it; in the other
    // order the remaining properties would be lost.
    tz->next = version->next;
    version->next = tz;
    EXPECT_EQ(VCAL_ERR_BAD_PROPERTY_STR,
              vCal_GetFirstEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    // The same broken TZ line does no harm here: with no to-dos to convert, the end of the walk is
    // reported instead.
    EXPECT_EQ(VCAL_END_OF_WALK, vCal_GetFirstTodo(calendar, &record.r, nullptr, nullptr, nullptr));
}

// A conversion failure is returned, the record is left empty and the walk
// goes on after the failed event.
TEST(QueryItemWalk, ConversionFailureMovesPastTheEvent) {
    TreePtr tree = Parse(Calendar(Event("one", "19960401T120000Z", "19960401T130000Z") +
                                  Event("broken", "19960402T120000Z", "19960402T130000Z") +
                                  Event("three", "19960403T120000Z", "19960403T130000Z")));
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = tree->firstCalendar;
    VEventNode* broken = calendar->events->next;
    // 30 February is written in after parsing, so the event is still marked as good and the error
    // first appears when the walk converts it.
    ReplaceLine(FindProperty(broken->properties, VCAL_PROP_DTSTART),
                "DTSTART:19960230T120000Z\r\n");
    Record record;
    ASSERT_EQ(0, vCal_GetFirstEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    record.Release();
    EXPECT_NE(0, vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    // Nothing was left in the record, so it can be used for the next step without a Release.
    EXPECT_EQ(nullptr, record.r.Summary);
    // The cursor moved on before the failure was returned; without that, each further call would
    // fail on the same event.
    ASSERT_EQ(0, vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr));
    EXPECT_STREQ("three", record.r.Summary);
}

// Lets a unique_ptr own a record list, so the list is destroyed even when an ASSERT leaves the
// test early. These lists go to vCal_DestroyPropertyParamHList, while occurrence lists are given
// to KV_ListDestroy.
struct ListDeleter {
    // The destroy function wants the address of a handle, and the parameter is a local copy that
    // can provide one. unique_ptr does not call this for a null list.
    void operator()(HList list) const { vCal_DestroyPropertyParamHList(&list); }
};
using ListPtr = std::unique_ptr<std::remove_pointer_t<HList>, ListDeleter>;

TEST(QueryRecordList, HoldsAtMostTheMaximumInWalkOrder) {
    std::string events;
    for (int i = 0; i < 30; ++i) {
        // The days run from 10 to 27 and then repeat, so they have two digits and stay inside
        // April: event 18 falls on the 10th again.
        const std::string day = std::to_string(10 + i % 18);
        const std::string start = "199604" + day + "T120000Z";
        const std::string end = "199604" + day + "T130000Z";
        const std::string before = "199604" + day + "T110000Z";
        events += Event(("e" + std::to_string(i)).c_str(), start.c_str(),
                        i == 1 ? before.c_str() : end.c_str());
    }
    TreePtr tree = Parse(Calendar(events));
    ASSERT_NE(nullptr, tree);
    struct Case {
        const char* id;
        uint16_t maximum;
        uint16_t count;
    };
    // Of 30 events 29 are acceptable, so a request for 40 is held back by the limit of 25, not by
    // a lack of events. A maximum of 0 succeeds with a null list and a count of 0.
    const Case cases[] = {
        {"three", 3, 3}, {"forty-is-25", 40, 25}, {"all-but-refused", 25, 25}, {"zero", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starts with its own address as a marker, so the null check for a maximum of 0 proves
        // that the call wrote it. The ASSERT on the call comes before the ListPtr, which keeps the
        // marker away from the deleter if the call fails.
        HList raw = reinterpret_cast<HList>(&raw);
        uint16_t count = 99;
        ASSERT_EQ(0, vCal_CreateEventPropertyParamHList(tree->firstCalendar, &raw, nullptr,
                                                        c.maximum, &count, nullptr));
        ListPtr list(raw);
        EXPECT_EQ(c.count, count);
        if (c.maximum == 0) {
            EXPECT_EQ(nullptr, raw);
            continue;
        }
        uint16_t id = 0;
        // A plain PropertyParam and not a Record: nothing is released when it goes out of scope,
        // so the list remains the single owner of the strings.
        PropertyParam record;
        uint16_t expectedId = 0;
        // The count goes up once for each element read, so after the loop it is the length of the
        // list and can be checked against the count reported by the call.
        for (int32_t rc = KV_ListGetFirst(raw, &id, &record); rc == 0;
             rc = KV_ListGetNext(raw, &id, &record), ++expectedId) {
            EXPECT_EQ(expectedId, id);
            // e1 ends before it starts and is refused: ids run on without a gap.
            const int summary = expectedId == 0 ? 0 : expectedId + 1;
            // Past the refused e1 the summary number is one ahead of the id: id 0 is e0, id 1 is
            // e2, id 24 is e25.
            EXPECT_STREQ(("e" + std::to_string(summary)).c_str(), record.Summary);
        }
        EXPECT_EQ(c.count, expectedId);
    }
    HList list = nullptr;
    EXPECT_EQ(VCAL_ERR_NULL_CALENDAR,
              vCal_CreateTodoPropertyParamHList(nullptr, &list, nullptr, 3, nullptr, nullptr));
    EXPECT_EQ(VCAL_ERR_NULL_LIST, vCal_CreateTodoPropertyParamHList(tree->firstCalendar, nullptr,
                                                                    nullptr, 3, nullptr, nullptr));
    // No to-dos: an empty list.
    ASSERT_EQ(0, vCal_CreateTodoPropertyParamHList(tree->firstCalendar, &list, nullptr, 3, nullptr,
                                                   nullptr));
    ListPtr todos(list);
    // A calendar without to-dos makes the list call return 0, not the end-of-walk code. The length
    // is read from the list itself, starting from 99 so that an unwritten value shows.
    uint32_t count = 99;
    EXPECT_EQ(0, KV_ListGetElemNum(list, &count));
    EXPECT_EQ(0u, count);
}

// The error code and a partial result come back together, so a caller must destroy the list on
// failure too.
TEST(QueryRecordList, KeepsWhatWasListedBeforeAFailure) {
    TreePtr tree = Parse(Calendar(Event("one", "19960401T120000Z", "19960401T130000Z") +
                                  Event("broken", "19960402T120000Z", "19960402T130000Z") +
                                  Event("three", "19960403T120000Z", "19960403T130000Z")));
    ASSERT_NE(nullptr, tree);
    VCalendarNode* calendar = tree->firstCalendar;
    ReplaceLine(FindProperty(EventWithSummary(calendar, "broken")->properties, VCAL_PROP_DTSTART),
                "DTSTART:19960230T120000Z\r\n");
    HList raw = nullptr;
    uint16_t count = 0;
    EXPECT_NE(0, vCal_CreateEventPropertyParamHList(calendar, &raw, nullptr, 10, &count, nullptr));
    // Ownership is taken before the checks below, so a failing ASSERT does not leak the list.
    ListPtr list(raw);
    ASSERT_NE(nullptr, raw);
    // Building stops at the failed event. The good event behind it is not listed, although a
    // direct walk could have gone on to it.
    EXPECT_EQ(1, count);
    uint16_t id = 99;
    PropertyParam record;
    ASSERT_EQ(0, KV_ListGetFirst(raw, &id, &record));
    EXPECT_EQ(0, id);
    EXPECT_STREQ("one", record.Summary);
}

// Every calendar of the corpus: what the walk accepts passed the
// plausibility pass, every accepted record's occurrences and start text can
// be read, and the record list holds the first 25 of the walk.
TEST(QueryCorpus, WalksEveryCalendar) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    // With an error_code the iterator does not throw when the directory cannot be opened; it
    // yields no entries, and the test is skipped below.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VCAL_CORPUS_DIR, error)) {
        if (entry.path().extension() == ".vcs") files.push_back(entry.path());
    }
    if (files.empty()) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    size_t accepted = 0;
    // One hour ahead of universal time, used by the walks and the list alike so that they judge
    // the events by the same times.
    const int16_t defaultOffset = 60;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TreePtr tree = ParseAny(text.str());
        // Some files may not give a tree at all; that is not a failure of the walk.
        if (tree == nullptr) continue;
        VCalendarNode* calendar = nullptr;
        for (int32_t rc = vCal_GetFirstCalendar(tree.get(), &calendar); rc == 0;
             rc = vCal_GetNextCalendar(tree.get(), &calendar)) {
            uint16_t walked = 0;
            Record record;
            VEventNode* node = nullptr;
            // step lives outside the loop because its last value is needed later, to tell a
            // finished walk from one stopped by an error.
            int32_t step = vCal_GetFirstEvent(calendar, &record.r, &defaultOffset, nullptr, &node);
            for (; step == 0;
                 step = vCal_GetNextEvent(calendar, &record.r, &defaultOffset, nullptr, &node)) {
                ++walked;
                // Without a DTSTART there is no start to compare, so such records are left out of
                // this check.
                if (record.r.PropertyFlags.hasDtStart) {
                    EXPECT_GT(record.r.DTEnd, record.r.DTStart);
                }
                HList occurrences = nullptr;
                EXPECT_EQ(0, vCal_GetRecurDateList(&record.r, nullptr, &occurrences));
                if (occurrences != nullptr) KV_ListDestroy(&occurrences);
                char start[VCAL_QUERY_DATE_STRING_SIZE];
                int32_t found = 0;
                EXPECT_EQ(0, vCal_GetOriginalDateString(node, VCAL_ITEM_EVENT, VCAL_PROP_DTSTART,
                                                        start, sizeof start, &found));
                // The original text must be found exactly when the record says it has a start,
                // which ties the node to the record made from it.
                EXPECT_EQ(record.r.PropertyFlags.hasDtStart != 0, found == 1);
                record.Release();
            }
            accepted += walked;
            HList list = nullptr;
            uint16_t count = 0;
            const int32_t listed = vCal_CreateEventPropertyParamHList(
                calendar, &list, &defaultOffset, VCAL_QUERY_LIST_MAX, &count, nullptr);
            ListPtr owner(list);
            // The counts can be compared just when both runs finished; a conversion failure in
            // either would cut it short. A walk of 40 events must give a list of 25, one of 10 a
            // list of 10.
            if (step == VCAL_END_OF_WALK && listed == 0) {
                EXPECT_EQ(std::min<uint16_t>(walked, VCAL_QUERY_LIST_MAX), count);
            }
            for (step = vCal_GetFirstTodo(calendar, &record.r, &defaultOffset, nullptr, nullptr);
                 step == 0;
                 step = vCal_GetNextTodo(calendar, &record.r, &defaultOffset, nullptr, nullptr)) {
                ++accepted;
                record.Release();
            }
        }
    }
    // Guards against a corpus in which nothing is accepted, where the checks above would pass
    // without having tested an item.
    EXPECT_GT(accepted, 0u);
}

// More items than the tree's 16-bit counts can hold: the walk and its
// cursor follow the chain, not the counts.
TEST(QueryItemWalk, WalksBeyondTheSixteenBitCounts) {
    // Above 65535, the largest value a 16-bit count can hold.
    constexpr int kEvents = 100000;
    VCalendarNode* calendar = nullptr;
    ASSERT_EQ(0, vCal_CreateVCalendarNode(&calendar));
    // Points at the link to be filled next, so each event is appended without searching the chain
    // from its start.
    VEventNode** tail = &calendar->events;
    for (int i = 0; i < kEvents; ++i) {
        VEventNode* event = nullptr;
        ASSERT_EQ(0, vCal_CreateVEventNode(&event));
        PropertyNode* start = nullptr;
        PropertyNode* end = nullptr;
        ASSERT_EQ(0, vCal_CreatePropertyNode(&start));
        ASSERT_EQ(0, vCal_CreatePropertyNode(&end));
        start->id = VCAL_PROP_DTSTART;
        ReplaceLine(start, "DTSTART:19960401T120000Z\r\n");
        end->id = VCAL_PROP_DTEND;
        ReplaceLine(end, "DTEND:19960401T130000Z\r\n");
        start->next = end;
        event->properties = start;
        // The parser normally sets these flags; with a chain built by hand they must match the
        // properties. The valid mark is left as vCal_CreateVEventNode sets it, and the walk has to
        // accept it.
        event->propertyFlags.hasDtStart = 1;
        event->propertyFlags.hasDtEnd = 1;
        *tail = event;
        tail = &event->next;
        VCAL_COUNT_UP(calendar->eventCount);
    }
    int seen = 0;
    Record record;
    for (int32_t rc = vCal_GetFirstEvent(calendar, &record.r, nullptr, nullptr, nullptr); rc == 0;
         rc = vCal_GetNextEvent(calendar, &record.r, nullptr, nullptr, nullptr)) {
        ++seen;
        record.Release();
    }
    EXPECT_EQ(kEvents, seen);
    // This calendar does not belong to a tree, so no TreePtr will free it and the test has to do
    // so.
    vCal_DestroyVCalendarList(&calendar);
}

}  // namespace
