// The chunked memory source: input handed to the reader in runs through a
// refill callback must parse exactly as the same bytes through the plain
// memory source, wherever the runs happen to split the text (between CR
// and LF, inside a fold, right after a soft-break "=", before the 0xFF
// that ends the stream), and a refill's codes must reach the caller as a
// one-byte callback's would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/parse_text.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"
#include "support/byte_source.h"

namespace {

using vcal_test::TreePtr;

// Hands out text in pieces of the given sizes (cycled), each copied into a
// buffer of exactly its size so that a read past a run is caught; after
// `failAt` bytes it fails with `failCode` instead (0: never).
struct Pieces {
    std::string text;
    std::vector<size_t> sizes;
    size_t at = 0;
    size_t turn = 0;
    size_t failAt = SIZE_MAX;
    int32_t failCode = 0;
    std::vector<char*> runs;
    int refills = 0;

    ~Pieces() {
        for (char* run : runs) std::free(run);
    }
};

int32_t Refill(void* context, const char** next, const char** end) {
    auto* p = static_cast<Pieces*>(context);
    ++p->refills;
    if (p->at >= p->failAt) return p->failCode;
    if (p->at >= p->text.size()) return VCAL_ERR_END_OF_STREAM;
    size_t n = std::min(p->sizes[p->turn++ % p->sizes.size()], p->text.size() - p->at);
    n = std::min(n, p->failAt - p->at);
    char* run = static_cast<char*>(std::malloc(n));
    std::memcpy(run, p->text.data() + p->at, n);
    p->runs.push_back(run);
    p->at += n;
    *next = run;
    *end = run + n;
    return VCAL_OK;
}

using vcal_test::ByteSource;

struct Result {
    int32_t code = 0;
    std::string errors, warnings, tree;
};

// The whole tree as text: ids, lines and the counts that matter.
std::string Describe(const PTree* tree) {
    if (tree == nullptr) return "(no tree)";
    std::string out = std::to_string(tree->eventCount) + "/" +
                      std::to_string(tree->keptEventCount) + " " + std::to_string(tree->todoCount) +
                      "/" + std::to_string(tree->keptTodoCount) + "\n";
    const auto lines = [&out](const PropertyNode* p) {
        for (; p != nullptr; p = p->next)
            out += std::to_string(p->id) + " " + (p->line ? p->line : "(null)");
    };
    for (const VCalendarNode* c = tree->firstCalendar; c != nullptr; c = c->next) {
        out += "calendar\n";
        lines(c->properties);
        for (const VEventNode* e = c->events; e != nullptr; e = e->next) {
            out += "event\n";
            lines(e->properties);
        }
        for (const VTodoNode* t = c->todos; t != nullptr; t = t->next) {
            out += "todo\n";
            lines(t->properties);
        }
    }
    return out;
}

Result Parse(void* stream, vCal_NextByteGetFunc next) {
    Result r;
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    r.code = vCal_ParseTreeFromStreamGet(&tree, stream, next, &errors, &warnings, nullptr, nullptr,
                                         &versionFound, version, 0);
    r.errors = errors ? errors : "";
    r.warnings = warnings ? warnings : "";
    r.tree = Describe(tree) + " version " + std::to_string(versionFound) + " " + version;
    std::free(errors);
    std::free(warnings);
    if (tree != nullptr) DestroyParseTree(&tree);
    return r;
}

void ExpectSame(const Result& a, const Result& b) {
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.tree, b.tree);
}

const char kCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:x\r\n"
    "BEGIN:VEVENT\r\nDTSTART:19960101T120000Z\r\nDTEND:19960101T130000Z\r\n"
    "SUMMARY:folded\r\n  across\r\n\tlines\r\n"
    "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:soft=\r\nbreak =3D and=\r\n more\r\n"
    "X-BARE-LF:one\nX-BARE-CR:two\rCATEGORIES:MEETING\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VTODO\r\nSUMMARY:todo\r\nDUE:19960102T120000Z\r\nEND:VTODO\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:no end date\r\nDTSTART:19960101T120000Z\r\nEND:VEVENT\r\n"
    "END:VCALENDAR";  // no line end at the very end

