// Out of memory at every allocation: each operation runs once per
// allocation it makes, with exactly that one failing, until a run makes
// no allocation fail. Every failed run must give the operation's
// out-of-memory code, hand nothing half-built out and leak nothing (the
// sanitizer build checks the last at exit); the run that succeeds must
// give what an unhindered run gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kvlib/alloc.h"
#include "kvlib/kv_list.h"
#include "kvlib/kv_profile.h"
#include "support/alloc_sweep.h"
#include "support/calendar_text.h"
#include "support/files.h"
#include "support/parse_text.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_check.h"
#include "vcal/vcal_export.h"
#include "vcal/vcal_ical.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_query.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"
#include "support/records.h"

namespace {

using vcal_test::ParseText;

// Every code the lists report when the heap is exhausted.
const std::vector<int32_t> kListMemory = {KV_LIST_ERR_CREATE_MEMORY, KV_LIST_ERR_CELL_MEMORY,
                                          KV_LIST_ERR_PREPEND_MEMORY, KV_LIST_ERR_ALLOC_MEMORY};
// The vector comes in by value, so adding a code here leaves the caller's list as it was and
// kListMemory can serve as the base of both lists below.
std::vector<int32_t> With(std::vector<int32_t> codes, int32_t code) {
    codes.push_back(code);
    return codes;
}
// Both lists are built from kListMemory when the program starts, so they have to stay below it:
// within one source file such constants are set up in the order they are written. They serve
// operations that allocate through their own module and through the lists, where the failing
// allocation decides which module's code comes back.
const std::vector<int32_t> kEngineOrList = With(kListMemory, VCAL_ERR_NO_MEMORY);
const std::vector<int32_t> kProfileOrList = With(kListMemory, KV_PROFILE_ERR_NO_MEMORY);
using vcal_test::TreePtr;

using vcal_test::Outcome;
using vcal_test::Sweep;
using Case = vcal_test::SweepCase;
constexpr auto Report = vcal_test::ReportPoints;

// A calendar that reaches the engine's allocating paths: messages for a
// bad line, folded and quoted-printable text, a time-zone rule, recurring
// items with dates and exceptions, alarms, to-dos.
std::string Calendar() {
    using vcal_test::Block;
    using vcal_test::Lines;
    // The helpers below count on these items. Convert and both iCalendar conversions expect three
    // of them, EventList expects two events, and Occurrences takes the first event, which
    // therefore has to keep its RRULE. Adding or removing an item means changing those numbers
    // too.
    return vcal_test::Calendar(
        Block("VEVENT",
              Lines({"DTSTART:19960401T140000Z", "DTEND:19960401T150000Z", "SUMMARY:Weekly meeting",
                     "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:first=0D=0Asecond line",
                     "LOCATION:Room 1", "CATEGORIES:MEETING;BUSINESS", "RRULE:W1 MO WE #5",
                     "EXDATE:19960403T140000Z", "AALARM:19960401T133000Z;;;",
                     "ATTENDEE;ROLE=OWNER:a@example.com"})) +
            Block("VEVENT",
                  Lines({"DTSTART:19960402T090000Z", "DTEND:19960402T100000Z", "SUMMARY:Dates",
                         "RDATE:19960405T090000Z;19960409T090000Z", "RESOURCES:PROJECTOR;ROOM"})) +
            Block("VTODO", Lines({"DTSTART:19960401T080000Z", "DUE:19960410T170000Z",
                                  "SUMMARY:Report", "PRIORITY:2", "STATUS:NEEDS ACTION"})),
        Lines({"PRODID:-//alloc test//EN", "VERSION:1.0", "TZ:-05:00",
               "DAYLIGHT:TRUE;-04;19960407T025959;19961027T010000;EST;EDT",
               "THIS IS NOT A PROPERTY"}));
}

// The outcome is worked out while p still exists; p then goes out of scope and takes the tree with
// it, so each run of the sweep starts from nothing.
Outcome Parse(const std::string& text) {
    vcal_test::Parsed p = ParseText(text);
    return {p.code, p.tree != nullptr};
}

// The same text as in Parse, but through the library's own memory stream and the plain C call,
// which leaves the tree and both message texts for this function to release.
Outcome ParseFromMemory(const std::string& text) {
    vCal_MemoryStream memory{text.data(), text.data() + text.size()};
    PTree* tree = nullptr;
    char* err = nullptr;
    char* warn = nullptr;
    int32_t found = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    int32_t code = vCal_ParseTreeFromStreamGet(&tree, &memory, vCal_MemoryNextByte, &err, &warn,
                                               nullptr, nullptr, &found, version, 0);
    // The answer has to be taken before DestroyParseTree is called on the same pointer.
    bool out = tree != nullptr;
    DestroyParseTree(&tree);
    // The messages are freed whatever the code was, as a run that fails late may already have made
    // some. A pointer that was never set is still null, which free accepts.
    std::free(err);
    std::free(warn);
    return {code, out};
}

Outcome Check(const std::string& text) {
    vCal_MemoryStream memory{text.data(), text.data() + text.size()};
    char* err = nullptr;
    char* warn = nullptr;
    // The check hands no tree to its caller, so treeDelivered in the counts tells whether one was
    // completed. Starting from zeros makes a run that stops before filling the counts read as
    // nothing delivered.
    vCal_StreamCounts counts{};
    int32_t found = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    int32_t code = vCal_CheckStream(&memory, vCal_MemoryNextByte, &err, &warn, nullptr, nullptr,
                                    &found, version, &counts);
    std::free(err);
    std::free(warn);
    return {code, counts.treeDelivered != 0};
}

// Converts every event and to-do of the first calendar; a run hands out
// the records it converted.
Outcome Convert(PTree* tree) {
    VCalendarNode* calendar = nullptr;
    int32_t code = vCal_GetFirstCalendar(tree, &calendar);
    if (code != VCAL_OK) return {code, false};
    int converted = 0;
    using Walk = int32_t (*)(VCalendarNode*, PropertyParam*, const int16_t*, void*, VEventNode**);
    // Events are walked to their end first, then the to-dos, each with a freshly initialized
    // record.
    for (bool events : {true, false}) {
        PropertyParam record;
        vCal_InitializePropertyParam(&record);
        for (bool first = true;; first = false) {
            if (events) {
                Walk walk = first ? vCal_GetFirstEvent : vCal_GetNextEvent;
                code = walk(calendar, &record, nullptr, nullptr, nullptr);
            } else {
                // Walk is typed for VEventNode**, so the to-do functions are chosen and called in
                // one expression instead of through it.
                code = (first ? vCal_GetFirstTodo : vCal_GetNextTodo)(calendar, &record, nullptr,
                                                                      nullptr, nullptr);
            }
            // Both the end of the walk and a failure leave the loop here; the code is told apart
            // below. The record is not released on this path, so anything a failed call left in it
            // would show up as a leak.
            if (code != VCAL_OK) break;
            ++converted;
            // The one record is reused for the next item, so what it holds has to go before the
            // walk fills it again.
            vcal_test::ReleaseRecord(&record);
        }
        // A failure part way still reports the records converted before it. If the second event
        // runs out of memory, converted is 1 and the result is the failure code together with
        // true.
        if (code != VCAL_END_OF_WALK) return {code, converted > 0};
    }
    // Two events and one to-do make 3. A walk that ended early without an error would give a
    // smaller number and so count as no result.
    return {VCAL_OK, converted == 3};
}

Outcome EventList(PTree* tree) {
    VCalendarNode* calendar = nullptr;
    int32_t code = vCal_GetFirstCalendar(tree, &calendar);
    if (code != VCAL_OK) return {code, false};
    HList list = nullptr;
    uint16_t count = 0;
    code = vCal_CreateEventPropertyParamHList(calendar, &list, nullptr, 25, &count, nullptr);
    // Both VEVENT blocks must be in the list. A list with only one of them does not count as a
    // result, even if the call reports success.
    bool out = list != nullptr && count == 2;
    vCal_DestroyPropertyParamHList(&list);
    return {code, out};
}

// Only the first event is expanded, the weekly one with a rule and an exception date. Filling its
// record is part of the swept operation, so a failure may also come from vCal_GetFirstEvent,
// before there is a list to look at.
Outcome Occurrences(PTree* tree) {
    VCalendarNode* calendar = nullptr;
    vCal_GetFirstCalendar(tree, &calendar);
    PropertyParam record;
    vCal_InitializePropertyParam(&record);
    int32_t code = vCal_GetFirstEvent(calendar, &record, nullptr, nullptr, nullptr);
    if (code != VCAL_OK) return {code, false};
    TimePlaceRecurList list = nullptr;
    int32_t recurring = 0;
    code = vCal_GetRecurDateList(&record, &recurring, &list);
    // Read before the list is destroyed. The list and the record are released separately, and both
    // have to go on success and on failure of the expansion.
    bool out = list != nullptr;
    if (list != nullptr) KV_ListDestroy(&list);
    vcal_test::ReleaseRecord(&record);
    return {code, out};
}

// Records of the calendar's items, made once outside the sweep, fed
// back through the export into a new tree.
struct Records {
    explicit Records(PTree* tree) {
        VCalendarNode* calendar = nullptr;
        vCal_GetFirstCalendar(tree, &calendar);
        // Both records are initialized before either is filled, so the destructor can release them
        // even if one of the calls below finds no item or fails.
        vCal_InitializePropertyParam(&event);
        vCal_InitializePropertyParam(&todo);
        vCal_GetFirstEvent(calendar, &event, nullptr, nullptr, nullptr);
        vCal_GetFirstTodo(calendar, &todo, nullptr, nullptr, nullptr);
    }
    // The records own what was read into them until here. Export and ItemLines take the struct by
    // reference and only read from it, so one pair serves all their runs.
    ~Records() {
        for (PropertyParam* r : {&event, &todo}) vcal_test::ReleaseRecord(r);
    }
    PropertyParam event;
    PropertyParam todo;
};

// The first call makes the tree: on its failure nothing may be stored.
// Later calls append to a tree the caller already owns, so their failure
// leaves the tree (with the item, maybe without properties) in place.
Outcome Export(const Records& records) {
    PTree* tree = nullptr;
    int32_t code = vCal_AddxItemInfoToPTree(&tree, &records.event, VCAL_EXPORT_ITEM_EVENT, 0);
    if (code != VCAL_OK) {
        // Must come out false: a first call that fails may not leave a tree behind. The pointer is
        // read before the destroy call, which would otherwise hide a half-built tree.
        bool out = tree != nullptr;
        DestroyParseTree(&tree);
        return {code, out};
    }
    code = vCal_AddxItemInfoToPTree(&tree, &records.todo, VCAL_EXPORT_ITEM_TODO, 0);
    // The code decides here, not the pointer. After a failed second call the tree from the first
    // is still there, and testing it for null would report a result for a failed run.
    bool out = code == VCAL_OK;
    DestroyParseTree(&tree);
    return {code, out};
}

// Makes only the property lines of one event, without a tree around them. A failed run must leave
// first null; the list is destroyed on both paths.
Outcome ItemLines(const Records& records) {
    PropertyNode* first = nullptr;
    int32_t code = vCal_ChangeFormatCTimeToPTree(&first, VCAL_EXPORT_ITEM_EVENT, &records.event, 0);
    bool out = first != nullptr;
    vCal_DestroyPropertyList(&first);
    return {code, out};
}

Outcome Write(PTree* tree) {
    std::string text;
    int32_t code = vCal_ParseTreeToStreamPut(tree, &text, vcal_test::PutChar, "1.0", nullptr);
    // Even one character put into text before a failure counts as output, so the writer has to get
    // its memory before it writes anything.
    return {code, !text.empty()};
}

// Character sets: a value, a whole input and the run-by-run source.
Outcome TextToUtf8(const char* bytes, const char* charset) {
    char* out = nullptr;
    // strlen gives the length, so this helper suits only values without zero bytes; the UTF-16
    // text below goes through InputToUtf8 with its own size. With no charset given, the bytes E9
    // 80 in the fallback case are not valid UTF-8, because E9 opens a three-byte sequence and only
    // one byte follows.
    int32_t code =
        vCal_TextToUtf8(bytes, std::strlen(bytes), charset, nullptr, &out, nullptr, nullptr);
    bool handed = out != nullptr;
    std::free(out);
    return {code, handed};
}

// Little-endian UTF-16: the mark FF FE, then B, E, U+00E9 and the pair D834 DD1E, which is
// U+1D11E. That is 2 + 2 + 2 + 2 + 4 = 12 bytes, and the length is spelled out because the text
// would otherwise end at the first zero byte. The literal is split after FE since B is a hex digit
// and would be read as part of the escape.
const std::string kUtf16Input("\xFF\xFE"
                              "B\0E\0\xE9\0\x34\xD8\x1E\xDD",
                              12);

Outcome InputToUtf8() {
    char* out = nullptr;
    int32_t code = vCal_InputToUtf8(kUtf16Input.data(), kUtf16Input.size(), &out, nullptr, nullptr);
    bool handed = out != nullptr;
    std::free(out);
    return {code, handed};
}

// Reads the same input byte by byte, so a failure can surface in the middle of the text as well as
// at its start.
Outcome ThroughUtf8Chunks() {
    vCal_ChunkStream source{
        {kUtf16Input.data(), kUtf16Input.data() + kUtf16Input.size()}, nullptr, nullptr};
    vCal_Utf8Chunks chunks;
    vCal_Utf8ChunksOpen(&chunks, &source);
    std::string text;
    char byte = 0;
    int32_t code;
    while ((code = vCal_ChunkNextByte(&chunks.stream, &byte)) == VCAL_OK) text += byte;
    // Closed after a normal end and after a failure alike, before the code is looked at.
    vCal_Utf8ChunksClose(&chunks);
    // End of stream is how a complete read finishes, so it becomes the success code the sweep
    // expects. An out-of-memory code passes through unchanged.
    if (code == VCAL_ERR_END_OF_STREAM) code = VCAL_OK;
    // The whole text is compared, so a read that stopped short without an error is not taken for a
    // result. U+00E9 becomes C3 A9 and U+1D11E becomes F0 9D 84 9E.
    return {code, code == VCAL_OK && text == "BE\xC3\xA9\xF0\x9D\x84\x9E"};
}

// The calendar written as iCalendar; a run hands out the document.
Outcome ToICalendar(const std::string& text) {
    // The first field is a fixed stamp, which keeps the runs of a sweep alike.
    const vCal_IcalOptions options{1, 0};
    vCal_IcalResult result{};
    const int32_t code = vCal_ToICalendar(text.data(), text.size(), &options, &result);
    // Three items are the two events and the to-do of Calendar.
    const bool handed = code == VCAL_OK && result.text != nullptr && result.items == 3;
    vCal_FreeIcalResult(&result);
    return {code, handed};
}

// The calendar as iCalendar text, made outside a sweep.
std::string ICalendarOf(const std::string& text) {
    const vCal_IcalOptions options{1, 0};
    vCal_IcalResult result{};
    vCal_ToICalendar(text.data(), text.size(), &options, &result);
    // The text is copied by its length before the result is freed. Should the conversion give no
    // text, the zeroed result leaves a length of 0 and the copy is an empty string.
    std::string made(result.text != nullptr ? result.text : "", result.length);
    vCal_FreeIcalResult(&result);
    return made;
}

// iCalendar text read back into vCalendar.
Outcome FromICalendar(const std::string& ics) {
    vCal_IcalResult result{};
    const int32_t code = vCal_FromICalendar(ics.data(), ics.size(), &result);
    // The input comes from ICalendarOf, so the three items of Calendar have to survive the way
    // there and back.
    const bool handed = code == VCAL_OK && result.text != nullptr && result.items == 3;
    vCal_FreeIcalResult(&result);
    return {code, handed};
}

// Parses the calendar once per test, before any allocation is made to fail, so the operations that
// need a tree all work on the same complete one.
class AllocFail : public ::testing::Test {
protected:
    void SetUp() override {
        text_ = Calendar();
        parsed_ = ParseText(text_);
        // Only the tree is required, not VCAL_OK: the text holds a line that is no property, so
        // the parser may have something to report and still deliver.
        ASSERT_NE(parsed_.tree, nullptr) << parsed_.errors;
    }
    // Switches the failure point off again, so a test that stops in the middle of a sweep does not
    // make allocations fail in the next one.
    void TearDown() override { kv_alloc::FailAllocationAt(0); }

