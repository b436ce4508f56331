// Tests of the load driver without a window: what a finished stream leaves
// in the plug-in state, what it publishes for drag-out, and which rows
// (records and nodes, in order) it hands to the item table.
#include <gtest/gtest.h>

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "support/plugin_state.h"
#include "viewer/table_internal.h"
#include "viewer/viewer.h"
#include "support/calendar_text.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using vcal_test::Lines;
using vcal_test::ShortEvent;
using vcal_test::ShortTodo;

// Feeds calendar text to the load driver and checks the globals it leaves behind. VcalReadData
// stores the bytes, VcalStreamFinished parses them into gVcalPlugin.parseTree, publishes the tree
// through mParseTreeH and fills gRowTable. Rows point at nodes of that tree, and RowRecord makes a
// row's record from its node when asked, so rows are of use only while the tree stands. The tests
// share this global state, so those that load several texts in a loop set up and tear down around
// each one.
std::string Calendar(const std::string& items, bool version = true) {
    return vcal_test::Calendar(items, version ? vcal_test::kVersionLine : "");
}

// A row as plain values. The summary is copied because the record it comes from can be dropped
// when other rows are asked for theirs; the node is kept for comparing addresses.
struct Row {
    uint16_t type;
    std::string summary;
    void* node;
};

class DriverTest : public vcal_test::PluginStateTest {
protected:
    // Hands the text over as a single chunk. A failed ASSERT returns from this helper alone,
    // before the stream is finished, and the calling test carries on.
    void Load(const std::string& text) {
        ASSERT_EQ(VcalReadData(text.data(), static_cast<int32_t>(text.size())), VCAL_READ_STORED);
        VcalStreamFinished();
    }

    // Follows the table's linked list, so the result has display order. Asking for records has a
    // side effect: it makes them and may push out older ones. "<null>" keeps a missing summary
    // apart from an empty one.
    static std::vector<Row> Rows() {
        std::vector<Row> rows;
        for (RowEntry* e = gRowTable.head; e; e = e->next)
            rows.push_back(
                {e->itemType, RowRecord(e)->Summary ? RowRecord(e)->Summary : "<null>", e->node});
        return rows;
    }
};

TEST_F(DriverTest, VersionTextIsTheStreamsOrTheDefault) {
    struct Case {
        const char* id;
        bool versionLine;
    };
    for (const Case& c : {Case{"with VERSION", true}, Case{"without VERSION", false}}) {
        SCOPED_TRACE(c.id);
        // The framework has already run SetUp once and runs TearDown once more at the end, so both
        // must bear being repeated on a state that is already fresh or already cleared.
        SetUp();
        // A leftover from an earlier parse must not survive this one.
        gVcalPlugin.versionKnown = 1;
        // Both cases expect 1.0, so this odd value is what shows that the load wrote the text
        // anew.
        std::strcpy(gVcalPlugin.versionText, "9.9");
        Load(Calendar(ShortEvent("Meeting"), c.versionLine));
        EXPECT_EQ(gVcalPlugin.versionKnown, 1);
        EXPECT_STREQ(gVcalPlugin.versionText, "1.0");
        // What is published is the plug-in's own tree, not a copy, so the pointer has to be
        // cleared whenever that tree goes.
        EXPECT_EQ(mParseTreeH, gVcalPlugin.parseTree);
        EXPECT_EQ(mVersionFound, 1);
        EXPECT_EQ(mVersionText, gVcalPlugin.versionText);
        EXPECT_EQ(Rows().size(), 1u) << "a missing VERSION is only a warning";
        TearDown();
    }
}

// The input order is T1, E1, T2, E2, E3, so a table in plain stream order would fail at the first
// row.
TEST_F(DriverTest, EventsComeFirstThenToDosEachInStreamOrder) {
    Load(Calendar(ShortTodo("T1") + ShortEvent("E1") + ShortTodo("T2") + ShortEvent("E2") +
                  ShortEvent("E3")));
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    const struct {
        uint16_t type;
        const char* summary;
    } expected[] = {{VCAL_ITEM_EVENT, "E1"},
                    {VCAL_ITEM_EVENT, "E2"},
                    {VCAL_ITEM_EVENT, "E3"},
                    {VCAL_ITEM_TODO, "T1"},
                    {VCAL_ITEM_TODO, "T2"}};
    // The calendar keeps events and to-dos in separate lists. Walking one after the other gives
    // the node addresses the rows should carry, in the same order.
    VCalendarNode* calendar = gVcalPlugin.parseTree->firstCalendar;
    std::vector<void*> nodes;
    for (VEventNode* e = calendar->events; e; e = e->next) nodes.push_back(e);
    for (VTodoNode* t = calendar->todos; t; t = t->next) nodes.push_back(t);
    ASSERT_EQ(nodes.size(), 5u);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].type, expected[i].type);
        EXPECT_EQ(rows[i].summary, expected[i].summary);
        EXPECT_EQ(rows[i].node, nodes[i]) << "each row keeps its own node";
    }
}