TEST(ChunkSource, EverySplitParsesAsTheWholeMemory) {
    struct Case {
        const char* id;
        std::string text;
    };
    const Case cases[] = {
        {"calendar", kCalendar},
        {"calendar-with-final-crlf", std::string(kCalendar) + "\r\n"},
        {"stop-byte", std::string(kCalendar).insert(40, "\xFF")},
        {"nul-inside-line", std::string(kCalendar).insert(120, std::string(1, '\0'))},
        {"lone-cr-at-end", std::string(kCalendar) + "\r"},
        {"long-line", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:" +
                          std::string(70000, 'x') + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
        {"empty", ""},
    };
    const std::vector<std::vector<size_t>> splits = {{1},  {2},  {3},  {1, 16, 2}, {7},
                                                     {16}, {17}, {77}, {4096},     {1u << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        vCal_MemoryStream memory{c.text.data(), c.text.data() + c.text.size()};
        const Result whole = Parse(&memory, vCal_MemoryNextByte);
        for (const std::vector<size_t>& sizes : splits) {
            SCOPED_TRACE("first piece " + std::to_string(sizes[0]));
            Pieces pieces;
            pieces.text = c.text;
            pieces.sizes = sizes;
            vCal_ChunkStream chunks{{nullptr, nullptr}, Refill, &pieces};
            ExpectSame(Parse(&chunks, vCal_ChunkNextByte), whole);
        }
    }
}

TEST(ChunkSource, RefillCodesReachTheCallerAsACallbacksWould) {
    const std::string text = kCalendar;
    struct Case {
        const char* id;
        size_t failAt;
        int32_t code;
    };
    const Case cases[] = {
        {"error-at-start", 0, 4711},
        {"error-inside-first-line", 5, 4711},
        {"error-between-cr-and-lf", text.find("\r\n") + 1, 4711},
        {"error-in-an-event", text.find("SUMMARY:folded") + 3, -3},
        {"early-end", text.find("BEGIN:VTODO"), VCAL_ERR_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // One byte per call over the same text, failing at the same point.
        ByteSource bytes{text, 0, 0, c.failAt, c.code};
        const Result byCallback = Parse(&bytes, vcal_test::Pull);
        Pieces pieces;
        pieces.text = text;
        pieces.sizes = {5, 1, 9};
        pieces.failAt = c.failAt;
        pieces.failCode = c.code;
        vCal_ChunkStream chunks{{nullptr, nullptr}, Refill, &pieces};
        ExpectSame(Parse(&chunks, vCal_ChunkNextByte), byCallback);
    }
}

// A refill that hands back nothing usable ends the input instead of
// looping, and vCal_ChunkNextByte itself follows the same rules.
int32_t EmptyRun(void* context, const char** next, const char** end) {
    ++*static_cast<int*>(context);
    *next = *end = "x";
    return VCAL_OK;
}

TEST(ChunkSource, EmptyRunsEndTheInputAndTheCallbackAgrees) {
    int calls = 0;
    vCal_ChunkStream chunks{{nullptr, nullptr}, EmptyRun, &calls};
    EXPECT_EQ(Parse(&chunks, vCal_ChunkNextByte).code, VCAL_ERR_NO_BEGIN_VCALENDAR);
    EXPECT_EQ(calls, 1);

    Pieces pieces;
    pieces.text = "AB";
    pieces.sizes = {1};
    vCal_ChunkStream bytes{{nullptr, nullptr}, Refill, &pieces};
    char c = 0;
    ASSERT_EQ(vCal_ChunkNextByte(&bytes, &c), VCAL_OK);
    EXPECT_EQ(c, 'A');
    ASSERT_EQ(vCal_ChunkNextByte(&bytes, &c), VCAL_OK);
    EXPECT_EQ(c, 'B');
    EXPECT_EQ(vCal_ChunkNextByte(&bytes, &c), VCAL_ERR_END_OF_STREAM);
    EXPECT_EQ(vCal_ChunkNextByte(nullptr, &c), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_ChunkNextByte(&bytes, nullptr), VCAL_ERR_NULL_ARG);

    // Without a refill the record is read as it stands, like the callback.
    const char text[] = "Q";
    vCal_ChunkStream fixed{{text, text + 1}, nullptr, nullptr};
    ASSERT_EQ(vCal_ChunkNextByte(&fixed, &c), VCAL_OK);
    EXPECT_EQ(c, 'Q');
    EXPECT_EQ(vCal_ChunkNextByte(&fixed, &c), VCAL_ERR_END_OF_STREAM);
}

TEST(ChunkSource, CheckParseReadsPiecesAsTheTreeParse) {
    const std::string text = std::string(kCalendar) + "\r\n";
    for (size_t size : {1u, 3u, 64u}) {
        SCOPED_TRACE(size);
        Pieces pieces;
        pieces.text = text;
        pieces.sizes = {size};
        vCal_ChunkStream chunks{{nullptr, nullptr}, Refill, &pieces};
        char* errors = nullptr;
        char* warnings = nullptr;
        int32_t versionFound = 0;
        char version[VCAL_PARSER_VERSION_SIZE] = {};
        vCal_StreamCounts counts{};
        const int32_t code = vCal_CheckStream(&chunks, vCal_ChunkNextByte, &errors, &warnings,
                                              nullptr, nullptr, &versionFound, version, &counts);
        vCal_MemoryStream memory{text.data(), text.data() + text.size()};
        const Result whole = Parse(&memory, vCal_MemoryNextByte);
        EXPECT_EQ(code, whole.code);
        EXPECT_EQ(std::string(errors ? errors : ""), whole.errors);
        EXPECT_EQ(std::string(warnings ? warnings : ""), whole.warnings);
        EXPECT_EQ(counts.eventsRead, 2u);
        EXPECT_EQ(counts.eventsKept, 1u);
        EXPECT_EQ(counts.todosKept, 1u);
        EXPECT_EQ(counts.treeDelivered, 1);
        std::free(errors);
        std::free(warnings);
    }
}

}  // namespace
