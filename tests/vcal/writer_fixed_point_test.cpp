// writer_fixed_point_test.cpp - a tree written and read again gives the
// same tree: the writer's text, read back (also by a reader that drops
// the empty line behind every line), writes the same text again, and the
// items convert to the same records. The fixtures are lines that once
// came back changed: a fold behind an empty line, and a quoted-printable
// value whose "=" a 0 byte left at the end of its line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_writer.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
    PTree* tree = nullptr;
    int32_t code = -1;
    ~Tree() {
        if (tree) DestroyParseTree(&tree);
    }
};

void Parse(const std::string& text, Tree* out) {
    vCal_MemoryStream source{text.data(), text.data() + text.size()};
    char* errors = nullptr;
    char* warnings = nullptr;
    uint32_t lines = 0;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    out->code = vCal_ParseTreeFromStreamGet(&out->tree, &source, vCal_MemoryNextByte, &errors,
                                            &warnings, nullptr, &lines, &versionFound, version, 0);
    free(errors);
    free(warnings);
}

int32_t Put(void* stream, char c) {
    static_cast<std::string*>(stream)->push_back(c);
    return 0;
}

// Written as vcal cat writes it: the tree's own product and version lines
// give way to the writer's.
std::string Write(PTree* tree) {
    for (VCalendarNode* calendar = tree->firstCalendar; calendar; calendar = calendar->next) {
        PropertyNode** link = &calendar->properties;
        while (PropertyNode* node = *link) {
            if (node->id != VCAL_PROP_PRODID && node->id != VCAL_PROP_VERSION) {
                link = &node->next;
                continue;
            }
            *link = node->next;
            free(node->line);
            free(node);
        }
    }
    std::string text;
    EXPECT_EQ(vCal_ParseTreeToStreamPut(tree, &text, Put, "1.0", nullptr), 0);
    return text;
}

std::string WithoutEmptyLines(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line != "\r") out += line + "\n";
    return out;
}

// What a person sees of each item: its kind, texts and times.
std::vector<std::string> Items(PTree* tree) {
    std::vector<std::string> items;
    auto add = [&](const void* node, uint16_t type) {
        PropertyParam record;
        ChangeFormatPTreeToCTime(node, type, &record, nullptr, 0);
        auto text = [](const char* t) { return std::string(t ? t : "(none)"); };
        items.push_back(std::to_string(type) + "|" + text(record.Summary) + "|" +
                        text(record.Description) + "|" + text(record.Location) + "|" +
                        std::to_string(record.DTStart) + "|" + std::to_string(record.DTEnd) + "|" +
                        std::to_string(record.Class) + "|" + record.Status);
        vcal_test::ReleaseRecord(&record);
    };
    for (VCalendarNode* c = tree->firstCalendar; c; c = c->next) {
        for (VEventNode* e = c->events; e; e = e->next) add(e, VCAL_ITEM_EVENT);
        for (VTodoNode* t = c->todos; t; t = t->next) add(t, VCAL_ITEM_TODO);
    }
    return items;
}

// Checks the fixed point for one text; returns the first written text.
std::string ExpectFixedPoint(const std::string& text) {
    Tree original;
    Parse(text, &original);
    if (original.tree == nullptr) return "";
    const std::vector<std::string> items = Items(original.tree);
    const std::string first = Write(original.tree);
    for (const std::string& again : {first, WithoutEmptyLines(first)}) {
        Tree reread;
        Parse(again, &reread);
        EXPECT_EQ(reread.code, VCAL_OK);
        if (reread.tree == nullptr) continue;
        EXPECT_EQ(Items(reread.tree), items);
        EXPECT_EQ(Write(reread.tree), first);
    }
    return first;
}

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n"
                          "DTSTART:19960401T100000Z\r\nDTEND:19960401T110000Z\r\n";
const std::string kTail = "END:VEVENT\r\nEND:VCALENDAR\r\n";

TEST(WriterFixedPoint, LinesThatOnceCameBackChanged) {
    struct Case {
        const char* id;
        std::string body;
        const char* kept;  // a line the written text must hold at a line start
    };
    const Case cases[] = {
        {"fold-behind-empty-line", "SUMMARY:a\r\n\r\n UID:123\r\n", "\nUID:123\r\n"},
        {"tab-fold-behind-empty-line", "SUMMARY:a\r\n\r\n\tUID:123\r\n", "\nUID:123\r\n"},
        {"qp-equals-then-nul",
         std::string("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:abc=\0", 43) + "\r\nCLASS:PUBLIC\r\n",
         "\nCLASS:PUBLIC\r\n"},
        {"qp-equals-nul-inside",
         std::string("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:x=\0zz", 43) + "\r\nCLASS:PRIVATE\r\n",
         "\nCLASS:PRIVATE\r\n"},
        {"plain-equals-kept", "SUMMARY:1+1=\r\nCLASS:PUBLIC\r\n", "\nSUMMARY:1+1=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string first = ExpectFixedPoint(kHead + c.body + kTail);
        EXPECT_NE(first.find(c.kept), std::string::npos) << first;
    }
}

// Every fixture and corpus file that the parser reads through to its end.
TEST(WriterFixedPoint, EveryReadableFile) {
    std::vector<fs::path> files;
    for (const char* dir : {VCAL_TEST_DATA_DIR, VCAL_CORPUS_DIR}) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".vcs")
                files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty());
    size_t checked = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        Tree probe;
        Parse(text.str(), &probe);
        if (probe.tree == nullptr ||
            (probe.code != VCAL_OK && probe.code != VCAL_ERR_PARSE_ERRORS) ||
            probe.tree->firstCalendar == nullptr)
            continue;
        ExpectFixedPoint(text.str());
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
