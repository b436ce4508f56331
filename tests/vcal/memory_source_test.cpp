// memory_source_test.cpp - the reader's in-place path for vCal_MemoryNextByte
// against the one-byte-per-call path it stands in for.
//
// The same bytes go through a plain callback of this file (one byte per
// call) and through a vCal_MemoryStream; every observable result must be
// the same: the lines with their codes, look-ahead bytes and line counts,
// the filling passes, whole parses (codes, texts, version, progress, the
// tree down to every property line and flag) and the position the source
// is left at. The memory side reads a heap block of exactly the input's
// size, so that a sanitizer build reports any read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kEnd = VCAL_ERR_END_OF_STREAM;
constexpr size_t kFillRoomExtra = VCAL_LINE_FILL_PASS + VCAL_LINE_FILL_SLACK;
constexpr uint32_t kLineTotal = 7;  // any non-zero total; progress only scales by it

// ------------------------------------------------------------ the sources

// Exactly size bytes on the heap: nothing readable behind the last byte.
class ExactBytes {
public:
    explicit ExactBytes(const std::string& text)
        : size_(text.size()), data_(static_cast<char*>(std::malloc(text.size()))) {
        if (data_ == nullptr) data_ = empty_;  // malloc(0) may give null; nothing is read from it
        if (size_ != 0) std::memcpy(data_, text.data(), size_);
    }
    ~ExactBytes() {
        if (data_ != empty_) std::free(data_);
    }
    ExactBytes(const ExactBytes&) = delete;
    ExactBytes& operator=(const ExactBytes&) = delete;
    const char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    char* data_;
    char empty_[1] = {0};
};

// The reference: one byte per call, end of stream once the bytes are out.
struct CallFeed {
    const char* data;
    size_t size;
    size_t position;  // bytes delivered so far
};

int32_t PullOne(void* stream, char* byte) {
    auto* feed = static_cast<CallFeed*>(stream);
    if (feed->position >= feed->size) return kEnd;
    *byte = feed->data[feed->position++];
    return VCAL_OK;
}

// One way of pulling the bytes, and how far it has got.
struct Side {
    void* stream;
    vCal_NextByteGetFunc pull;
    std::function<size_t()> position;
};

// Both sides over the same bytes, each freshly at the start.
struct Pair {
    explicit Pair(const std::string& text)
        : bytes(text), call{bytes.data(), bytes.size(), 0}, memory{bytes.data(),
                                                                   bytes.data() + bytes.size()} {}
    Side Call() {
        return {&call, PullOne, [this] { return call.position; }};
    }
    Side Memory() {
        return {&memory, vCal_MemoryNextByte,
                [this] { return static_cast<size_t>(memory.next - bytes.data()); }};
    }
    ExactBytes bytes;
    CallFeed call;
    vCal_MemoryStream memory;
};

// ------------------------------------------------------------ descriptions