// Compare EachRowsRecordReadsTimesInItsOwnCalendarsZone, which sets lenient to 1 and gets rows
// from both calendars.
TEST_F(DriverTest, OnlyTheFirstCalendarIsShownAndLaterItemsAreUnmarked) {
    Load(Calendar(ShortEvent("First") + ShortTodo("First to-do")) +
         Calendar(ShortEvent("Second") + ShortEvent("Third") + ShortTodo("Later")));
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].summary, "First");
    EXPECT_EQ(rows[1].summary, "First to-do");
    VCalendarNode* later = gVcalPlugin.parseTree->firstCalendar->next;
    ASSERT_NE(later, nullptr);
    // Counting the items guards against empty lists, over which the loops would check nothing: two
    // events and one to-do make 3.
    int items = 0;
    for (VEventNode* e = later->events; e; e = e->next, ++items) EXPECT_EQ(e->valid, 0);
    for (VTodoNode* t = later->todos; t; t = t->next, ++items) EXPECT_EQ(t->valid, 0);
    EXPECT_EQ(items, 3);
}

TEST_F(DriverTest, TextsAreDecodedOnceAsTheirLinesSay) {
    // A text is quoted-printable only where its line says so, and it is
    // decoded once: a plain "=" stays, an encoded one is not read again.
    Load(Calendar(
        ShortEvent("Check 1+1=2, E=MC2 and x=3D41",
                   "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:First line=0D=0Asecond x=3D41") +
        ShortEvent("Two",
                   "LOCATION;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Caf=C3=A9=20M=C3=BCller")));
    ASSERT_EQ(gRowTable.count, 2u);
    const PropertyParam* record = RowRecord(gRowTable.head);
    // This SUMMARY line names no encoding, so even "=3D" stays as written.
    EXPECT_STREQ(record->Summary, "Check 1+1=2, E=MC2 and x=3D41");
    // "=0D=0A" ends up as one newline and "x=3D41" as "x=41". A second decoding would turn "=41"
    // into "A".
    EXPECT_STREQ(record->Description, "First line\nsecond x=41");
    EXPECT_STREQ(RowRecord(gRowTable.head->next)->Location, "Caf\xC3\xA9 M\xC3\xBCller");
}