    std::string text_;
    vcal_test::Parsed parsed_;
};

TEST_F(AllocFail, EveryAllocationOfTheEngineOperations) {
    PTree* tree = parsed_.tree.get();
    // The records, and the iCalendar text below, are made before the first sweep. Their
    // allocations are thus not among those made to fail, and a failure in a case belongs to the
    // operation it names.
    Records records(tree);
    // The unhindered parse sets the code that the two parse cases and the check must give once no
    // allocation fails, whatever the parser answers to the bad line.
    const int32_t parsedCode = parsed_.code;
    const std::string ics = ICalendarOf(text_);
    // Each row names the operation, the codes that count as out of memory and the code of a full
    // run. An operation runs many times, so it has to release what it made and leave the shared
    // tree and records unchanged.
    const Case cases[] = {
        {"parse", [&] { return Parse(text_); }, {VCAL_ERR_NO_MEMORY}, parsedCode, false},
        {"parse-memory",
         [&] { return ParseFromMemory(text_); },
         {VCAL_ERR_NO_MEMORY},
         parsedCode,
         false},
        {"check", [&] { return Check(text_); }, {VCAL_ERR_NO_MEMORY}, parsedCode, false},
        {"convert", [&] { return Convert(tree); }, kEngineOrList, VCAL_OK, true},
        {"record-list", [&] { return EventList(tree); }, kEngineOrList, VCAL_OK, true},
        {"occurrences", [&] { return Occurrences(tree); }, kEngineOrList, VCAL_OK, false},
        {"export", [&] { return Export(records); }, {VCAL_ERR_NO_MEMORY}, VCAL_OK, false},
        {"item-lines", [&] { return ItemLines(records); }, {VCAL_ERR_NO_MEMORY}, VCAL_OK, false},
        {"write", [&] { return Write(tree); }, {VCAL_ERR_NO_MEMORY}, VCAL_OK, false},
        {"value-declared",
         [] { return TextToUtf8("\x83\x5C\x82\xA0", "Shift_JIS"); },
         {VCAL_ERR_NO_MEMORY},
         VCAL_OK,
         false},
        {"value-fallback",
         [] { return TextToUtf8("caf\xE9\x80", nullptr); },
         {VCAL_ERR_NO_MEMORY},
         VCAL_OK,
         false},
        {"input-utf16", InputToUtf8, {VCAL_ERR_NO_MEMORY}, VCAL_OK, false},
        {"utf16-chunks", ThroughUtf8Chunks, {VCAL_ERR_NO_MEMORY}, VCAL_OK, false},
        {"to-icalendar", [&] { return ToICalendar(text_); }, {VCAL_ERR_NO_MEMORY}, VCAL_OK, false},
        {"from-icalendar",
         [&] { return FromICalendar(ics); },
         {VCAL_ERR_NO_MEMORY},
         VCAL_OK,
         false},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, as all of them share the assertions inside the
        // sweep.
        SCOPED_TRACE(c.id);
        Report(c.id, Sweep(c));
    }
}

// ---- profile files

class ProfileAllocFail : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
    void TearDown() override { kv_alloc::FailAllocationAt(0); }
    void Put(const std::string& text) { vcal_test::WriteFile(path_, text); }