// Bytes in a readable form; a long text keeps its head, its tail and its
// length, which is enough to locate a difference.
std::string Show(const std::string& text) {
    constexpr size_t kShown = 96;
    std::string out;
    auto add = [&out](const std::string& part) {
        for (unsigned char c : part) {
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                out += static_cast<char>(c);
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    };
    if (text.size() <= 2 * kShown) {
        add(text);
    } else {
        add(text.substr(0, kShown));
        out += "...(" + std::to_string(text.size()) + " bytes)...";
        add(text.substr(text.size() - kShown));
    }
    return out;
}

// The first place where two descriptions differ, or "" when they agree.
std::string FirstDifference(const std::vector<std::string>& call,
                            const std::vector<std::string>& memory) {
    for (size_t i = 0; i < call.size() || i < memory.size(); ++i) {
        const std::string a = i < call.size() ? call[i] : "<none>";
        const std::string b = i < memory.size() ? memory[i] : "<none>";
        if (a != b)
            return "step " + std::to_string(i) + "\n  callback: " + Show(a) +
                   "\n  memory:   " + Show(b);
    }
    return "";
}

std::string Fields(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string out;
    for (const auto& f : fields) out += std::string(f.first) + "=" + f.second + " ";
    return out;
}

std::string Num(uint64_t n) { return std::to_string(n); }
std::string Byte(char c) { return Num(static_cast<unsigned char>(c)); }
std::string Text(const char* text) { return text ? "[" + std::string(text) + "]" : "<null>"; }

std::string DescribeFlags(const PropertyFlags& flags) {
    const auto* field = reinterpret_cast<const int32_t*>(&flags);
    std::string out = "flags:";
    for (size_t i = 0; i < VCAL_PROPERTY_FLAG_COUNT; ++i)
        out += Num(static_cast<uint32_t>(field[i])) + ",";
    return out;
}

void DescribeProperties(const PropertyNode* p, std::vector<std::string>* out) {
    for (; p != nullptr; p = p->next)
        out->push_back("  property " + Num(p->id) + " " + Text(p->line));
}

template <typename Block>
void DescribeBlocks(const char* kind, const Block* block, std::vector<std::string>* out) {
    for (; block != nullptr; block = block->next) {
        out->push_back(std::string(" ") + kind + " count=" + Num(block->propertyCount) +
                       " valid=" + Num(static_cast<uint32_t>(block->valid)) + " " +
                       DescribeFlags(block->propertyFlags));
        DescribeProperties(block->properties, out);
    }
}

// The whole tree, one entry per node, so two trees compare entry by entry.
void DescribeTree(const PTree* tree, std::vector<std::string>* out) {
    if (tree == nullptr) {
        out->push_back("tree <null>");
        return;
    }
    out->push_back("tree " + Fields({{"calendars", Num(tree->calendarCount)},
                                     {"kept", Num(tree->keptCalendarCount)},
                                     {"events", Num(tree->eventCount)},
                                     {"keptEvents", Num(tree->keptEventCount)},
                                     {"todos", Num(tree->todoCount)},
                                     {"keptTodos", Num(tree->keptTodoCount)}}));
    for (const VCalendarNode* cal = tree->firstCalendar; cal != nullptr; cal = cal->next) {
        out->push_back("calendar events=" + Num(cal->eventCount) + " todos=" + Num(cal->todoCount) +
                       " " + DescribeFlags(cal->propertyFlags));
        DescribeProperties(cal->properties, out);
        DescribeBlocks("event", cal->events, out);
        DescribeBlocks("todo", cal->todos, out);
    }
}

// ------------------------------------------------------------ the three readings

// Line after line until the reader stops, plus one call more: the end of
// the stream must stay the end.
std::vector<std::string> ReadLines(const Side& side) {
    std::vector<std::string> steps;
    char lookAhead = 0;
    uint32_t counter = 0;
    for (int extra = 0; extra < 2;) {
        char* line = reinterpret_cast<char*>(&lookAhead);  // must be overwritten
        const int32_t code =
            vCal_GetALineFromStream(side.stream, side.pull, &line, &lookAhead, &counter);
        const bool dangling = line == reinterpret_cast<char*>(&lookAhead);
        steps.push_back(Fields({{"code", Num(static_cast<uint32_t>(code))},
                                {"line", dangling ? "<untouched>" : Text(line)},
                                {"lookAhead", Byte(lookAhead)},
                                {"counter", Num(counter)},
                                {"position", Num(side.position())}}));
        if (!dangling) std::free(line);
        if (code != VCAL_OK) ++extra;
        if (steps.size() > (size_t{1} << 22))
            break;  // a reader that never ends; the step lists show it
    }
    return steps;
}

// The text after a filling pass. A long line takes hundreds of passes, so
// past a few KiB a pass shows only the part near its own start (a pass
// touches text from a few bytes before it at most) and the whole line is
// compared once, by digest, when its passes are over.
std::string PassText(const std::string& text, size_t before) {
    constexpr size_t kWhole = 4096;
    constexpr size_t kReach = 8;
    if (text.size() <= kWhole) return "[" + text + "]";
    const size_t from = before > kReach ? before - kReach : 0;
    return "from " + Num(from) + " [" + text.substr(from) + "]";
}

std::string Digest(const std::string& text) {
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : text) digest = (digest ^ c) * 1099511628211ull;
    return "line digest " + Num(digest) + " length " + Num(text.size());
}

