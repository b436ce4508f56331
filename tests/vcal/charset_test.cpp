// Text as people wrote it: one table of property values in every form
// phones, PIM exports and web pages write them, each read through the
// parser into an item record and through `vcal list`, with the exact
// UTF-8 that must come out; then the pieces on their own (value
// conversion, whole inputs, the converting byte source) and the way back
// out through the export.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_source.h"
#include "support/calendar_text.h"
#include "support/parse_text.h"
#include "support/text_cases.h"
#include "kvlib/kv_list.h"
#include "vcal/export_internal.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_export.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_repair.h"
#include "vcal/vcal_writer.h"

namespace {

using vcal_test::Block;
using vcal_test::Calendar;
using vcal_test::Cases;
using vcal_test::FileOf;
using vcal_test::Form;
using vcal_test::kRep;
using vcal_test::Lines;
using vcal_test::TextCase;

// Owns the strings and lists a conversion puts into r. The struct can still be copied implicitly,
// but a copy would share those pointers and both destructors would release them, so keep each
// Record in one place and pass &r.
struct Record {
    PropertyParam r;
    // Zeroing comes first because the destructor looks at every pointer even when no conversion
    // ran or one failed halfway. A field nobody set must read as null there.
    Record() { std::memset(&r, 0, sizeof r); }
    ~Record() {
        vCal_FreePropertyParam(&r);
        // The two date lists are released only if they are still non-null after the general
        // release, so this works whether or not that call has already dealt with them.
        if (r.RRuleDates != nullptr) KV_ListDestroy(&r.RRuleDates);
        if (r.ExRuleDates != nullptr) KV_ListDestroy(&r.ExRuleDates);
    }
};

// The first event's Summary ("<no tree>" / "<null>" when there is none).
std::string FirstSummary(const PTree* tree) {
    // Each missing step has its own marker, so a failed comparison shows where the path broke off.
    // The first two conditions share "<no tree>"; a calendar without events gives "<no event>".
    if (tree == nullptr || tree->firstCalendar == nullptr) return "<no tree>";
    const VEventNode* event = tree->firstCalendar->events;
    if (event == nullptr) return "<no event>";
    Record record;
    EXPECT_EQ(ChangeFormatPTreeToCTime(event, VCAL_ITEM_EVENT, &record.r, nullptr, 0), 0);
    // The returned std::string is built before record is destroyed, so the text is copied out
    // while Summary is still owned. Returning the pointer itself would leave it dangling.
    return record.r.Summary != nullptr ? record.r.Summary : "<null>";
}

// Parses through the given source and returns the tree.
vcal_test::TreePtr ParseFrom(void* stream, vCal_NextByteGetFunc next) {
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    // The stream and its reader are passed as a pair: next must be the function that understands
    // the object behind stream, since the void pointer carries no type.
    const int32_t code = vCal_ParseTreeFromStreamGet(&tree, stream, next, &errors, &warnings,
                                                     nullptr, nullptr, &versionFound, version, 0);
    // The parser's message is put into the failure text before the buffer is freed. EXPECT is used
    // rather than ASSERT because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(code, 0) << (errors != nullptr ? errors : "");
    std::free(errors);
    std::free(warnings);
    // Ownership passes to the TreePtr here, also when the parse failed and tree is still null;
    // callers must therefore cope with a null tree.
    return vcal_test::TreePtr(tree);
}

// The file in memory made UTF-8 first, as a caller holding it would.
std::string SummaryThroughMemory(const std::string& file) {
    char* converted = nullptr;
    size_t size = 0;
    // A null converted with code 0 is no error: it means the input was plain and needed no copy.
    // The next step then falls back to the file's own bytes.
    EXPECT_EQ(vCal_InputToUtf8(file.data(), file.size(), &converted, &size, nullptr), 0);
    std::string text = converted != nullptr ? std::string(converted, size) : file;
    std::free(converted);
    // The memory stream only points into text, so text has to outlive the parse. The temporary
    // TreePtr on the next line lives to the end of that statement, long enough for FirstSummary to
    // read the tree.
    vCal_MemoryStream source{text.data(), text.data() + text.size()};
    return FirstSummary(ParseFrom(&source, vCal_MemoryNextByte).get());
}

// The file through the converting byte source over a one-byte callback.
std::string SummaryThroughStream(const std::string& file) {
    vcal_test::ByteSource inner{file};
    vCal_Utf8Stream stream;
    // The order is open, read, close. The stream keeps the address of inner, so inner is declared
    // first and is still alive when the stream is closed.
    EXPECT_EQ(vCal_Utf8StreamOpen(&stream, &inner, vcal_test::Pull), 0);
    std::string summary = FirstSummary(ParseFrom(&stream, vCal_Utf8NextByte).get());
    vCal_Utf8StreamClose(&stream);
    return summary;
}

// Runs of a text of a fixed length, as a file read piece by piece.
struct Pieces {
    std::string text;
    // Must be at least 1. With 0, Refill would report success with an empty run and never move on,
    // so a reader would not reach the end.
    size_t length;
    size_t at = 0;
    // Hands out a window into text without copying, so a Pieces object must stay where it is, with
    // text unchanged, while a reader holds a run. With 16 bytes and length 7 the runs are 7, 7 and
    // 2 bytes, then the end code.
    static int32_t Refill(void* self, const char** next, const char** end) {
        auto* p = static_cast<Pieces*>(self);
        // At the end next and end are left untouched, and at is not moved, so asking again gives
        // the same code each time.
        if (p->at >= p->text.size()) return VCAL_ERR_END_OF_STREAM;
        const size_t take = std::min(p->length, p->text.size() - p->at);
        *next = p->text.data() + p->at;
        *end = *next + take;
        // Moves by take rather than by length, so at stops exactly at the size of the text after a
        // short last run.
        p->at += take;
        return 0;
    }
};

// Every byte the converting run source gives for text cut into runs.
std::string ThroughChunks(const std::string& text, size_t length, int32_t* encoding = nullptr) {
    Pieces pieces{text, length};
    // The source starts with an empty window, so there is nothing to read until Refill supplies
    // the first run.
    vCal_ChunkStream source{{nullptr, nullptr}, Pieces::Refill, &pieces};
    vCal_Utf8Chunks chunks;
    EXPECT_EQ(vCal_Utf8ChunksOpen(&chunks, &source), 0);
    std::string out;
    char byte = 0;
    int32_t rc;
    while ((rc = vCal_ChunkNextByte(&chunks.stream, &byte)) == 0) out += byte;
    EXPECT_EQ(rc, VCAL_ERR_END_OF_STREAM);
    // The end must be lasting: a reader that asks once more after the end code may not get a stale
    // byte or start a new run.
    EXPECT_EQ(vCal_ChunkNextByte(&chunks.stream, &byte), VCAL_ERR_END_OF_STREAM) << "asked again";
    // Read after the text is drained but before the close, while the chunks object still describes
    // this input.
    if (encoding != nullptr) *encoding = chunks.encoding;
    vCal_Utf8ChunksClose(&chunks);
    return out;
}

// The file parsed through the converting run source, in runs of 7 bytes.
std::string SummaryThroughChunks(const std::string& file) {
    // Seven is odd on purpose of the check: in UTF-16 the second run begins at byte 7, in the
    // middle of a two-byte unit, so units and multi-byte characters have to be joined across runs.
    Pieces pieces{file, 7};
    vCal_ChunkStream source{{nullptr, nullptr}, Pieces::Refill, &pieces};
    vCal_Utf8Chunks chunks;
    EXPECT_EQ(vCal_Utf8ChunksOpen(&chunks, &source), 0);
    std::string summary = FirstSummary(ParseFrom(&chunks.stream, vCal_ChunkNextByte).get());
    vCal_Utf8ChunksClose(&chunks);
    return summary;
}

// `vcal list --json FILE`, or null when the tool is not there to run.
struct ToolOutput {
    // Separates "could not be run" from "ran and failed". Tests skip on the first and assert on
    // status for the second; status stays -1 when the tool did not exit normally, for example when
    // a signal ended it.
    bool ran = false;
    int status = -1;
    std::string out;
};

// Writes the bytes to a temporary file, runs the tool on it through the shell and collects
// standard output. Each early return leaves ran false, so callers have to look at ran before they
// judge the output.
ToolOutput RunList(const std::string& file, bool json) {
    ToolOutput result;
    const std::string tool = std::string(VCAL_BINARY_DIR) + "/tools/vcal";
    if (access(tool.c_str(), X_OK) != 0) return result;
    // A writable array, because mkstemp replaces the six X characters in place with the name it
    // created.
    char path[] = "/tmp/vcal-charset-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return result;
    EXPECT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    close(fd);
    // TZ=UTC keeps the listing independent of the zone of the machine. Standard error is dropped,
    // so out holds the listing or the JSON alone and can be parsed directly.
    const std::string command =
        "TZ=UTC '" + tool + "' list " + (json ? "--json " : "") + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
        char buffer[4096];
        size_t got;
        // The pipe is read to its end before pclose. Closing it early could stop the tool in the
        // middle of its output and change its exit status.
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.out.append(buffer, got);
        // pclose waits for the command, and its result is a wait status rather than an exit code,
        // hence the unpacking two lines below.
        const int status = pclose(pipe);
        result.ran = true;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Only after pclose, since the tool opens the file by its path and may do so at any moment
    // until it has finished.
    unlink(path);
    return result;
}

// The whole of a file ("" when it cannot be read).
std::string ReadWhole(const std::string& path) {
    // Binary mode keeps CR, LF and zero bytes as they stand; the UTF-16 files in particular would
    // not survive a translation of line ends.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The items of a `vcal list --json` answer for one file (the items may
// stand at the top or inside the file's entry).
nlohmann::json ItemsOf(const nlohmann::json& list) {
    // contains is asked before each lookup because operator[] on a const json object requires that
    // the key exists.
    if (list.contains("items")) return list["items"];
    if (list.contains("files") && list["files"].is_array() && !list["files"].empty() &&
        list["files"][0].contains("items"))
        return list["files"][0]["items"];
    // An empty array rather than null, so that a size check in a test fails with a clear count
    // instead of an exception.
    return nlohmann::json::array();
}

// What `vcal list` shows of a title on its one line.
std::string OnOneLine(std::string text) {
    // Works on its own copy of the text. A title such as "two" and "lines" with a break between
    // them is compared as "two lines".
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Three ways lead to the same record: the whole file converted in memory, the byte source, and
// runs of seven bytes. Comparing each with the same expected text shows which one differs, and the
// trace names the case.
TEST(Charset, EveryFormReachesTheRecordAsUtf8) {
    for (const TextCase& c : Cases()) {
        SCOPED_TRACE(c.id);
        const std::string file = FileOf(c);
        EXPECT_EQ(SummaryThroughMemory(file), c.expected);
        EXPECT_EQ(SummaryThroughStream(file), c.expected);
        EXPECT_EQ(SummaryThroughChunks(file), c.expected);
        // Only plain files can also go to the parser without conversion; the other forms have to
        // be turned into UTF-8 before it can read them.
        if (c.form == Form::kPlain) {
            // Parsed as it is, too, which is how the plug-in reads a page.
            EXPECT_EQ(FirstSummary(vcal_test::ParseText(file).tree.get()), c.expected);
        }
    }
}

TEST(Charset, EveryFormReachesTheToolAsUtf8) {
    for (const TextCase& c : Cases()) {
        SCOPED_TRACE(c.id);
        const std::string file = FileOf(c);
        ToolOutput json = RunList(file, true);
        // Leaves the whole test at the first case, not just this turn of the loop. The missing
        // tool is not a failure, as the record tests cover the same table without it.
        if (!json.ran) GTEST_SKIP() << "tools/vcal is not built";
        ASSERT_EQ(json.status, 0) << json.out;
        // accept is asked first because parse throws on malformed text, which would hide the
        // output that this assertion prints.
        ASSERT_TRUE(nlohmann::json::accept(json.out)) << json.out;
        const nlohmann::json list = nlohmann::json::parse(json.out);
        const nlohmann::json items = ItemsOf(list);
        ASSERT_EQ(items.size(), 1u) << json.out;
        EXPECT_EQ(items[0].value("summary", "<none>"), c.expected);

        ToolOutput text = RunList(file, false);
        ASSERT_EQ(text.status, 0);
        // Only the first line is examined. If there is no line end, find gives npos and substr
        // takes the whole output.
        const std::string line = text.out.substr(0, text.out.find('\n'));
        const std::string title = OnOneLine(c.expected);
        // Guards the subtraction below: with a line shorter than the title the unsigned difference
        // would wrap to a huge offset and substr would throw.
        ASSERT_GE(line.size(), title.size()) << line;
        // Compares the tail of the line only, so whatever the tool prints ahead of the title does
        // not matter to this test.
        EXPECT_EQ(line.substr(line.size() - title.size()), title) << line;
    }
}

// The title literal is split before "31mc" because a hex escape takes every hex digit that
// follows: \x9B31 would be read as one oversized escape instead of the byte 9B and the text "31".
TEST(Charset, TheToolMakesControlsHarmlessOnTheTerminal) {
    // ESC and the C1 CSI (U+009B) would start terminal commands; both
    // reach the record as written and the terminal as "?".
    const TextCase c{"controls",
                     ":a\x1B[2Jb\xC2\x9B"
                     "31mc \xC3\xA9",
                     ""};
    ToolOutput text = RunList(FileOf(c), false);
    if (!text.ran) GTEST_SKIP() << "tools/vcal is not built";
    ASSERT_EQ(text.status, 0);
    const std::string line = text.out.substr(0, text.out.find('\n'));
    // ESC is one byte and the C1 control is two, C2 9B, yet each becomes a single "?". The
    // accented letter, also two bytes, has to come through unchanged.
    const std::string shown = "a?[2Jb?31mc \xC3\xA9";
    ASSERT_GE(line.size(), shown.size()) << line;
    EXPECT_EQ(line.substr(line.size() - shown.size()), shown) << line;
    // Looks at the complete output, not just the title line. The loop variable is unsigned so that
    // bytes from 0x80 up compare as their true values.
    for (unsigned char byte : text.out) EXPECT_NE(byte, 0x1B);

    ToolOutput json = RunList(FileOf(c), true);
    ASSERT_TRUE(nlohmann::json::accept(json.out)) << json.out;
    const nlohmann::json items = ItemsOf(nlohmann::json::parse(json.out));
    ASSERT_EQ(items.size(), 1u) << json.out;
    // The JSON form is for programs, so after parsing it must give back the controls exactly as
    // written, unlike the terminal form above.
    EXPECT_EQ(items[0].value("summary", "<none>"), "a\x1B[2Jb\xC2\x9B"
                                                   "31mc \xC3\xA9");
}

// What `vcal list` shows for a file: the titles, in order.
std::vector<std::string> ListedTitles(const std::string& path) {
    std::vector<std::string> titles;
    // The file is read and written out again by RunList, so the tool sees the same bytes under a
    // temporary name. An empty result means that the tool did not run, its output was no valid
    // JSON, or there were no items.
    ToolOutput json = RunList(ReadWhole(path), true);
    if (!json.ran || !nlohmann::json::accept(json.out)) return titles;
    const nlohmann::json list = nlohmann::json::parse(json.out);
    for (const auto& item : ItemsOf(list))
        titles.push_back(item["summary"].is_string() ? item["summary"].get<std::string>() : "-");
    return titles;
}

TEST(Charset, FilesInEveryCharacterSetShowInTheTool) {
    // An empty input serves as a probe: only ran matters here, not what the tool makes of an empty
    // file.
    if (!RunList("", true).ran) GTEST_SKIP() << "tools/vcal is not built";
    const std::string data = std::string(VCAL_TEST_DATA_DIR) + "/charset/";
    // One title for each item of the file, in listing order. The fourth literal is split after
    // \x9F because the next letter, "e", is a hex digit and would be drawn into the escape.
    const std::vector<std::string> every = {
        "R\xC3\xA9union \xC3\xA0 M\xC3\xBCnchen",
        "\xE4\xBC\x9A\xE8\xAD\xB0\xEF\xBC\x9A\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "It\xE2\x80\x99s caf\xC3\xA9 time \xE2\x82\xAC 5",
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln \xE2\x98\x83 and \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "Check 1+1=2 and E=MC2",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
    };
    EXPECT_EQ(ListedTitles(data + "every-charset.vcs"), every);
    // The same title is expected from all three encodings. Its last character, U+1D11E, lies
    // beyond 16 bits, so the UTF-16 files need a surrogate pair for it, which must come out as one
    // four-byte sequence.
    const std::vector<std::string> one = {
        "R\xC3\xA9union \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9D\x84\x9E"};
    for (const char* name : {"utf8-mark.vcs", "utf16le-mark.vcs", "utf16be-mark.vcs"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ListedTitles(data + name), one);
    }

    // Real files of phones and PIM tools, where the shared corpus is.
    const std::string corpus = VCAL_CORPUS_DIR;
    // Returns instead of skipping, so the checks already made on the bundled files still count as
    // a pass when the corpus is absent.
    if (access((corpus + "/011-horde-charset2.vcs").c_str(), R_OK) != 0) return;
    EXPECT_EQ(ListedTitles(corpus + "/011-horde-charset2.vcs"), std::vector<std::string>{"m\xC3\xB6"
                                                                                         "chen"});
}

// The texts of the first item of a file read the lenient way (repaired,
// then parsed): its summary and description ("-" for none).
std::pair<std::string, std::string> RepairedTexts(const std::string& path) {
    const std::string file = ReadWhole(path);
    vCal_RepairResult repaired{};
    // On success the repaired text belongs to the caller until vCal_FreeRepairResult, so the
    // failure path has nothing to parse.
    if (vCal_RepairMemory(file.data(), file.size(), &repaired) != 0) return {"<unrepaired>", ""};
    vCal_MemoryStream source{repaired.text, repaired.text + repaired.length};
    vcal_test::TreePtr tree = ParseFrom(&source, vCal_MemoryNextByte);
    // The repaired text goes before the tree is read, so everything below relies on the tree
    // holding its own copies and not pointing into that buffer.
    vCal_FreeRepairResult(&repaired);
    if (tree == nullptr || tree->firstCalendar == nullptr) return {"<no tree>", ""};
    const VCalendarNode& calendar = *tree->firstCalendar;
    // Takes the first event, or the first to-do if there is no event. The pointer loses its type
    // here, so the item type passed to the conversion below must be chosen by the same condition.
    const void* node = calendar.events != nullptr ? static_cast<const void*>(calendar.events)
                                                  : static_cast<const void*>(calendar.todos);
    if (node == nullptr) return {"<no item>", ""};
    Record record;
    ChangeFormatPTreeToCTime(node, calendar.events != nullptr ? VCAL_ITEM_EVENT : VCAL_ITEM_TODO,
                             &record.r, nullptr, 0);
    // Null and empty stay distinct: "-" means the property is absent, while "" means it is there
    // with no text. The corpus table uses both.
    auto text = [](const char* t) { return std::string(t != nullptr ? t : "-"); };
    return {text(record.r.Summary), text(record.r.Description)};
}

TEST(Charset, CorpusTextsAsTheirWritersMeantThem) {
    const std::string corpus = VCAL_CORPUS_DIR;
    if (access((corpus + "/011-horde-charset2.vcs").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no corpus at " << corpus;
    // Named pieces keep each hex escape apart from the letters after it; written in one literal,
    // \xBC followed by "c" would be read as a longer escape.
    const std::string o = "\xC3\xB6", u = "\xC3\xBC", a = "\xC3\xA4";
    const std::string lorem = "L" + o + "remips" + u + "md" + o + "l" + o + "rsit" + a + "met,c" +
                              o + "nsectet" + u + "er" + a + "dipiscingelit.Aliq" + u + a + "ms" +
                              o + "llicit" + u + "dinf" + a + u + "cib" + u + "sm" + a + u + "ris" +
                              a + "met.";
    struct Case {
        const char* file;
        std::string summary;
        std::string description;
    };
    // A description of "-" expects no such property and "" expects an empty one. Both texts are
    // exact, so stray bytes from a wrong character set or a badly joined soft break show up as a
    // mismatch.
    const Case cases[] = {
        {"011-horde-charset2.vcs", "m" + o + "chen", "-"},
        {"053-zcsfbml-sonyericsson-qp-latin1.vcs", "Tandl" + a + "kare", ""},
        // A soft line break between the two bytes of one character.
        {"015-horde-line-folding-5.vcs", "-", lorem + " " + lorem},
        {"019-horde-syncml-p900-todo.vcs", "clienttask1", "Aumlaut: \xC3\x84"},
        {"021-horde-syncml-outlook-bare-vevent.vcs", "new year all day client1",
         "Test Aumlaut: \xC3\x84"},
        {"067-symbian-shiftjis-qp.vcs", "-",
         "\xE3\x82\xBD\xE3\x82\xBD\xE3\x82\xBD\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"
         "\xE3\x81\x88\xE3\x81\x8A\xE3\x82\xBD\xE3\x82\xBD\xE3\x82\xBD\xE3\x81\x8B"
         "\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93\xE3\x82\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto texts = RepairedTexts(corpus + "/" + c.file);
        EXPECT_EQ(texts.first, c.summary);
        EXPECT_EQ(texts.second, c.description);
    }
}

// Every item's texts, in order: summary, description, location.
std::vector<std::string> AllTexts(const PTree* tree) {
    std::vector<std::string> texts;
    if (tree == nullptr || tree->firstCalendar == nullptr) return texts;
    // Adds exactly three entries for an item, with "-" for a missing text, so positions stay
    // aligned when two trees are compared.
    auto add = [&texts](const void* node, uint16_t type) {
        Record record;
        ChangeFormatPTreeToCTime(node, type, &record.r, nullptr, 0);
        for (const char* t : {record.r.Summary, record.r.Description, record.r.Location})
            texts.push_back(t != nullptr ? t : "-");
    };
    // All events come before all to-dos, whatever their order in the file. Both sides of a
    // comparison go through here, so they are ordered alike.
    for (const VEventNode* e = tree->firstCalendar->events; e != nullptr; e = e->next)
        add(e, VCAL_ITEM_EVENT);
    for (const VTodoNode* t = tree->firstCalendar->todos; t != nullptr; t = t->next)
        add(t, VCAL_ITEM_TODO);
    return texts;
}

TEST(Charset, TheWriterKeepsEveryByte) {
    // The writer sends the lines as they were received (drag-out and
    // `vcal cat`): written and read again, every text is the same.
    const std::string file =
        ReadWhole(std::string(VCAL_TEST_DATA_DIR) + "/charset/every-charset.vcs");
    vcal_test::Parsed first = vcal_test::ParseText(file);
    ASSERT_NE(first.tree, nullptr) << first.errors;
    std::string written;
    ASSERT_EQ(
        vCal_ParseTreeToStreamPut(first.tree.get(), &written, vcal_test::PutChar, "1.0", nullptr),
        0);
    vcal_test::Parsed again = vcal_test::ParseText(written);
    ASSERT_NE(again.tree, nullptr) << again.errors;
    const std::vector<std::string> before = AllTexts(first.tree.get());
    // Six items with three texts each. Without this count, two trees that both lost their items
    // would compare as equal.
    EXPECT_EQ(before.size(), 18u);
    // Compares decoded texts, not the written bytes, so it shows that a second reading yields the
    // same values.
    EXPECT_EQ(AllTexts(again.tree.get()), before);
}

// ------------------------------------------------------------ the pieces

std::string ToUtf8(const std::string& bytes, const char* charset, const char* fallback = nullptr,
                   int32_t* how = nullptr) {
    char* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(vCal_TextToUtf8(bytes.data(), bytes.size(), charset, fallback, &out, &size, how), 0);
    if (out == nullptr) return "<null>";
    std::string text(out, size);
    // Also checks the terminator: strlen equals size only if no zero byte lies inside and one
    // stands directly after the last byte.
    EXPECT_EQ(std::strlen(out), size) << "no 0 byte inside the result";
    std::free(out);
    return text;
}

TEST(Charset, ValueConversionSaysHowItReadTheBytes) {
    struct Case {
        const char* id;
        std::string bytes;
        const char* charset;
        const char* fallback;
        std::string text;
        // The way the bytes were read, with VCAL_TEXT_REPLACED added on top when at least one byte
        // had to be replaced.
        int32_t how;
    };
    // The bytes are chosen to tell sets apart: A4 is the euro sign in ISO-8859-15, and E9 is "é"
    // in WINDOWS-1252 but a Cyrillic letter in KOI8-R. The five malformed bytes C0 AF ED A0 80
    // give five replacements, one for each byte. Values with a zero byte pass their length
    // explicitly, as a plain literal would end at the zero.
    const Case cases[] = {
        {"empty", "", nullptr, nullptr, "", VCAL_TEXT_ASCII},
        {"ascii", "plain", nullptr, nullptr, "plain", VCAL_TEXT_ASCII},
        {"declared", "\xE9", "iso-8859-15", nullptr, "\xC3\xA9", VCAL_TEXT_DECLARED},
        {"declared-with-blanks-and-quotes", "\xA4", " \"ISO-8859-15\" ", nullptr, "\xE2\x82\xAC",
         VCAL_TEXT_DECLARED},
        {"default", "\xE9", nullptr, "ISO-8859-15", "\xC3\xA9", VCAL_TEXT_DEFAULT},
        {"declared-before-default", "\xE9", "WINDOWS-1252", "KOI8-R", "\xC3\xA9",
         VCAL_TEXT_DECLARED},
        {"utf8", "\xC3\xA9", nullptr, nullptr, "\xC3\xA9", VCAL_TEXT_UTF8},
        {"fallback", "\xE9", nullptr, nullptr, "\xC3\xA9", VCAL_TEXT_FALLBACK},
        {"unknown-set", "\xE9", "NO-SUCH-SET", nullptr, "\xC3\xA9", VCAL_TEXT_FALLBACK},
        {"iconv-options-refused", "\xE9", "UTF-8//IGNORE", nullptr, "\xC3\xA9", VCAL_TEXT_FALLBACK},
        {"undefined-windows-byte", "a\x81", "WINDOWS-1252", nullptr, std::string("a") + kRep,
         VCAL_TEXT_DECLARED + VCAL_TEXT_REPLACED},
        {"zero-byte", std::string("a\0b", 3), nullptr, nullptr, std::string("a") + kRep + "b",
         VCAL_TEXT_UTF8 + VCAL_TEXT_REPLACED},
        {"zero-byte-declared", std::string("a\0b", 3), "KOI8-R", nullptr,
         std::string("a") + kRep + "b", VCAL_TEXT_DECLARED + VCAL_TEXT_REPLACED},
        {"overlong-and-surrogate", "\xC0\xAF\xED\xA0\x80", "UTF-8", nullptr,
         std::string(kRep) + kRep + kRep + kRep + kRep, VCAL_TEXT_DECLARED + VCAL_TEXT_REPLACED},
        {"stateful-set", "\x1B$B$\"\x1B(B!", "ISO-2022-JP", nullptr, "\xE3\x81\x82!",
         VCAL_TEXT_DECLARED},
        {"utf16-value", std::string("\xD8\x34\xDD\x1E", 4), "UTF-16BE", nullptr, "\xF0\x9D\x84\x9E",
         VCAL_TEXT_DECLARED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starts at a value outside the expected ones, so a call that never sets how is noticed.
        int32_t how = -1;
        EXPECT_EQ(ToUtf8(c.bytes, c.charset, c.fallback, &how), c.text);
        EXPECT_EQ(how, c.how);
    }
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(vCal_TextToUtf8(nullptr, 1, nullptr, nullptr, &out, nullptr, nullptr),
              VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_TextToUtf8("a", 1, nullptr, nullptr, nullptr, nullptr, nullptr),
              VCAL_ERR_NULL_ARG);
    // No bytes at all count as valid UTF-8, even with a null pointer.
    EXPECT_EQ(vCal_IsUtf8(nullptr, 0), 1);
    // F4 90 80 80 decodes to 0x110000, one past the last code point; the next line takes the last
    // one itself, F4 8F BF BF.
    EXPECT_EQ(vCal_IsUtf8("\xF4\x90\x80\x80", 4), 0);  // past U+10FFFF
    EXPECT_EQ(vCal_IsUtf8("\xF4\x8F\xBF\xBF", 4), 1);
}

TEST(Charset, LongValuesConvertWhole) {
    // Longer than one piece of the conversion, with a character across
    // every piece boundary.
    std::string bytes;
    std::string expected;
    // Each turn adds three bytes, 60000 in all, and the result has 80000. As three does not divide
    // a power of two, boundaries at such sizes fall at shifting places within the pattern, also
    // between the two bytes of the character.
    for (int i = 0; i < 20000; ++i) {
        bytes += "\x82\xA0x";  // Shift_JIS "あ" and "x"
        expected += "\xE3\x81\x82x";
    }
    EXPECT_EQ(ToUtf8(bytes, "Shift_JIS"), expected);
}

TEST(Charset, WholeInputs) {
    struct Case {
        const char* id;
        std::string input;
        int32_t encoding;
        // False means that the call returns a null buffer and the caller goes on using its own
        // input, which is why text is left empty in those rows.
        bool copied;
        std::string text;
    };
    // Worked example for the pair: 34 D8 1E DD is D834 DD1E in little-endian order, giving 0x10000
    // + (0x34 << 10) + 0x11E = 0x1D11E, or F0 9D 84 9E in UTF-8. Half a pair, an odd last byte and
    // a zero unit each become one replacement character.
    const Case cases[] = {
        {"plain", "BEGIN", VCAL_INPUT_PLAIN, false, ""},
        {"empty", "", VCAL_INPUT_PLAIN, false, ""},
        {"utf8-mark", "\xEF\xBB\xBFok", VCAL_INPUT_UTF8_BOM, true, "ok"},
        {"utf8-mark-only", "\xEF\xBB\xBF", VCAL_INPUT_UTF8_BOM, true, ""},
        {"le-mark",
         std::string("\xFF\xFE"
                     "a\0\xAC\x20",
                     6),
         VCAL_INPUT_UTF16LE, true, "a\xE2\x82\xAC"},
        {"be-mark", std::string("\xFE\xFF\0a\x20\xAC", 6), VCAL_INPUT_UTF16BE, true,
         "a\xE2\x82\xAC"},
        {"le-no-mark", std::string("B\0E\0", 4), VCAL_INPUT_UTF16LE, true, "BE"},
        {"be-no-mark", std::string("\0B\0E", 4), VCAL_INPUT_UTF16BE, true, "BE"},
        {"pair", std::string("\xFF\xFE\x34\xD8\x1E\xDD", 6), VCAL_INPUT_UTF16LE, true,
         "\xF0\x9D\x84\x9E"},
        {"lone-high-then-text",
         std::string("\xFF\xFE\x34\xD8"
                     "a\0",
                     6),
         VCAL_INPUT_UTF16LE, true, std::string(kRep) + "a"},
        {"lone-low", std::string("\xFF\xFE\x1E\xDD", 4), VCAL_INPUT_UTF16LE, true, kRep},
        {"high-at-end", std::string("\xFF\xFE\x34\xD8", 4), VCAL_INPUT_UTF16LE, true, kRep},
        {"odd-last-byte",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         VCAL_INPUT_UTF16LE, true, std::string("a") + kRep},
        {"nul-unit",
         std::string("\xFF\xFE"
                     "a\0\0\0",
                     6),
         VCAL_INPUT_UTF16LE, true, std::string("a") + kRep},
        {"zero-then-control-is-plain", std::string("\0\x01", 2), VCAL_INPUT_PLAIN, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A non-null start value proves that plain input sets the pointer to null itself. ASSERT
        // on the call matters too: it leaves the test before this made-up pointer could reach
        // free.
        char* out = reinterpret_cast<char*>(1);
        size_t size = 99;
        int32_t encoding = -1;
        ASSERT_EQ(vCal_InputToUtf8(c.input.data(), c.input.size(), &out, &size, &encoding), 0);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(out != nullptr, c.copied);
        if (out != nullptr) {
            EXPECT_EQ(std::string(out, size), c.text);
            // The terminator lies one past size and is not counted in it, so the result can also
            // be used as a C string.
            EXPECT_EQ(out[size], '\0');
        }
        std::free(out);

        // The byte source gives the same bytes (the input itself when plain).
        vcal_test::ByteSource inner{c.input};
        vCal_Utf8Stream stream;
        ASSERT_EQ(vCal_Utf8StreamOpen(&stream, &inner, vcal_test::Pull), 0);
        std::string streamed;
        char byte = 0;
        int32_t rc;
        while ((rc = vCal_Utf8NextByte(&stream, &byte)) == 0) streamed += byte;
        EXPECT_EQ(rc, VCAL_ERR_END_OF_STREAM);
        // As with the run source, the end code has to be repeated on each later call.
        EXPECT_EQ(vCal_Utf8NextByte(&stream, &byte), VCAL_ERR_END_OF_STREAM) << "asked again";
        EXPECT_EQ(stream.encoding, c.encoding);
        // Here plain input does yield bytes: the byte source passes them through, whereas the
        // memory call only reports that no copy was needed.
        EXPECT_EQ(streamed, c.copied ? c.text : c.input);
        vCal_Utf8StreamClose(&stream);

        // And run by run, at every run length up to the whole.
        for (size_t length = 1; length <= c.input.size() + 1; ++length) {
            // Starting at length 1 puts a cut after every byte, so marks, units and pairs are each
            // split once; the last length is longer than the input and gives it in one run.
            SCOPED_TRACE(length);
            int32_t found = -1;
            EXPECT_EQ(ThroughChunks(c.input, length, &found), c.copied ? c.text : c.input);
            // The encoding found is left open for an empty input read in runs; the text must still
            // match.
            if (!c.input.empty()) {
                EXPECT_EQ(found, c.encoding);
            }
        }
    }
    EXPECT_EQ(vCal_InputToUtf8(nullptr, 1, nullptr, nullptr, nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_Utf8StreamOpen(nullptr, nullptr, vcal_test::Pull), VCAL_ERR_NULL_ARG);
}

TEST(Charset, ByteSourceHandsOnTheInnerCode) {
    // A source that fails after a few bytes: the bytes before it come
    // through, then its code, again and again.
    struct Failing {
        std::string bytes;
        size_t at = 0;
        static int32_t Next(void* self, char* byte) {
            auto* f = static_cast<Failing*>(self);
            // A code of the source's own, so the assertions below can tell it from the
            // end-of-stream code.
            constexpr int32_t kBroken = 4242;
            // The position does not move on failure, so the source keeps failing in the same way
            // and a second request can be checked.
            if (f->at >= f->bytes.size()) return kBroken;
            *byte = f->bytes[f->at++];
            return 0;
        }
    };
    for (const std::string& input : {std::string("\xFF\xFE"
                                                 "a\0b",
                                                 5),
                                     std::string("abc")}) {
        Failing inner{input};
        vCal_Utf8Stream stream;
        ASSERT_EQ(vCal_Utf8StreamOpen(&stream, &inner, Failing::Next), 0);
        std::string got;
        char byte = 0;
        int32_t rc;
        while ((rc = vCal_Utf8NextByte(&stream, &byte)) == 0) got += byte;
        EXPECT_EQ(rc, 4242);
        EXPECT_EQ(vCal_Utf8NextByte(&stream, &byte), 4242);
        // The three-byte input is plain and arrives whole. The other one is a little-endian mark,
        // the unit "a" and a single byte "b": the half unit turns into a replacement character
        // before the error code is handed on.
        EXPECT_EQ(got, input.size() == 3 ? "abc" : std::string("a") + kRep);
        vCal_Utf8StreamClose(&stream);
    }
}

// ------------------------------------------------------------ the way out

TEST(Charset, ExportFormOfTexts) {
    using Builder = int32_t (*)(char**, const char*, const char*);
    // What stands between the property name and the value once a text has non-ASCII characters.
    // Pure ASCII rows leave out the charset part.
    const std::string utf8 = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
    struct Case {
        const char* id;
        Builder build;
        // The two builders take different forms: the first is given the name with its colon, the
        // second the bare name.
        const char* prefix;
        std::string text;
        std::string line;
    };
    // Backslashes are doubled only where a reader would take them as an escape: "\;" becomes "\\;"
    // while "\e" stays. In the dropped-break row the backslash meets ";" only after the line break
    // is gone, so it has to be doubled as well. In quoted-printable a break becomes =0D=0A and a
    // soft line break.
    const Case cases[] = {
        {"plain-ascii-unchanged", ConvertPutStrInExportForm, "SUMMARY:", "1+1=2", "SUMMARY:1+1=2"},
        {"plain-utf8", ConvertPutStrInExportForm, "SUMMARY:", "caf\xC3\xA9",
         "SUMMARY" + utf8 + "caf=C3=A9"},
        {"plain-utf8-keeps-breaks", ConvertPutStrInExportForm, "LOCATION:", "\xC3\xA9\nx",
         "LOCATION" + utf8 + "=C3=A9=0D=0A=\r\nx"},
        {"escapes-doubled", ConvertPutStrInExportForm, "SUMMARY:", "a\\;b\\,c\\\\d\\e",
         "SUMMARY:a\\\\;b\\\\,c\\\\\\d\\e"},
        {"backslash-before-a-dropped-break", ConvertPutStrInExportForm, "SUMMARY:", "x\\\n;y",
         "SUMMARY:x\\\\;y"},
        {"description-ascii-unchanged", ConvertPutQPStrInExportForm, "DESCRIPTION", "a=b",
         "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=3Db"},
        {"description-utf8", ConvertPutQPStrInExportForm, "DESCRIPTION", "\xC3\xA9\nb",
         "DESCRIPTION" + utf8 + "=C3=A9=0D=0A=\r\nb"},
        {"leading-blank-kept", ConvertPutQPStrInExportForm, "DESCRIPTION", " \xE2\x82\xAC",
         "DESCRIPTION" + utf8 + "=20=E2=82=AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char* line = nullptr;
        ASSERT_EQ(c.build(&line, c.text.c_str(), c.prefix), 0);
        EXPECT_EQ(std::string(line), c.line);
        // The builder allocates the line and the caller releases it with free.
        std::free(line);
    }
}

TEST(Charset, ExportedTextsReadBackTheSame) {
    // Texts that a careless round trip would alter: "x=3D41" would shrink to "x=41" if plain text
    // were decoded as quoted-printable, the backslash rows test escaping, including one at the
    // very end, and the long row puts multi-byte characters far into a line.
    const std::string texts[] = {
        "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE2\x98\x83 \xF0\x9D\x84\x9E",
        "Check 1+1=2 and x=3D41",
        "a;b,c\\d \\; \\, \\\\ end\\",
        std::string(40, 'x') + "\xC3\xB6" + std::string(30, 'y') + "\xE2\x98\x83" +
            std::string(50, 'z'),
        "two\nlines \xC3\xA4",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Record record;
        record.r.ItemType = VCAL_ITEM_EVENT;
        PropertyFlags& f = record.r.PropertyFlags;
        // A flag is set for each field filled below, so that the flags and the pointers of the
        // record agree.
        f.hasDtStart = f.hasDtEnd = f.hasSummary = f.hasLocation = f.hasDescription = 1;
        f.hasAttendee = f.hasResources = 1;
        record.r.DTStart = 2761200;
        record.r.DTEnd = 2761260;
        // Each field gets its own strdup copy because the Record destructor releases them one by
        // one; sharing one pointer among fields would free it twice.
        record.r.Summary = strdup(text.c_str());
        record.r.Location = strdup(text.c_str());
        record.r.Description = strdup(text.c_str());
        record.r.Attendee = strdup(text.c_str());
        // Resources gets a second line holding a ";", so both the separation of lines and the
        // escaping inside one have to survive.
        record.r.Resources = strdup((text + "\nsecond;one").c_str());
        PTree* exported = nullptr;
        ASSERT_EQ(vCal_AddxItemInfoToPTree(&exported, &record.r, VCAL_ITEM_EVENT, 0), 0);
        // Takes over the exported tree at once, so the assertions that follow can leave the loop
        // without leaking it.
        vcal_test::TreePtr guard(exported);
        std::string written;
        ASSERT_EQ(vCal_ParseTreeToStreamPut(exported, &written, vcal_test::PutChar, "1.0", nullptr),
                  0);
        bool ascii = true;
        for (unsigned char c : text) ascii = ascii && c < 0x80;
        // Works in both directions: the charset marker must be there for non-ASCII text and must
        // be absent for pure ASCII, where it is not needed.
        EXPECT_EQ(written.find("SUMMARY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:") !=
                      std::string::npos,
                  !ascii)
            << written;
        // The loop stops at the first byte of 0x80 or more; the unsigned type is needed, since a
        // signed char would make such bytes negative and pass the check.
        for (unsigned char c : written) ASSERT_LT(c, 0x80) << "every byte written is ASCII";

        vcal_test::Parsed again = vcal_test::ParseText(written);
        ASSERT_EQ(again.code, 0) << again.errors << written;
        ASSERT_NE(again.tree, nullptr);
        Record reread;
        ASSERT_EQ(ChangeFormatPTreeToCTime(again.tree->firstCalendar->events, VCAL_ITEM_EVENT,
                                           &reread.r, nullptr, 0),
                  0);
        // The reread record is compared with the text put in, not with the written form, so
        // escaping and encoding must cancel out exactly in every one of these fields.
        EXPECT_EQ(std::string(reread.r.Summary), text) << written;
        EXPECT_EQ(std::string(reread.r.Location), text) << written;
        EXPECT_EQ(std::string(reread.r.Description), text) << written;
        EXPECT_EQ(std::string(reread.r.Attendee), text) << written;
        EXPECT_EQ(std::string(reread.r.Resources), text + "\nsecond;one") << written;
    }
}

}  // namespace