TEST_F(DriverTest, RowsKeepOnlyTheLastRecordsAndMakeTheSameOnesAgain) {
    // Times without a zone are read in the calendar's TZ, all-day ones as
    // written; a record made again from the node must read them alike.
    std::string items;
    // Starts run from 08:10 to 08:21, with 10 + i keeping the minutes at two digits. The differing
    // starts, summaries and priorities show up a record made from the wrong node.
    for (int i = 0; i < 12; ++i)
        items += vcal_test::Block(
            "VEVENT", Lines({"DTSTART:19970402T08" + std::to_string(10 + i) + "00",
                             "DTEND:19970402T093000", "SUMMARY:Row " + std::to_string(i),
                             "CATEGORIES:HOLIDAY", "PRIORITY:" + std::to_string(i)}));
    items += vcal_test::Block(
        "VEVENT", Lines({"DTSTART:19970403T000000", "DTEND:19970404T000000", "SUMMARY:All day"}));
    // 03:10 UTC is 08:10 at +05:00, so this row must start at the same moment as row 0.
    items += vcal_test::Block(
        "VEVENT", Lines({"DTSTART:19970402T031000Z", "DTEND:19970402T043000Z", "SUMMARY:In UTC"}));
    Load(vcal_test::Calendar(items, vcal_test::kVersionLine + "TZ:+05:00\r\n"));
    ASSERT_EQ(gRowTable.count, 14u) << ParseErrorLine();
    // Nothing without a window asks for a record: the load keeps none.
    auto holding = [] {
        size_t n = 0;
        for (RowEntry* e = gRowTable.head; e; e = e->next) n += e->record ? 1 : 0;
        return n;
    };
    EXPECT_EQ(holding(), 0u);

    // Holds copies of the values, since a record seen in the first pass may be gone by the second.
    struct Seen {
        uint32_t start, end;
        int32_t reservedNumber, priority;
        uint16_t categories;
        std::string summary, categoriesText;
    };
    auto seen = [](const PropertyParam* r) {
        return Seen{r->DTStart,
                    r->DTEnd,
                    r->ReservedNumber,
                    r->Priority,
                    r->Categories,
                    r->Summary ? r->Summary : "",
                    r->ReservedText ? r->ReservedText : ""};
    };
    std::vector<Seen> first;
    for (size_t i = 0; i < gRowTable.count; ++i) {
        const PropertyParam* r = RowRecord(gRowTable.index[i]);
        ASSERT_NE(r, nullptr);
        first.push_back(seen(r));
    }
    // Fourteen records were asked for, yet no more than the limit remain.
    EXPECT_EQ(holding(), static_cast<size_t>(VCAL_ROW_RECORDS_KEPT));
    EXPECT_EQ(first[0].start, first[13].start);
    // Times count in minutes: 08:10 to 09:30 is 80, and row 1 starts one minute after row 0.
    EXPECT_EQ(first[0].end - first[0].start, 80u);
    EXPECT_EQ(first[1].start - first[0].start, 1u);
    // Rows that lost their record in the first pass get a new one here, which must match the
    // values saved from the old one.
    for (size_t i = 0; i < gRowTable.count; ++i) {
        SCOPED_TRACE(i);
        const Seen again = seen(RowRecord(gRowTable.index[i]));
        EXPECT_EQ(again.start, first[i].start);
        EXPECT_EQ(again.end, first[i].end);
        EXPECT_EQ(again.reservedNumber, first[i].reservedNumber);
        EXPECT_EQ(again.priority, first[i].priority);
        EXPECT_EQ(again.categories, first[i].categories);
        EXPECT_EQ(again.summary, first[i].summary);
        EXPECT_EQ(again.categoriesText, first[i].categoriesText);
    }
    EXPECT_EQ(first[12].reservedNumber & VCAL_RECORD_ALL_DAY, VCAL_RECORD_ALL_DAY);
    EXPECT_EQ(first[5].categoriesText, "HOLIDAY");
    // The bits above the shift hold the priority plus one, so priority 5 is stored as 6.
    EXPECT_EQ(first[5].reservedNumber >> VCAL_RECORD_PRIORITY_SHIFT, 5 + 1);

    // A row without a record whose tree is gone gives none instead of
    // reading its node.
    RowEntry* evicted = gRowTable.index[0];
    ASSERT_EQ(evicted->record, nullptr);
    // The tree is only set aside, not freed, and is put back below so that the rows and the
    // teardown find it again.
    PTree* tree = gVcalPlugin.parseTree;
    gVcalPlugin.parseTree = nullptr;
    EXPECT_EQ(RowRecord(evicted), nullptr);
    gVcalPlugin.parseTree = tree;
}

TEST_F(DriverTest, EachRowsRecordReadsTimesInItsOwnCalendarsZone) {
    gVcalPlugin.lenient = 1;
    const std::string event = vcal_test::Block(
        "VEVENT", Lines({"DTSTART:19970402T080000", "DTEND:19970402T090000", "SUMMARY:x"}));
    Load(vcal_test::Calendar(event, vcal_test::kVersionLine + "TZ:+05:00\r\n") +
         vcal_test::Calendar(event, vcal_test::kVersionLine + "TZ:-03:00\r\n"));
    ASSERT_EQ(gRowTable.count, 2u);
    const uint32_t east = RowRecord(gRowTable.index[0])->DTStart;
    const uint32_t west = RowRecord(gRowTable.index[1])->DTStart;
    // 08:00 is 03:00 UTC at +05:00 and 11:00 UTC at -03:00, which is 8 hours apart. West is the
    // later one, so the unsigned difference does not wrap.
    EXPECT_EQ(west - east, 8u * 60u);
}