// The classic caller of vCal_FillLineBuffer: a first byte pulled by hand,
// then per line a 77-byte buffer grown by 76 while the line is not whole.
// A 0 byte that cut a line is replaced by a fresh byte, as the line reader
// does with its look-ahead.
std::vector<std::string> FillLines(const Side& side) {
    std::vector<std::string> steps;
    uint32_t counter = 0;
    char current = 0;
    int32_t code = side.pull(side.stream, &current);
    steps.push_back("first " + Num(static_cast<uint32_t>(code)) + " " + Byte(current));
    while (code == VCAL_OK) {
        if (current == '\0') {
            code = side.pull(side.stream, &current);
            steps.push_back("fresh " + Num(static_cast<uint32_t>(code)) + " " + Byte(current));
            if (code != VCAL_OK) break;
        }
        if (current == '\0' || current == '\xFF') break;
        uint16_t length = 0;
        int32_t complete = 0;
        std::string kept;
        while (complete == 0) {
            const size_t room = length + kFillRoomExtra;
            char* buffer = static_cast<char*>(std::malloc(room));
            if (buffer == nullptr) {
                ADD_FAILURE() << "out of memory";
                return steps;
            }
            std::memcpy(buffer, kept.data(), kept.size());
            const uint16_t before = length;
            code = vCal_FillLineBuffer(side.stream, side.pull, buffer, &current, &counter, &length,
                                       &complete);
            const bool terminated = length < room && buffer[length] == '\0';
            kept.assign(buffer, length < room ? length : room);
            std::free(buffer);
            steps.push_back(Fields({{"code", Num(static_cast<uint32_t>(code))},
                                    {"text", PassText(kept, before)},
                                    {"terminated", Num(terminated)},
                                    {"current", Byte(current)},
                                    {"length", Num(length)},
                                    {"complete", Num(static_cast<uint32_t>(complete))},
                                    {"counter", Num(counter)},
                                    {"position", Num(side.position())}}));
            if (code != VCAL_OK || !terminated || length == before) {
                steps.push_back(Digest(kept));
                return steps;  // an error, a broken pass, or the 16-bit length is full
            }
            if (complete == 0 && (current == '\0' || current == '\xFF')) break;
        }
        steps.push_back(Digest(kept));
    }
    return steps;
}

std::vector<std::string>* g_progress = nullptr;

int32_t RecordProgress(int32_t task, int32_t steps, int32_t step, uint32_t value) {
    if (g_progress)
        g_progress->push_back("progress " + Num(static_cast<uint32_t>(task)) + "," +
                              Num(static_cast<uint32_t>(steps)) + "," +
                              Num(static_cast<uint32_t>(step)) + "," + Num(value));
    return 0;
}

// A whole parse: code, texts, version, progress reports, the tree and the
// position the source was left at.
std::vector<std::string> Parse(const Side& side) {
    std::vector<std::string> steps;
    g_progress = &steps;
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    uint32_t lineTotal = kLineTotal;
    int32_t versionFound = -1;
    char version[VCAL_PARSER_VERSION_SIZE];
    std::memset(version, 'v', sizeof version);
    const int32_t code =
        vCal_ParseTreeFromStreamGet(&tree, side.stream, side.pull, &errors, &warnings,
                                    RecordProgress, &lineTotal, &versionFound, version, 0);
    g_progress = nullptr;
    steps.push_back(
        Fields({{"code", Num(static_cast<uint32_t>(code))},
                {"versionFound", Num(static_cast<uint32_t>(versionFound))},
                {"version", "[" + std::string(version, strnlen(version, sizeof version)) + "]"},
                {"lineTotal", Num(lineTotal)},
                {"position", Num(side.position())}}));
    steps.push_back("errors " + Text(errors));
    steps.push_back("warnings " + Text(warnings));
    DescribeTree(tree, &steps);
    std::free(errors);
    std::free(warnings);
    DestroyParseTree(&tree);
    return steps;
}