    vcal_test::TempDir dir_{"alloc_fail_"};
    // Built from dir_, so it has to stay declared after it: members are initialized in the order
    // of their declaration.
    std::string path_ = dir_.File("p.ini");
};

// The writer steps depend on this layout: section 1 has a timezone to update, section 2 has no
// name yet, so one is added, and section 3 does not exist. The readers use name and list from
// section 1.
constexpr const char* kProfile = "[1]\ntimezone = EST\nname = \"first user\"\n"
                                 "list = {a, b, c}\n[2]\ntimezone = CET\n";

TEST_F(ProfileAllocFail, ReadersReportTheExhaustion) {
    // One copy of the file serves all the cases, since they only read it.
    Put(kProfile);
    const Case cases[] = {
        {"profile-str",
         [&] {
             // Zeroed so that strcmp meets a terminated string even if the call fails before it
             // writes to the buffer. The full run must give the name without its quotes.
             char value[32] = {};
             int32_t code = KV_GetProfileStr(path_.c_str(), "1", "name", value, sizeof value, "");
             return Outcome{code, std::strcmp(value, "first user") == 0};
         },
         {KV_PROFILE_ERR_NO_MEMORY},
         KV_PROFILE_OK,
         false},
        {"profile-list",
         [&] {
             HList list = nullptr;
             int32_t code = KV_GetProfileStrList(path_.c_str(), "1", "list", &list, 0);
             // A failed read must leave the list null. One that is handed out is destroyed here,
             // so the next run starts clean.
             bool out = list != nullptr;
             if (list != nullptr) KV_ListDestroy(&list);
             return Outcome{code, out};
         },
         kProfileOrList, KV_PROFILE_OK, false},
        {"profile-sections",
         [&] {
             HList list = nullptr;
             int32_t code = KV_GetProfileSections(path_.c_str(), &list);
             bool out = list != nullptr;
             if (list != nullptr) KV_ListDestroy(&list);
             return Outcome{code, out};
         },
         kProfileOrList, KV_PROFILE_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Report(c.id, Sweep(c));
    }
}

// Here the result a run hands out is a changed file. A step that fails and has still touched the
// file reports its failure code together with true, which is what the sweep is there to catch.
TEST_F(ProfileAllocFail, WriterLeavesTheOldFileIntact) {
    struct Step {
        const char* id;
        std::function<int32_t()> write;
    };
    const Step steps[] = {
        {"profile-update",
         [&] { return KV_UpdateProfileStr(path_.c_str(), "1", "timezone", "PST"); }},
        {"profile-add", [&] { return KV_AddOrUpdateProfileStr(path_.c_str(), "2", "name", "x"); }},
        {"profile-section", [&] { return KV_AddSection(path_.c_str(), "3"); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        // Every step starts from the same text, whatever the step before it did.
        Put(kProfile);
        const Case c{s.id,
                     [&] {
                         int32_t code = s.write();
                         std::string now = vcal_test::ReadFile(path_);
                         // Compares the whole content, so a file cut short or emptied by a failed
                         // write counts as changed, just as a finished update does.
                         bool changed = now != kProfile;
                         // A failed run must leave the old text; a
                         // successful one is undone for the next run.
                         if (changed) Put(kProfile);
                         return Outcome{code, changed};
                     },
                     {KV_PROFILE_ERR_NO_MEMORY},
                     KV_PROFILE_OK,
                     false};
        // The sweep runs inside the loop because the case refers to s, which lasts only for this
        // turn.
        Report(s.id, Sweep(c));
    }
}

}  // namespace
