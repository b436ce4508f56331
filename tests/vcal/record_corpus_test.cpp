// Item records from parsed streams: every file of the shared corpus that
// parses converts (events, to-dos, their rules and occurrence lists)
// without a fault, and a stream of many items converts item by item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvlib/kv_list.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "support/byte_source.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

using vcal_test::ByteSource;

// The parse tree of text, or null when the parse gave none.
PTree* Parse(const std::string& text) {
    ByteSource stream{text};
    // The parser's return code is not looked at; a tree that stays null is the sign of failure. A
    // tree that is returned belongs to the caller, who must pass it to DestroyParseTree.
    PTreeHandle tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    uint32_t lines = 0;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    vCal_ParseTreeFromStreamGet(&tree, &stream, vcal_test::Pull, &errors, &warnings, nullptr,
                                &lines, &versionFound, version, 0);
    std::free(errors);
    std::free(warnings);
    return tree;
}

// Converts one item the way the query interface does and releases all.
void ConvertItem(const void* node, uint16_t type, const char* rule, int32_t offset,
                 size_t* converted) {
    PropertyParam record;
    // The record must start zeroed, because its flags are read and its contents released below
    // whatever the conversion managed to fill in.
    std::memset(&record, 0, sizeof record);
    ChangeFormatPTreeToCTime(node, type, &record, rule, offset);
    // Only records that pass the check and have a rule or a date list are expanded.
    if (VerifyPropertyForCTimeCompatibility(&record, nullptr, type) &&
        (record.PropertyFlags.hasRRule || record.PropertyFlags.hasRDate)) {
        TimePlaceRecurList occurrences = nullptr;
        // The remainder by 1440, the minutes in a day, leaves the minute within the day; 540
        // stands for 09:00.
        GetRecurTimeList(&occurrences, &record, record.RRuleDates, record.ExRuleDates,
                         record.RDate.Next, record.ExDate.Next, record.DTStart % 1440, 60, 0);
        if (occurrences != nullptr) KV_ListDestroy(&occurrences);
    }
    // The record goes last because the expansion above reads its lists.
    vcal_test::ReleaseRecord(&record);
    // Counts every item that got through, whatever code the conversion returned.
    ++*converted;
}

// The tree must not be null. Each calendar has its own zone rule and offset, reset on every turn
// so that one calendar's zone never reaches the next.
size_t ConvertTree(const PTree* tree) {
    size_t converted = 0;
    for (const VCalendarNode* calendar = tree->firstCalendar; calendar != nullptr;
         calendar = calendar->next) {
        char* rule = nullptr;
        int32_t offset = 0;
        GetDayLightTZ(calendar->properties, &rule, &offset);
        for (const VEventNode* e = calendar->events; e != nullptr; e = e->next)
            ConvertItem(e, VCAL_ITEM_EVENT, rule, offset, &converted);
        for (const VTodoNode* t = calendar->todos; t != nullptr; t = t->next)
            ConvertItem(t, VCAL_ITEM_TODO, rule, offset, &converted);
        // Freed only after both loops, as every item of this calendar is given the same string.
        std::free(rule);
    }
    return converted;
}

TEST(RecordCorpus, EveryParsedFileConverts) {
    std::vector<fs::path> files;
    // With an error code the iterator does not throw for a missing directory but compares equal to
    // the end, so files stays empty and the test is skipped.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VCAL_CORPUS_DIR, error))
        if (entry.path().extension() == ".vcs") files.push_back(entry.path());
    if (files.empty()) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    size_t items = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        // Binary mode keeps CR and LF bytes as they are in the file.
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        PTree* tree = Parse(text.str());
        // A file that gives no tree is passed over; the check on items after the loop keeps the
        // test from passing when nothing at all was converted.
        if (tree == nullptr) continue;
        items += ConvertTree(tree);
        DestroyParseTree(&tree);
    }
    EXPECT_GT(items, 0u);
}

TEST(RecordCorpus, ManyItemsConvertOneByOne) {
    // 100,000 items: each conversion works on its own node only.
    constexpr int kItems = 100000;
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:-05:00\r\n";
    for (int i = 0; i < kItems; ++i) {
        text += "BEGIN:VEVENT\r\nDTSTART:19960401T090000\r\nDTEND:19960401T100000\r\n"
                "SUMMARY;ENCODING=QUOTED-PRINTABLE:Item=20";
        // The number follows "=20" directly. The escape takes exactly two hex digits, so
        // "Item=2012" means "Item 12".
        text += std::to_string(i);
        // The EXDATE is a Wednesday, one of the rule's days, and 14:00 UTC is 09:00 at the
        // calendar's -05:00, the same time of day as the start.
        text += "\r\nRRULE:W1 MO WE #2\r\nEXDATE:19960403T140000Z\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    PTree* tree = Parse(text);
    // ConvertTree reads through the pointer at once, so a failed parse has to stop the test here.
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ConvertTree(tree), static_cast<size_t>(kItems));
    DestroyParseTree(&tree);
}

}  // namespace