// The tree-less parse that the command-line tools run over memory.
std::vector<std::string> Check(const Side& side) {
    std::vector<std::string> steps;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = -1;
    char version[VCAL_PARSER_VERSION_SIZE];
    std::memset(version, 'v', sizeof version);
    vCal_StreamCounts counts{};
    const int32_t code = vCal_CheckStream(side.stream, side.pull, &errors, &warnings, nullptr,
                                          nullptr, &versionFound, version, &counts);
    steps.push_back(
        Fields({{"code", Num(static_cast<uint32_t>(code))},
                {"versionFound", Num(static_cast<uint32_t>(versionFound))},
                {"version", "[" + std::string(version, strnlen(version, sizeof version)) + "]"},
                {"position", Num(side.position())}}));
    steps.push_back("errors " + Text(errors));
    steps.push_back("warnings " + Text(warnings));
    steps.push_back(Fields({{"calendars", Num(counts.calendarsRead)},
                            {"kept", Num(counts.calendarsKept)},
                            {"events", Num(counts.eventsRead)},
                            {"keptEvents", Num(counts.eventsKept)},
                            {"todos", Num(counts.todosRead)},
                            {"keptTodos", Num(counts.todosKept)},
                            {"tree", Num(static_cast<uint32_t>(counts.treeDelivered))}}));
    std::free(errors);
    std::free(warnings);
    return steps;
}

using Reading = std::vector<std::string> (*)(const Side&);

// Runs one reading over both sides of fresh pairs; "" when they agree.
std::string Differ(const std::string& text, Reading reading) {
    Pair call(text);
    Pair memory(text);
    const std::string diff = FirstDifference(reading(call.Call()), reading(memory.Memory()));
    if (memory.memory.end != memory.bytes.data() + memory.bytes.size())
        return "the end of the memory record moved";
    return diff;
}

struct Named {
    const char* name;
    Reading reading;
};
constexpr Named kLineReadings[] = {{"lines", ReadLines}, {"fill", FillLines}};
constexpr Named kAllReadings[] = {
    {"lines", ReadLines}, {"fill", FillLines}, {"parse", Parse}, {"check", Check}};

template <size_t N>
void ExpectSame(const std::string& text, const Named (&readings)[N]) {
    for (const Named& r : readings) {
        const std::string diff = Differ(text, r.reading);
        EXPECT_EQ(diff, "") << r.name << " of " << Show(text);
    }
}

// ------------------------------------------------------------ the inputs

