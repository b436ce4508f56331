// Parse, write with the full writer, parse again: the second tree holds
// the same calendars, items and property lines as the first.
#include "vcal/vcal_parser.h"
#include "vcal/vcal_writer.h"

#include "support/parse_text.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vcal_test::PutChar;
using vcal_test::TreePtr;

struct Parsed {
    int32_t code = -1;
    TreePtr tree;
    std::string version;
    std::string errors;
};

Parsed Parse(const std::string& text) {
    vcal_test::Parsed parsed = vcal_test::ParseText(text);
    Parsed out;
    out.code = parsed.code;
    out.tree = std::move(parsed.tree);
    // The writer refuses an empty version, so a text without a usable VERSION line is written back
    // as 1.0.
    out.version = parsed.versionFound != 0 && !parsed.version.empty() ? parsed.version : "1.0";
    out.errors = parsed.errors;
    return out;
}

// Copies the lines in list order, so a plain vector comparison checks both content and sequence. A
// node without a line becomes an empty string, as std::string must not be built from null.
std::vector<std::string> Lines(const PropertyNode* node) {
    std::vector<std::string> out;
    for (; node != nullptr; node = node->next)
        out.push_back(node->line != nullptr ? node->line : "");
    return out;
}

// One list of lines per item. Works for event and to-do nodes alike, since both carry properties
// and next.
template <typename Node>
std::vector<std::vector<std::string>> Items(const Node* node) {
    std::vector<std::vector<std::string>> out;
    for (; node != nullptr; node = node->next) out.push_back(Lines(node->properties));
    return out;
}

// The first tree's calendar as the second parse must see it: the writer's
// product line in front of the calendar's own lines, its version line after.
// Calendars are compared by list, not by keptCalendarCount: a parse that
// gave up keeps a calendar it never saw closed, which the writer closes.
void ExpectSameTree(const PTree& first, const PTree& second, const std::string& version) {
    EXPECT_EQ(second.keptEventCount, first.keptEventCount);
    EXPECT_EQ(second.keptTodoCount, first.keptTodoCount);
    const VCalendarNode* a = first.firstCalendar;
    const VCalendarNode* b = second.firstCalendar;
    // Pairs calendars by position and stops at the end of the shorter list; the check after the
    // loop catches a difference in length.
    for (int n = 0; a != nullptr && b != nullptr; a = a->next, b = b->next, ++n) {
        SCOPED_TRACE(testing::Message() << "calendar " << n);
        std::vector<std::string> expected = Lines(a->properties);
        // Stored lines keep their CRLF, so the two lines added here need it too. With one own
        // line, VERSION:1.0, the second parse must hold three: PRODID, VERSION, VERSION.
        expected.insert(expected.begin(), "PRODID:-//Corvanta Calendar\r\n");
        expected.push_back("VERSION:" + version + "\r\n");
        EXPECT_EQ(Lines(b->properties), expected);
        EXPECT_EQ(Items(b->events), Items(a->events));
        EXPECT_EQ(Items(b->todos), Items(a->todos));
    }
    // At least one pointer is null here. Both are null only when the lists had the same number of
    // calendars.
    EXPECT_EQ(a == nullptr, b == nullptr) << "calendar count differs";
}

using vcal_test::ReadFile;

TEST(RoundTrip, SmallStreamGivesTheDocumentedText) {
    const std::string stream =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:19960401T120000Z\r\n"
        "DTEND:19960401T130000Z\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    Parsed first = Parse(stream);
    ASSERT_EQ(first.code, 0) << first.errors;
    std::string text;
    ASSERT_EQ(vCal_ParseTreeToStreamPut(first.tree.get(), &text, PutChar, "1.0", nullptr), 0);
    // The writer ends each line with CRLF, and stored lines already carry one, so an empty line
    // follows each of them. BEGIN, END and the writer's own PRODID and VERSION lines get a single
    // line end.
    EXPECT_EQ(text,
              "BEGIN:VCALENDAR\r\nPRODID:-//Corvanta Calendar\r\nVERSION:1.0\r\n\r\nVERSION:1.0\r\n"
              "BEGIN:VEVENT\r\nDTSTART:19960401T120000Z\r\n\r\nDTEND:19960401T130000Z\r\n\r\n"
              "SUMMARY:Lunch\r\n\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

    Parsed second = Parse(text);
    ASSERT_TRUE(second.tree != nullptr) << second.code;
    // The empty lines and the second VERSION line must not be reported as errors when read back.
    EXPECT_EQ(second.errors, "");
    ExpectSameTree(*first.tree, *second.tree, "1.0");
}

TEST(RoundTrip, EveryCorpusFileThatParses) {
    DIR* dir = opendir(VCAL_CORPUS_DIR);
    if (dir == nullptr) GTEST_SKIP() << "no corpus at " << VCAL_CORPUS_DIR;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The size test also drops a file named just ".vcs". The comparison is case-sensitive, so
        // "A.VCS" is not picked up.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vcs") == 0) names.push_back(name);
    }
    // Closed before the assertion, which returns from the test when it fails.
    closedir(dir);
    ASSERT_FALSE(names.empty());

    int roundTripped = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Parsed first = Parse(ReadFile(std::string(VCAL_CORPUS_DIR) + "/" + name));
        // A tree without a calendar cannot be written, as the full writer answers it with
        // VCAL_ERR_NO_CALENDAR.
        if (first.tree == nullptr || first.tree->firstCalendar == nullptr) continue;
        std::string text;
        ASSERT_EQ(vCal_ParseTreeToStreamPut(first.tree.get(), &text, PutChar, first.version.c_str(),
                                            nullptr),
                  0);
        Parsed second = Parse(text);
        ASSERT_TRUE(second.tree != nullptr) << "code " << second.code;
        // Lines are written back as they were stored, so a file with faulty lines may report parse
        // errors the second time as well.
        EXPECT_TRUE(second.code == 0 || second.code == VCAL_ERR_PARSE_ERRORS) << second.code;
        ExpectSameTree(*first.tree, *second.tree, first.version);
        ++roundTripped;
    }
    // Keeps the test from passing when the loop skipped every file.
    EXPECT_GT(roundTripped, 0);
}

}  // namespace