TEST_F(DriverTest, FailedParseShowsNoRowsAndKeepsTheFirstErrorLine) {
    struct Case {
        const char* id;
        std::string text;
        const char* reasonStart;
    };
    const Case cases[] = {
        {"event without DTSTART",
         Calendar(
             Lines({"BEGIN:VEVENT", "DTEND:19970402T093000Z", "SUMMARY:No start", "END:VEVENT"})),
         "Error, line "},
        {"no calendar", "Just some text\r\n", ""},
        {"nothing at all", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetUp();
        // The last case hands over no chunk at all, so the stream ends without a single byte
        // stored.
        if (!c.text.empty()) {
            ASSERT_EQ(VcalReadData(c.text.data(), static_cast<int32_t>(c.text.size())), 0);
        }
        VcalStreamFinished();
        EXPECT_EQ(gRowTable.head, nullptr);
        EXPECT_EQ(mParseTreeH, nullptr) << "drag-out gets nothing from a failed parse";
        std::string line = ParseErrorLine();
        // rfind from position 0 tests for a prefix. An empty reasonStart matches any line, so
        // those cases pin only that there is no line break.
        EXPECT_EQ(line.rfind(c.reasonStart, 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_STREQ(gVcalPlugin.versionText, "1.0") << "the default is set whatever the code";
        TearDown();
    }
}

TEST_F(DriverTest, ItemWalksStopAtMissingParts) {
    EXPECT_EQ(GetFirstEvent(nullptr), nullptr);
    EXPECT_EQ(GetFirstTodo(nullptr), nullptr);
    EXPECT_EQ(GetNextEvent(nullptr), nullptr);
    EXPECT_EQ(GetNextTodo(nullptr), nullptr);
    // A tree without a calendar, one step further than no tree at all.
    PTree empty{};
    EXPECT_EQ(GetFirstEvent(&empty), nullptr);
    // Only to-dos in the first calendar: no first event, even though a later
    // calendar has events.
    Load(Calendar(ShortTodo("Only")) + Calendar(ShortEvent("Later")));
    EXPECT_EQ(GetFirstEvent(gVcalPlugin.parseTree), nullptr);
    ASSERT_NE(GetFirstTodo(gVcalPlugin.parseTree), nullptr);
    EXPECT_EQ(GetNextTodo(GetFirstTodo(gVcalPlugin.parseTree)), nullptr);
}

TEST_F(DriverTest, StripQuotedPrintableParamGoesByTheFlags) {
    PropertyParam record;
    std::memset(&record, 0, sizeof record);
    vCal_InitializePropertyParam(&record);
    // Writable arrays, not literals, because the decoding rewrites the text in place.
    char description[] = "a=3Db";
    char summary[] = "c=3Dd";
    record.Description = description;
    record.Summary = summary;
    record.PropertyFlags.hasDescription = 1;  // SUMMARY flag left unset
    record.PropertyFlags.hasLocation = 1;     // set, but no text: skipped
    EXPECT_EQ(StripQuotedPrintableParam(&record), &record);
    EXPECT_STREQ(description, "a=b");
    // Still encoded, although the text is there: the flag decides, not the pointer.
    EXPECT_STREQ(summary, "c=3Dd");
    EXPECT_EQ(StripQuotedPrintableParam(nullptr), nullptr);
}

TEST_F(DriverTest, RowsAndThePublishedTreeEndWithTheInstance) {
    Load(Calendar(ShortEvent("Old one") + ShortEvent("Old two")));
    ASSERT_NE(gRowTable.head, nullptr);
    VcalShutdownPlugin();  // NPP_Destroy
    EXPECT_EQ(gRowTable.head, nullptr);
    EXPECT_EQ(mParseTreeH, nullptr);

    VcalInitializePlugin(&instance_, NP_EMBED);
    Load(Calendar(ShortEvent("New")));
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].summary, "New");

    // A parse replaces the tree: the rows of the old one go before it, so
    // none can take a new tree at the old one's address for its own. The
    // clean load let the stream's bytes go: they are handed in again.
    gVcalPlugin.streamLength = 0;
    // Storing and reading both start over at 0, so the new bytes are parsed from their beginning.
    gVcalPlugin.readPosition = 0;
    const std::string again = Calendar(ShortEvent("New"));
    ASSERT_EQ(VcalReadData(again.data(), static_cast<int32_t>(again.size())), VCAL_READ_STORED);
    // Calling the parse by itself shows the state between the old rows going and new ones being
    // built, which VcalStreamFinished would pass straight through.
    ASSERT_EQ(ParsevCalData(), 0);
    EXPECT_EQ(gRowTable.head, nullptr);
    EXPECT_EQ(gRowTable.count, 0u);
    EXPECT_EQ(mParseTreeH, nullptr);
    // The parse above read the buffer to its end. Without this rewind the one inside
    // VcalStreamFinished would find nothing left.
    gVcalPlugin.readPosition = 0;
    VcalStreamFinished();
    ASSERT_EQ(Rows().size(), 1u);

    // Should the tree ever go without the rows, they are dropped on first
    // touch instead of being read.
    DestroyParseTree(&gVcalPlugin.parseTree);
    // The call empties the table, so the entry passed in must not be used afterwards; the next
    // check reads the head afresh.
    EXPECT_EQ(Selected(gRowTable.head), 0);
    EXPECT_EQ(gRowTable.head, nullptr);
}

}  // namespace