template <size_t N>
std::string B(const char (&s)[N]) {
    return std::string(s, N - 1);  // keeps 0 bytes inside the literal
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A property line of exactly n bytes before its line end.
std::string LineOf(size_t n) {
    const std::string head = "X-A:";
    return n <= head.size() ? Repeat('a', n) : head + Repeat('b', n - head.size());
}

struct Case {
    std::string id;
    std::string text;
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"empty", ""},
        {"crlf", B("A:1\r\nB:2\r\n")},
        {"lf", B("A:1\nB:2\n")},
        {"cr", B("A:1\rB:2\r")},
        {"cr-cr-lf", B("A:1\r\r\nB:2\r\r\n")},
        {"mixed-ends", B("A:1\r\nB:2\nC:3\rD:4\r\r\nE:5")},
        {"empty-lines", B("\r\n\n\r\r\r\n\n")},
        {"last-no-eol", B("A:1\r\nB:2")},
        {"lone-cr-end", B("A:1\r")},
        {"ends-after-crlf-cr", B("A:1\r\n\r")},
        {"only-cr", B("\r")},
        {"only-lf", B("\n")},
        {"only-blank", B(" ")},
        {"fold-blank", B("SUMMARY:a\r\n b\r\n c\r\nX:1\r\n")},
        {"fold-tab", B("SUMMARY:a\r\n\tb\r\n\t\tc\r\n")},
        {"fold-lf", B("SUMMARY:a\n b\n\tc\nX:1\n")},
        {"fold-cr", B("SUMMARY:a\r b\r\tc\rX:1\r")},
        {"fold-cr-cr-lf", B("SUMMARY:a\r\r\n b\r\n")},
        {"fold-at-end", B("SUMMARY:a\r\n ")},
        {"fold-at-start", B(" A:1\r\n\tB:2\r\n")},
        {"fold-after-lone-cr-end", B("A\r \r")},
        {"qp-soft", B("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\nb=\r\nc\r\nX:1\r\n")},
        {"qp-soft-lf", B("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\nb\n")},
        {"qp-soft-cr", B("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\rb\r")},
        {"qp-soft-then-fold", B("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\n b\r\n\tc\r\n")},
        {"qp-soft-at-end", B("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\n")},
        {"qp-soft-empty-next", B("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\n\r\nX:1\r\n")},
        {"qp-lower-case", B("DESCRIPTION;encoding=quoted-printable:a=\r\nb\r\n")},
        {"qp-name-folded", B("DESCRIPTION;ENCOD\r\n ING=QUOTED-PRINTABLE:a=\r\nb\r\n")},
        {"qp-value-on-next", B("DESCRIPTION;ENCODING=QUOTED-=\r\nPRINTABLE:a=\r\nb\r\n")},
        {"qp-second-param", B("DESCRIPTION;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\n")},
        {"qp-second-encoding",
         B("DESCRIPTION;ENCODING=BASE64;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\n")},
        {"soft-without-encoding", B("DESCRIPTION:a=\r\nb\r\n")},
        {"soft-base64", B("DESCRIPTION;ENCODING=BASE64:a=\r\nb\r\n")},
        {"soft-only-equals", B("=\r\n=\r\n")},
        {"nul-line-start", B("A:1\r\n\0B:2\r\n")},
        {"nul-inside", B("A:1\0B:2\r\nC:3\r\n")},
        {"nul-last", B("A:1\r\n\0")},
        {"nul-last-inside", B("A:1\0")},
        {"nul-first", B("\0A:1\r\n")},
        {"nul-after-cr", B("A:1\r\0B:2\r\n")},
        {"nul-after-lf", B("A:1\n\0B:2\n")},
        {"nul-nul", B("A:1\0\0B:2\r\n")},
        {"nul-in-fold", B("A:1\r\n \0B\r\n")},
        {"nul-after-soft", B("D;ENCODING=QUOTED-PRINTABLE:a=\r\n\0b\r\n")},
        {"ff-line-start", B("A:1\r\n\xFF"
                            "B:2\r\n")},
        {"ff-inside", B("A:1\xFF"
                        "B:2\r\n")},
        {"ff-last", B("A:1\r\n\xFF")},
        {"ff-last-inside", B("A:1\xFF")},
        {"ff-first", B("\xFF"
                       "A:1\r\n")},
        {"ff-after-cr", B("A:1\r\xFF")},
        {"ff-after-soft", B("D;ENCODING=QUOTED-PRINTABLE:a=\r\n\xFF")},
        {"high-bytes", B("SUMMARY:\x80\xFE\x7F\x01\x0B\x0C\x0E\x1F\r\n")},
        {"calendar",
         B("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\n"
           "DTSTART:19960401T090000\r\nDTEND:19960401T100000\r\nSUMMARY:a\r\n b\r\n"
           "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:x=\r\ny\r\nEND:VEVENT\r\nBEGIN:VTODO\r\n"
           "DUE:19960402T090000\r\nSUMMARY:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")},
        {"calendar-lf-no-final-eol",
         B("BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VEVENT\nDTSTART:19960401T090000\n"
           "END:VEVENT\nEND:VCALENDAR")},
    };

    // Around the vector block (16 bytes) and the first buffer (77 bytes, 74
    // characters in a pass): every line end right at, before and after them.
    const size_t lengths[] = {1,  2,  14, 15, 16, 17, 18, 31, 32, 33,  47,  48,  49,  63,  64,
                              65, 73, 74, 75, 76, 77, 78, 79, 80, 147, 148, 149, 150, 151, 152};
    const std::pair<const char*, std::string> ends[] = {
        {"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}, {"nul", B("\0")}, {"ff", "\xFF"}};
    for (size_t n : lengths) {
        const std::string line = LineOf(n);
        for (const auto& end : ends)
            cases.push_back(
                {"len-" + std::to_string(n) + "-" + end.first, line + end.second + "B:2\r\n"});
        cases.push_back({"len-" + std::to_string(n) + "-last", line});
        cases.push_back({"len-" + std::to_string(n) + "-last-cr", line + "\r"});
        cases.push_back({"len-" + std::to_string(n) + "-fold", line + "\r\n " + line + "\r\n"});
        cases.push_back({"len-" + std::to_string(n) + "-qp",
                         "D;ENCODING=QUOTED-PRINTABLE:" + line + "=\r\n" + line + "\r\n"});
    }

    // Long lines: past 16 bits and the whole of a MiB, with a line end,
    // without one, folded, and with a special byte at the 16-bit mark.
    constexpr size_t k64k = size_t{1} << 16;
    constexpr size_t kMiB = size_t{1} << 20;
    for (size_t n : {k64k - 1, k64k, k64k + 1, kMiB}) {
        const std::string line = LineOf(n);
        const std::string id = "long-" + std::to_string(n);
        cases.push_back({id + "-crlf", line + "\r\nB:2\r\n"});
        cases.push_back({id + "-last", line});
        cases.push_back({id + "-fold", line + "\r\n " + line + "\r\n"});
    }
    cases.push_back({"long-cr-at-64k", LineOf(k64k) + "\r" + LineOf(k64k) + "\r\n"});
    cases.push_back({"long-nul-at-64k", LineOf(k64k) + B("\0") + LineOf(17)});
    cases.push_back({"long-ff-at-64k", LineOf(k64k) + "\xFF" + LineOf(17)});
    cases.push_back({"long-qp-MiB", "D;ENCODING=QUOTED-PRINTABLE:" + LineOf(kMiB) + "=\r\n" +
                                        LineOf(kMiB) + "\r\n"});
    return cases;
}

// Each case alone, inside an event and a to-do of a whole calendar, and
// as the unclosed tail of an event (the stream ends inside the block).
std::vector<std::pair<std::string, std::string>> Forms(const std::string& text) {
    const std::string head =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:19960401T090000\r\n"
        "DTEND:19960401T100000\r\n";
    return {
        {"alone", text},
        {"in-blocks", head + text + "\r\nEND:VEVENT\r\nBEGIN:VTODO\r\n" + text +
                          "\r\nEND:VTODO\r\n" + text + "\r\nEND:VCALENDAR\r\n"},
        {"block-tail", head + text},
    };
}

// ------------------------------------------------------------ the tests

TEST(MemorySourceTest, EveryReadingAgreesWithTheCallback) {
    for (const Case& c : Cases()) {
        for (const auto& form : Forms(c.text)) {
            SCOPED_TRACE(c.id + "/" + form.first);
            ExpectSame(form.second, kAllReadings);
        }
    }
}

// Every short text over the bytes that steer the reader, bare and behind
// a quoted-printable property start: no arrangement of line ends, folds,
// soft breaks and stream ends may tell the two sources apart.
TEST(MemorySourceTest, EveryShortArrangementAgrees) {
    const std::string alphabet = B("a=\r\n \0\xFF");
    constexpr size_t kLongest = 5;
    for (const std::string& prefix :
         {std::string(), std::string("D;ENCODING=QUOTED-PRINTABLE:x")}) {
        std::vector<std::string> texts = {""};
        for (size_t length = 1; length <= kLongest; ++length) {
            std::vector<std::string> longer;
            for (const std::string& t : texts)
                for (char c : alphabet)
                    if (t.size() == length - 1) longer.push_back(t + c);
            for (const std::string& t : longer) {
                for (const Named& r : kLineReadings) {
                    const std::string diff = Differ(prefix + t, r.reading);
                    ASSERT_EQ(diff, "") << r.name << " of " << Show(prefix + t);
                }
            }
            texts.insert(texts.end(), longer.begin(), longer.end());
        }
    }
}

// Records the in-place path must not take: they go to the callback, and
// what it answers is what the reader and the parser report.
TEST(MemorySourceTest, RecordsOutsideTheFastPathBehaveAsTheCallback) {
    static const char kText[] = "A:1\r\n";
    const char* const begin = kText;
    const char* const stop = kText + sizeof kText - 1;
    struct Record {
        const char* id;
        const char* next;
        const char* end;
    };
    const Record records[] = {
        {"next-is-end", stop, stop},  {"next-past-end", stop, begin},  {"next-null", nullptr, stop},
        {"end-null", begin, nullptr}, {"both-null", nullptr, nullptr},
    };
    char byte = 'q';
    for (const Record& r : records) {
        SCOPED_TRACE(r.id);
        vCal_MemoryStream memory{r.next, r.end};
        EXPECT_EQ(vCal_MemoryNextByte(&memory, &byte), kEnd);
        EXPECT_EQ(byte, 'q');

        CallFeed empty{kText, 0, 0};
        const Side call{&empty, PullOne, [&empty] { return empty.position; }};
        const Side side{&memory, vCal_MemoryNextByte, [&memory, r] {
                            return static_cast<size_t>(memory.next == r.next ? 0 : 1);
                        }};
        for (const Named& reading : kAllReadings) {
            memory = {r.next, r.end};
            empty.position = 0;
            EXPECT_EQ(FirstDifference(reading.reading(call), reading.reading(side)), "")
                << reading.name;
            EXPECT_TRUE(memory.next == r.next && memory.end == r.end) << reading.name;
        }
    }
}

int32_t NullArgument(void*, char*) { return VCAL_ERR_NULL_ARG; }

TEST(MemorySourceTest, NullRecordIsANullArgumentPassedUp) {
    vCal_MemoryStream memory{"A", nullptr};
    char byte = 0;
    EXPECT_EQ(vCal_MemoryNextByte(nullptr, &byte), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_MemoryNextByte(&memory, nullptr), VCAL_ERR_NULL_ARG);

    // The reader hands the code up exactly as from any failing callback.
    const Side failing{nullptr, NullArgument, [] { return size_t{0}; }};
    const Side null{nullptr, vCal_MemoryNextByte, [] { return size_t{0}; }};
    for (const Named& reading : kLineReadings)
        EXPECT_EQ(FirstDifference(reading.reading(failing), reading.reading(null)), "")
            << reading.name;
    EXPECT_EQ(ReadLines(null).front(), ReadLines(failing).front());
    EXPECT_NE(ReadLines(null).front().find("code=95767"), std::string::npos);

    // A pass entered with a byte in hand stores it, then meets the code.
    char current = 'A';
    uint32_t counter = 0;
    uint16_t length = 0;
    int32_t complete = 1;
    char buffer[VCAL_LINE_BUFFER_START];
    EXPECT_EQ(vCal_FillLineBuffer(nullptr, vCal_MemoryNextByte, buffer, &current, &counter, &length,
                                  &complete),
              VCAL_ERR_NULL_ARG);
    EXPECT_EQ(std::string(buffer), "A");
    EXPECT_EQ(complete, 0);

    // The parser refuses a null stream before reading anything.
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t found = 0;
    char version[VCAL_PARSER_VERSION_SIZE];
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, nullptr, vCal_MemoryNextByte, &errors, &warnings,
                                          nullptr, nullptr, &found, version, 0),
              VCAL_ERR_NULL_STREAM);
    EXPECT_EQ(tree, nullptr);
}

// A record may cover any window of a larger block: nothing before `next`
// or from `end` on may count, whatever bytes lie there (line ends, 0 and
// 0xFF bytes right behind the end included).
TEST(MemorySourceTest, AnyWindowOfABlockAgrees) {
    const std::string text =
        B("BEGIN:VCALENDAR\r\nVERSION:1.0\nBEGIN:VEVENT\rDTSTART:19960401T090000\r\n"
          "SUMMARY:abcdefghijklmnopqrstuvwxyz0123456789\r\n more\r\n"
          "D;ENCODING=QUOTED-PRINTABLE:x=\r\ny\r\r\nEND:VEVENT\r\n\xFF\0END:VCALENDAR\r\n\0\r\n");
    const ExactBytes block(text);
    const size_t starts[] = {0, 1, 5, 16, 17, 33};
    for (size_t from : starts) {
        for (size_t to = from; to <= text.size(); ++to) {
            SCOPED_TRACE("window " + std::to_string(from) + "-" + std::to_string(to));
            for (const Named& r : kAllReadings) {
                CallFeed call{block.data() + from, to - from, 0};
                vCal_MemoryStream memory{block.data() + from, block.data() + to};
                const Side callSide{&call, PullOne, [&call] { return call.position; }};
                const Side memorySide{&memory, vCal_MemoryNextByte, [&memory, &block, from] {
                                          return static_cast<size_t>(memory.next -
                                                                     (block.data() + from));
                                      }};
                ASSERT_EQ(FirstDifference(r.reading(callSide), r.reading(memorySide)), "")
                    << r.name;
                ASSERT_EQ(memory.end, block.data() + to) << r.name;
            }
        }
    }
}

// A caller may pull bytes by hand between reader calls; the record must be
// where the per-byte calls would have left it after every line.
TEST(MemorySourceTest, HandPulledBytesAndLinesShareThePosition) {
    const std::string text = LineOf(40) + "\r\n" + LineOf(17) + "\n" + LineOf(90) + "\r\r\n";
    Pair pair(text);
    for (const Side& side : {pair.Call(), pair.Memory()}) {
        SCOPED_TRACE(side.pull == PullOne ? "callback" : "memory");
        char byte = 0;
        ASSERT_EQ(side.pull(side.stream, &byte), VCAL_OK);  // "X" by hand
        char lookAhead = 0;
        uint32_t counter = 0;
        char* line = nullptr;
        ASSERT_EQ(vCal_GetALineFromStream(side.stream, side.pull, &line, &lookAhead, &counter),
                  VCAL_OK);
        EXPECT_EQ(std::string(line), LineOf(40).substr(1) + "\r\n");
        std::free(line);
        EXPECT_EQ(side.position(), 43u);  // the look-ahead byte is taken
        ASSERT_EQ(side.pull(side.stream, &byte), VCAL_OK);
        EXPECT_EQ(byte, '-');
        lookAhead = 0;
        ASSERT_EQ(vCal_GetALineFromStream(side.stream, side.pull, &line, &lookAhead, &counter),
                  VCAL_OK);
        EXPECT_EQ(std::string(line), LineOf(17).substr(2) + "\r\n");
        std::free(line);
        EXPECT_EQ(side.position(), 61u);
    }
}

// ------------------------------------------------------------ files

using vcal_test::ReadFile;

void ExpectFilesAgree(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        ExpectSame(ReadFile(entry.path()), kAllReadings);
    }
}

TEST(MemorySourceTest, CorpusFilesAgree) {
    if (!fs::is_directory(VCAL_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    ExpectFilesAgree(VCAL_CORPUS_DIR);
}

TEST(MemorySourceTest, RegressionInputsAgree) {
    const fs::path dir = fs::path(VCAL_TEST_DATA_DIR) / "regress";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no regression inputs at " << dir;
    ExpectFilesAgree(dir);
}

}  // namespace
