// vCal_CheckStream against vCal_ParseTreeFromStreamGet: the same stream
// through both entry points and through both byte sources (the engine's
// memory source, which the reader reads in runs, and a plain per-byte
// callback) must give the same code, texts, VERSION and stream position,
// and the check's counts must describe the tree the parse delivers. Also
// the recognition of property names that end right at a 0 byte or at the
// end of the stream, where the name lookup reads its key in one 8-byte load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcal/reader_internal.h"
#include "vcal/vcal_parser.h"
#include "support/calendar_text.h"
#include "support/files.h"
#include "support/byte_source.h"

namespace {

namespace fs = std::filesystem;

// Selects the stream object and its pull function as a pair in RunParse. Each pull function takes
// the untyped stream pointer for its own type, so the two must be switched together.
enum class Source { Plain, Memory };

using PlainSource = vcal_test::ByteSource;
constexpr auto PlainPull = vcal_test::Pull;

// Takes ownership of a text the parser allocated: copies it, then frees the original. Null becomes
// an empty string, so "no text" and "empty text" compare equal.
std::string Take(char* text) {
    std::string s = text != nullptr ? text : "";
    std::free(text);
    return s;
}

// Follows the next links, so the result is the true list length even where the 16-bit count in the
// node has stopped rising. Null gives 0.
template <typename Node>
uint64_t Length(const Node* node) {
    uint64_t n = 0;
    for (; node != nullptr; node = node->next) ++n;
    return n;
}

// Writes the tag for each node and then the id and text of its properties in list order. No
// separator follows a line, because the stored line brings its own CR LF;
// ShortNamesAtTheEndOfTheReadText searches the dump for exactly that form.
template <typename Node>
void DumpLines(const char* tag, const Node* node, std::string* out) {
    for (; node != nullptr; node = node->next) {
        *out += tag;
        for (const PropertyNode* p = node->properties; p != nullptr; p = p->next)
            *out += std::to_string(p->id) + " " + p->line;
    }
}

// Progress reports of the current run; a non-zero stopAt makes that
// report (1-based) ask for a stop.
std::vector<uint32_t> g_progress;
size_t g_stopAt = 0;
// The parse must hand this value back as its own result. A failing byte source uses kStopCode + 1,
// so the two ways of being stopped can be told apart.
constexpr int32_t kStopCode = 4321;

int32_t RecordProgress(int32_t, int32_t, int32_t, uint32_t value) {
    g_progress.push_back(value);
    // The size is taken after the push, so it is the 1-based number of this report. It is never 0,
    // which is why a g_stopAt of 0 lets the run go through to its end.
    return g_progress.size() == g_stopAt ? kStopCode : 0;
}

// What one run gave. For a tree run, counts are taken from the tree: kept
// from walking its lists, read from its 16-bit counts (readSaturated when
// one of them sits at the ceiling).
struct Outcome {
    int32_t code = -1;
    std::string err, warn, version, tree;
    // Starts at -1 so that an entry point that leaves the flag untouched differs from one that
    // sets it.
    int32_t versionFound = -1;
    size_t consumed = 0;
    vCal_StreamCounts counts{};
    bool readSaturated = false;
    std::vector<uint32_t> progress;
};

struct RunOptions {
    bool progress = false;
    size_t stopAt = 0;
    size_t failAt = SIZE_MAX;  // plain source only
};

// Makes one run and gathers all it gave. The check run takes its counts straight from
// vCal_CheckStream; the tree run works them out from the delivered tree, which is destroyed before
// returning. Both kinds can then be compared field by field.
Outcome RunParse(const std::string& text, Source source, bool check,
                 const RunOptions& options = {}) {
    PlainSource plain{text};
    plain.failAfter = options.failAt;
    plain.failCode = kStopCode + 1;
    // Holds pointers into text, which must therefore outlive the run. The first one advances as
    // bytes are taken and later gives the consumed length.
    vCal_MemoryStream memory{text.data(), text.data() + text.size()};
    void* stream =
        source == Source::Plain ? static_cast<void*>(&plain) : static_cast<void*>(&memory);
    vCal_NextByteGetFunc pull = source == Source::Plain ? PlainPull : vCal_MemoryNextByte;

    // The progress callback has no context argument, so its log and stop point are globals. They
    // must be reset here, or reports of an earlier run would shift the numbering that g_stopAt is
    // compared with.
    g_progress.clear();
    g_stopAt = options.stopAt;
    uint32_t total = 0;
    vCal_ProgressFunc progress = options.progress ? RecordProgress : nullptr;
    // A progress function without a line total is refused with VCAL_ERR_NULL_LINE_TOTAL, so both
    // pointers are set or both are null.
    uint32_t* lineTotal = options.progress ? &total : nullptr;

    Outcome out;
    char* err = nullptr;
    char* warn = nullptr;
    // The filler makes it visible when one entry point writes the version and the other leaves the
    // buffer alone. Seven letters and the 0 byte need a buffer of at least 8.
    char version[VCAL_PARSER_VERSION_SIZE] = "zzzzzzz";
    if (check) {
        // A count the check forgets to write then shows up as 0x5a bytes instead of passing for a
        // plausible 0.
        std::memset(&out.counts, 0x5a, sizeof out.counts);
        out.code = vCal_CheckStream(stream, pull, &err, &warn, progress, lineTotal,
                                    &out.versionFound, version, &out.counts);
    } else {
        PTree* tree = nullptr;
        out.code = vCal_ParseTreeFromStreamGet(&tree, stream, pull, &err, &warn, progress,
                                               lineTotal, &out.versionFound, version, 0);
        // Judged by the pointer and not by the code, because a tree is also delivered with several
        // error codes, such as VCAL_ERR_PARSE_ERRORS.
        out.counts.treeDelivered = tree != nullptr ? 1 : 0;
        if (tree != nullptr) {
            for (const VCalendarNode* c = tree->firstCalendar; c != nullptr; c = c->next) {
                ++out.counts.calendarsKept;
                out.counts.eventsKept += Length(c->events);
                out.counts.todosKept += Length(c->todos);
                out.tree += "CALENDAR\n";
                DumpLines("", c, &out.tree);
                DumpLines("EVENT\n", c->events, &out.tree);
                DumpLines("TODO\n", c->todos, &out.tree);
                // The node's count stops at 65535 while its list goes on: 70000 kept events must
                // go with a count of 65535. The kept totals of the whole tree are held to the same
                // rule further down.
                EXPECT_EQ(c->eventCount, std::min<uint64_t>(Length(c->events), UINT16_MAX));
                EXPECT_EQ(c->todoCount, std::min<uint64_t>(Length(c->todos), UINT16_MAX));
            }
            // These three include the blocks that were read and then dropped, so they cannot be
            // recovered from the lists.
            out.counts.calendarsRead = tree->calendarCount;
            out.counts.eventsRead = tree->eventCount;
            out.counts.todosRead = tree->todoCount;
            // A count of exactly 65535 may be exact or may have stopped there. The two cases look
            // the same, so both are treated as a lower bound.
            out.readSaturated = tree->calendarCount == UINT16_MAX ||
                                tree->eventCount == UINT16_MAX || tree->todoCount == UINT16_MAX;
            EXPECT_EQ(tree->keptEventCount, std::min<uint64_t>(out.counts.eventsKept, UINT16_MAX));
            EXPECT_EQ(tree->keptTodoCount, std::min<uint64_t>(out.counts.todosKept, UINT16_MAX));
            DestroyParseTree(&tree);
        }
    }
    out.err = Take(err);
    out.warn = Take(warn);
    out.version = version;
    // Both forms give the number of bytes taken from the start of the text. As the runs must agree
    // on it, reading memory in runs may not leave the stream further on than reading byte by byte.
    out.consumed =
        source == Source::Plain ? plain.pos : static_cast<size_t>(memory.next - text.data());
    out.progress = g_progress;
    if (options.progress) {
        EXPECT_EQ(total, 1u);  // a 0 line total is replaced by 1
    }
    return out;
}

// Compares what both entry points report to their caller. The counts and the dump are left to the
// callers of this function, since a check run has no tree to dump.
void ExpectSameParse(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.warn, b.warn);
    EXPECT_EQ(a.versionFound, b.versionFound);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.consumed, b.consumed);
    EXPECT_EQ(a.progress, b.progress);
}

// A check run against the tree run of the same stream.
void ExpectCheckMatchesTree(const Outcome& check, const Outcome& tree) {
    ExpectSameParse(check, tree);
    // RunParse fills the dump for tree runs only, so text here means that the two arguments were
    // swapped.
    EXPECT_EQ(check.tree, "");
    EXPECT_EQ(check.counts.treeDelivered, tree.counts.treeDelivered);
    EXPECT_EQ(check.counts.calendarsKept, tree.counts.calendarsKept);
    EXPECT_EQ(check.counts.eventsKept, tree.counts.eventsKept);
    EXPECT_EQ(check.counts.todosKept, tree.counts.todosKept);
    // The kept counts are compared before this line on purpose: without a tree the tree side is
    // all zeros, so the check must report nothing as kept. The read counts live in the tree and
    // have no counterpart to compare with here.
    if (tree.counts.treeDelivered == 0) return;
    if (!tree.readSaturated) {
        EXPECT_EQ(check.counts.calendarsRead, tree.counts.calendarsRead);
        EXPECT_EQ(check.counts.eventsRead, tree.counts.eventsRead);
        EXPECT_EQ(check.counts.todosRead, tree.counts.todosRead);
    } else {
        // One count at the ceiling moves all three to the weaker comparison.
        // CountsAreExactBeyondTheTreeCeiling states the exact numbers itself.
        EXPECT_GE(check.counts.calendarsRead, tree.counts.calendarsRead);
        EXPECT_GE(check.counts.eventsRead, tree.counts.eventsRead);
        EXPECT_GE(check.counts.todosRead, tree.counts.todosRead);
    }
}

// All four runs of one stream, compared; returns the check run (memory).
vCal_StreamCounts CompareAll(const std::string& text, const RunOptions& options = {}) {
    // This run is the reference for the other three, so a difference is reported against the
    // per-byte tree parse.
    const Outcome tree = RunParse(text, Source::Plain, false, options);
    const Outcome treeMemory = RunParse(text, Source::Memory, false, options);
    {
        SCOPED_TRACE("tree, memory source");
        ExpectSameParse(treeMemory, tree);
        EXPECT_EQ(treeMemory.tree, tree.tree);
        EXPECT_EQ(treeMemory.counts.calendarsKept, tree.counts.calendarsKept);
    }
    const Outcome checkPlain = RunParse(text, Source::Plain, true, options);
    const Outcome checkMemory = RunParse(text, Source::Memory, true, options);
    {
        SCOPED_TRACE("check, plain source");
        ExpectCheckMatchesTree(checkPlain, tree);
    }
    {
        SCOPED_TRACE("check, memory source");
        ExpectCheckMatchesTree(checkMemory, tree);
        // Compares the structures whole, which also covers what ExpectCheckMatchesTree skips or
        // compares loosely, such as the read counts of a stream that delivers no tree.
        EXPECT_EQ(std::memcmp(&checkMemory.counts, &checkPlain.counts, sizeof checkPlain.counts),
                  0);
    }
    return checkMemory.counts;
}

const std::string kTimes = "DTSTART:19960401T083000Z\r\nDTEND:19960401T093000Z\r\n";

using vcal_test::TimedEvent;
// No DTEND: read and dropped.
const std::string kBadEvent = "BEGIN:VEVENT\r\nDTSTART:19960401T083000Z\r\nEND:VEVENT\r\n";
std::string Todo(const std::string& extra = "") {
    return "BEGIN:VTODO\r\nSUMMARY:T\r\n" + extra + "END:VTODO\r\n";
}
const std::string kBadTodo = Todo("CLASS:SECRET\r\n");
// Two lines, with the calendar left open. Callers either add END:VCALENDAR or leave it out to get
// an unclosed calendar.
const std::string kOpen = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";

using vcal_test::Calendar;

// Erases one CR and searches again from the start until no CR LF is left, so "a\r\nb" becomes
// "a\nb". A CR that does not stand before an LF stays.
std::string LfOnly(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

struct StreamCase {
    const char* id;
    std::string text;
    int32_t code;
    // The cases fill these by position, as read and kept pairs. For "calendar-removed" 3, 2, 2, 1,
    // 1, 1 means three calendars read, with the one holding just a bad event dropped along with
    // that event.
    uint64_t calendarsRead, calendarsKept, eventsRead, eventsKept, todosRead, todosKept;
};

// The length 41 takes in the final 0 byte; without it the string would end after the 40 visible
// characters. The equals sign before the 0 would otherwise continue the quoted-printable value on
// the next line.
const std::string kNulValue("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:x=\0", 41);

TEST(CheckStreamTest, SameResultAsTheTreeParse) {
    // Some rows pin rules that are easy to miss. An empty calendar is kept in a stream without
    // errors but dropped after a calendar with a bad event. A wrong version in the second calendar
    // brings the kept counts to 0, though the first one was fine. An event cut off by the end of
    // the stream is not counted as read.
    const StreamCase cases[] = {
        {"clean", Calendar(TimedEvent() + Todo(), "PRODID:-//x//\r\nVERSION:1.0\r\n"), 0, 1, 1, 1,
         1, 1, 1},
        {"event-dropped", Calendar(TimedEvent("", "a") + kBadEvent + TimedEvent("", "c")),
         VCAL_ERR_PARSE_ERRORS, 1, 1, 3, 2, 0, 0},
        {"todos", Calendar(Todo() + kBadTodo + Todo("X-A:1\r\n")), VCAL_ERR_PARSE_ERRORS, 1, 1, 0,
         0, 3, 2},
        {"calendar-removed", Calendar(TimedEvent()) + Calendar(kBadEvent) + Calendar(Todo()),
         VCAL_ERR_PARSE_ERRORS, 3, 2, 2, 1, 1, 1},
        {"later-empty-calendar-removed", Calendar(kBadEvent + TimedEvent()) + Calendar(""),
         VCAL_ERR_PARSE_ERRORS, 2, 1, 2, 1, 0, 0},
        {"empty-calendar-kept", Calendar(""), 0, 1, 1, 0, 0, 0, 0},
        {"none-kept", Calendar(kBadEvent + kBadTodo), VCAL_ERR_NO_KEPT_CALENDAR, 1, 0, 1, 0, 1, 0},
        {"header-error-no-items", Calendar("", "VERSION:1.0\r\nX-A:1\r\n"),
         VCAL_ERR_NO_KEPT_CALENDAR, 1, 0, 0, 0, 0, 0},
        {"missing-version", Calendar(TimedEvent(), ""), 0, 1, 1, 1, 1, 0, 0},
        {"version-2", Calendar(TimedEvent(), "VERSION:2.0\r\n"), VCAL_ERR_BAD_VERSION, 1, 0, 0, 0,
         0, 0},
        {"version-2-second", Calendar(TimedEvent()) + Calendar(TimedEvent(), "VERSION:2.0\r\n"),
         VCAL_ERR_BAD_VERSION, 2, 0, 1, 0, 0, 0},
        {"no-begin", "hello\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n", VCAL_ERR_NO_BEGIN_VCALENDAR, 0, 0,
         0, 0, 0, 0},
        {"empty-stream", "", VCAL_ERR_NO_BEGIN_VCALENDAR, 0, 0, 0, 0, 0, 0},
        {"foreign-begin",
         Calendar(TimedEvent() + "BEGIN:VEVENT\r\n" + kTimes +
                  "BEGIN:VALARM\r\nEND:VALARM\r\nEND:VEVENT\r\n"),
         VCAL_ERR_BROKEN_BLOCK, 1, 1, 1, 1, 0, 0},
        {"foreign-begin-nothing-left", Calendar("BEGIN:VTODO\r\nEND:VEVENT\r\n"),
         VCAL_ERR_BROKEN_BLOCK, 1, 0, 0, 0, 0, 0},
        {"foreign-begin-second-calendar",
         Calendar(Todo()) + Calendar(TimedEvent() + "BEGIN:VJOURNAL\r\n"), VCAL_ERR_BROKEN_BLOCK, 2,
         2, 1, 1, 1, 1},
        {"stray-property", Calendar(TimedEvent() + "SUMMARY:stray\r\n" + TimedEvent()),
         VCAL_ERR_BROKEN_BLOCK, 1, 1, 1, 1, 0, 0},
        {"blank-between-blocks", Calendar(TimedEvent() + "\r\n" + TimedEvent()),
         VCAL_ERR_BROKEN_BLOCK, 1, 1, 1, 1, 0, 0},
        {"blank-between-calendars", "\r\n" + Calendar(TimedEvent()) + "\r\n\r\n" + Calendar(Todo()),
         0, 2, 2, 1, 1, 1, 1},
        {"unclosed-after-event", kOpen + TimedEvent(), VCAL_ERR_UNCLOSED_CALENDAR, 1, 1, 1, 1, 0,
         0},
        {"unclosed-inside-event", kOpen + TimedEvent() + "BEGIN:VEVENT\r\nDTSTART:1",
         VCAL_ERR_UNCLOSED_CALENDAR, 1, 1, 1, 1, 0, 0},
        {"unclosed-in-header", kOpen + "PRODID:-//x", VCAL_ERR_UNCLOSED_CALENDAR, 1, 1, 0, 0, 0, 0},
        {"unclosed-after-error", kOpen + kBadEvent, VCAL_ERR_UNCLOSED_CALENDAR, 1, 0, 1, 0, 0, 0},
        {"unclosed-second", Calendar(TimedEvent()) + kOpen + Todo(), VCAL_ERR_UNCLOSED_CALENDAR, 2,
         2, 1, 1, 1, 1},
        {"last-line-without-eol", kOpen + TimedEvent() + "END:VCALENDAR", 0, 1, 1, 1, 1, 0, 0},
        {"last-event-line-without-eol", kOpen + TimedEvent().substr(0, TimedEvent().size() - 2),
         VCAL_ERR_UNCLOSED_CALENDAR, 1, 1, 1, 1, 0, 0},
        {"unknown-properties",
         Calendar(TimedEvent("FOO:1\r\nX-A:1\r\nX-B:2\r\n") + Todo("bar:2\r\n"),
                  "VERSION:1.0\r\nBAZ:3\r\n"),
         0, 1, 1, 1, 1, 1, 1},
        {"nul-ends-value-line",
         Calendar(TimedEvent(kNulValue + "END:VEVENT\r\nBEGIN:VEVENT\r\n" + kTimes)), 0, 1, 1, 2, 2,
         0, 0},
        // A 0 byte where a line would start is dropped; inside a line it
        // ends the line, and the empty line after it is skipped.
        {"nul-after-line-end", Calendar(TimedEvent()) + std::string(1, '\0') + Calendar(Todo()), 0,
         2, 2, 1, 1, 1, 1},
        {"nul-inside-event", Calendar(TimedEvent(std::string("X-A:1\0", 6) + "\r\n")), 0, 1, 1, 1,
         1, 0, 0},
        // A 0xFF byte ends the stream wherever it stands.
        {"ff-in-value", Calendar(TimedEvent() + TimedEvent("", "caf\xff\xfe")) + Calendar(Todo()),
         VCAL_ERR_UNCLOSED_CALENDAR, 1, 1, 1, 1, 0, 0},
        {"ff-between-calendars", Calendar(Todo()) + "\xff\r\n" + Calendar(TimedEvent()), 0, 1, 1, 0,
         0, 1, 1},
        {"ff-before-begin",
         "\xff"
         "BEGIN:VCALENDAR\r\n" +
             TimedEvent() + "END:VCALENDAR\r\n",
         VCAL_ERR_NO_BEGIN_VCALENDAR, 0, 0, 0, 0, 0, 0},
        {"long-value", Calendar(TimedEvent("DESCRIPTION:" + std::string(5000, 'a') + "\r\n")), 0, 1,
         1, 1, 1, 0, 0},
        {"folded-and-qp",
         Calendar(TimedEvent(
             "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\nLOCATION:long\r\n  room\r\n")),
         0, 1, 1, 1, 1, 0, 0},
        {"lf-only", LfOnly(Calendar(TimedEvent() + Todo())), 0, 1, 1, 1, 1, 1, 1},
        {"warnings-and-errors-mixed",
         Calendar(TimedEvent("X-A:1\r\nX-B:2\r\n") + TimedEvent("DTEND:x\r\n") + Todo(),
                  "VERSION:1.0\r\nTZ:-0500\r\n"),
         VCAL_ERR_PARSE_ERRORS, 1, 1, 2, 1, 1, 1},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.id);
        const vCal_StreamCounts counts = CompareAll(c.text);
        // CompareAll returns just the counts, so the code comes from one more run. The four runs
        // already agree on it, which makes any one of them good enough.
        EXPECT_EQ(RunParse(c.text, Source::Memory, true).code, c.code);
        // Success and three error codes still deliver what could be kept. The other codes in the
        // table, for no BEGIN:VCALENDAR, a bad version and no kept calendar, deliver no tree.
        EXPECT_EQ(counts.treeDelivered, c.code == 0 || c.code == VCAL_ERR_PARSE_ERRORS ||
                                            c.code == VCAL_ERR_BROKEN_BLOCK ||
                                            c.code == VCAL_ERR_UNCLOSED_CALENDAR);
        EXPECT_EQ(counts.calendarsRead, c.calendarsRead);
        EXPECT_EQ(counts.calendarsKept, c.calendarsKept);
        EXPECT_EQ(counts.eventsRead, c.eventsRead);
        EXPECT_EQ(counts.eventsKept, c.eventsKept);
        EXPECT_EQ(counts.todosRead, c.todosRead);
        EXPECT_EQ(counts.todosKept, c.todosKept);
    }
}

// The error_code overload turns a missing directory into an empty list instead of an exception,
// and the callers then skip. Sorting gives a fixed order, since directory iteration promises none.
std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

using vcal_test::ReadFile;

TEST(CheckStreamTest, CorpusFilesGiveTheSameResult) {
    const fs::path dir = VCAL_CORPUS_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    size_t seen = 0;
    for (const fs::path& file : FilesIn(dir)) {
        if (file.extension() != ".vcs") continue;
        SCOPED_TRACE(file.filename().string());
        // No expected numbers exist for these files; the test asks only that the four runs agree.
        CompareAll(ReadFile(file));
        ++seen;
    }
    // Without this a directory holding no calendar files would pass with nothing compared.
    if (seen == 0) GTEST_SKIP() << "no .vcs files in " << dir;
}

TEST(CheckStreamTest, FixtureFilesGiveTheSameResult) {
    size_t seen = 0;
    for (const char* sub : {"regress", "parser"}) {
        // Unlike the corpus test this takes files of any extension, so whatever is put into these
        // directories is run through the parser.
        for (const fs::path& file : FilesIn(fs::path(VCAL_TEST_DATA_DIR) / sub)) {
            SCOPED_TRACE(file.string());
            CompareAll(ReadFile(file));
            ++seen;
        }
    }
    if (seen == 0) GTEST_SKIP() << "no fixture files";
}

// One calendar beyond the tree's 16-bit ceiling: the check's counts stay
// exact, and agree with the lists of the tree.
TEST(CheckStreamTest, CountsAreExactBeyondTheTreeCeiling) {
    // Must stay above 65535, or the tree's counts would not reach their ceiling and the test would
    // lose its point.
    constexpr uint64_t kEvents = 70000;
    constexpr uint64_t kEvery = 20000;  // a dropped event after every so many
    const std::string event = "BEGIN:VEVENT\r\n" + kTimes + "END:VEVENT\r\n";
    std::string text = kOpen;
    text.reserve(kEvents * event.size() + 1024);
    uint64_t dropped = 0;
    for (uint64_t i = 1; i <= kEvents; ++i) {
        text += event;
        // True at 20000, 40000 and 60000, so three bad events are added and dropped ends at 3.
        if (i % kEvery == 0) {
            text += kBadEvent;
            ++dropped;
        }
    }
    text += Todo() + kBadTodo + "END:VCALENDAR\r\n";
    const vCal_StreamCounts counts = CompareAll(text);
    EXPECT_EQ(counts.calendarsRead, 1u);
    EXPECT_EQ(counts.calendarsKept, 1u);
    // Gives 70003, which the tree's own count cannot express. CompareAll checked this value only
    // as "not less than 65535", so the exact comparison has to be made here.
    EXPECT_EQ(counts.eventsRead, kEvents + dropped);
    EXPECT_EQ(counts.eventsKept, kEvents);
    EXPECT_EQ(counts.todosRead, 2u);
    EXPECT_EQ(counts.todosKept, 1u);
    EXPECT_EQ(counts.treeDelivered, 1);
}

TEST(CheckStreamTest, ArgumentsAreCheckedLikeTheTreeParse) {
    const std::string text = Calendar(TimedEvent());
    // The plus sign turns the lambda into a plain function pointer, which can then stand beside
    // nullptr in the conditional expression below.
    auto progress = +[](int32_t, int32_t, int32_t, uint32_t) -> int32_t { return 0; };
    struct Case {
        const char* id;
        // True means that the argument is given; progressWithoutTotal instead passes a progress
        // function with a null line total. The row that lacks both stream and error text fixes the
        // order of the checks: the stream is reported first.
        bool stream, callback, err, warn, progressWithoutTotal, found, version, counts;
        int32_t code;
    };
    const Case cases[] = {
        {"null-stream", false, true, true, true, false, true, true, true, VCAL_ERR_NULL_STREAM},
        {"null-callback", true, false, true, true, false, true, true, true, VCAL_ERR_NULL_CALLBACK},
        {"null-errmesg", true, true, false, true, false, true, true, true, VCAL_ERR_NULL_ERRMESG},
        {"null-warning", true, true, true, false, false, true, true, true, VCAL_ERR_NULL_WARNING},
        {"progress-without-total", true, true, true, true, true, true, true, true,
         VCAL_ERR_NULL_LINE_TOTAL},
        {"null-version-found", true, true, true, true, false, false, true, true,
         VCAL_ERR_NULL_VERSION},
        {"null-version-buffer", true, true, true, true, false, true, false, true,
         VCAL_ERR_NULL_VERSION},
        {"stream-and-errmesg", false, true, false, true, false, true, true, true,
         VCAL_ERR_NULL_STREAM},
        {"null-counts", true, true, true, true, false, true, true, false, VCAL_ERR_NULL_ARG},
        {"all-given", true, true, true, true, false, true, true, true, VCAL_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (bool check : {true, false}) {
            // The tree parse has no counts argument, so the row without one applies to the check
            // alone.
            if (!check && !c.counts) continue;
            SCOPED_TRACE(check ? "check" : "tree");
            PlainSource source{text};
            // Both pointers start at a recognisable address that is never read through. Success
            // must replace it with null, as this stream yields no texts, and a refusal must leave
            // it as it is.
            char* err = reinterpret_cast<char*>(&source);
            char* warn = reinterpret_cast<char*>(&source);
            int32_t found = 7;
            char version[VCAL_PARSER_VERSION_SIZE] = "abc";
            vCal_StreamCounts counts;
            std::memset(&counts, 0x5a, sizeof counts);
            PTree* tree = nullptr;
            int32_t code = 0;
            void* stream = c.stream ? &source : nullptr;
            vCal_NextByteGetFunc pull = c.callback ? PlainPull : nullptr;
            // The line total is null in every call of this test. That is refused only when a
            // progress function comes with it, as the "all-given" row shows by succeeding.
            vCal_ProgressFunc func = c.progressWithoutTotal ? progress : nullptr;
            if (check) {
                code =
                    vCal_CheckStream(stream, pull, c.err ? &err : nullptr, c.warn ? &warn : nullptr,
                                     func, nullptr, c.found ? &found : nullptr,
                                     c.version ? version : nullptr, c.counts ? &counts : nullptr);
            } else {
                code = vCal_ParseTreeFromStreamGet(
                    &tree, stream, pull, c.err ? &err : nullptr, c.warn ? &warn : nullptr, func,
                    nullptr, c.found ? &found : nullptr, c.version ? version : nullptr, 0);
            }
            EXPECT_EQ(code, c.code);
            if (code == VCAL_OK) {
                EXPECT_EQ(err, nullptr);
                EXPECT_EQ(warn, nullptr);
                EXPECT_EQ(found, 1);
                if (check) {
                    EXPECT_EQ(counts.eventsKept, 1u);
                }
                if (tree != nullptr) DestroyParseTree(&tree);
                // The checks below hold for refused calls only.
                continue;
            }
            // Refused before reading: nothing read, nothing written.
            EXPECT_EQ(source.pos, 0u);
            EXPECT_EQ(tree, nullptr);
            EXPECT_EQ(found, 7);
            EXPECT_STREQ(version, "abc");
            // The text addresses are left alone.
            if (c.err) {
                EXPECT_EQ(err, reinterpret_cast<char*>(&source));
            }
            if (c.warn) {
                EXPECT_EQ(warn, reinterpret_cast<char*>(&source));
            }
            // The counts are the exception to the rule above: a refused check still clears them
            // when their address is given, so the 0x5a fill must be gone.
            if (check && c.counts) {
                const vCal_StreamCounts zero{};
                EXPECT_EQ(std::memcmp(&counts, &zero, sizeof zero), 0);
            }
        }
    }
}

// A stop asked by the progress callback, or a failing byte source, ends
// both parses at the same place with the same code and texts.
TEST(CheckStreamTest, StoppedParsesAgree) {
    const std::string text =
        "junk\r\n" +
        Calendar(TimedEvent("X-A:1\r\nX-B:2\r\n") + TimedEvent() + Todo() + kBadEvent) +
        Calendar(Todo());
    RunOptions whole;
    whole.progress = true;
    // An unstopped run tells how many reports there are, so that the loop can stop at each one
    // from the second to the last.
    const size_t reports = RunParse(text, Source::Memory, true, whole).progress.size();
    // Guards the loop: with too few reports it would test little or nothing and still pass.
    ASSERT_GT(reports, 4u);
    // The first report is for the skipped line before the calendar, where
    // a stop request is not honoured.
    for (size_t stopAt = 2; stopAt <= reports; ++stopAt) {
        SCOPED_TRACE(stopAt);
        RunOptions options = whole;
        options.stopAt = stopAt;
        CompareAll(text, options);
        const Outcome check = RunParse(text, Source::Memory, true, options);
        // The log ends with the report that asked for the stop, so no further report may follow
        // it.
        EXPECT_EQ(check.progress.size(), stopAt);
        EXPECT_EQ(check.code, kStopCode);
        EXPECT_EQ(check.counts.treeDelivered, 0);
    }
    // Covers a failure at the very first byte, one just after the 6 bytes of the junk line, one
    // inside an event, one where a to-do starts and one three bytes before the end.
    const size_t failPoints[] = {0, 10, text.find("X-B"), text.find("BEGIN:VTODO"),
                                 text.size() - 3};
    for (size_t failAt : failPoints) {
        SCOPED_TRACE(failAt);
        RunOptions options;
        options.failAt = failAt;
        // Only the plain source can be made to fail, so this compares one pair of runs directly;
        // CompareAll would set them against memory runs that never stop.
        const Outcome tree = RunParse(text, Source::Plain, false, options);
        const Outcome check = RunParse(text, Source::Plain, true, options);
        ExpectCheckMatchesTree(check, tree);
        EXPECT_EQ(check.code, kStopCode + 1);
    }
}

// ---------------------------------------------------------------------------
// Property names that end right at a 0 byte or at the end of the stream.
// The line buffer may still hold a longer earlier line behind that end.

// Lines 1 to 5 of every stream; the tested line is line 6. DTSTART comes
// last so that the buffer holds "DTSTART:..." behind a shorter line.
const std::string kNameHead =
    kOpen + "BEGIN:VEVENT\r\nDTEND:19960401T093000Z\r\nDTSTART:19960401T083000Z\r\n";
// Built by count, because a string made from the literal "\0" would be empty.
const std::string kNul(1, '\0');

struct NameCase {
    const char* id;
    std::string name;  // the tested line as the tree would hold it, without CR LF
    std::string text;  // the whole stream
    int32_t propertyId;
    bool stored;   // the line is in the delivered tree
    int line = 5;  // the line ends before the tested one: a 0 byte ends a line without counting one
};

TEST(CheckStreamTest, ShortNamesAtTheEndOfTheReadText) {
    const std::string tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // The 0 byte ends the line, so the text in after begins a new one. With "DT" and "START:1" the
    // reader must see two names and not join them into DTSTART.
    auto atNul = [&](const std::string& line, const std::string& after = "") {
        return kNameHead + line + kNul + after + tail;
    };
    const std::string blanks70(70, ' ');
    // In "dtst-over-old-dtstart" the buffer held "DTSTART:" and the new line overwrites its start,
    // leaving D T S T 0 R T and the colon. An 8-byte load picks up all of that, so the lookup must
    // ignore what stands behind the 0 and find no name.
    const NameCase cases[] = {
        {"due-at-stream-end", "DUE", kNameHead + "DUE", VCAL_PROP_DUE, false},
        {"tz-at-stream-end-header", "TZ", kOpen + "TZ", VCAL_PROP_TZ, false, 2},
        {"geo-at-stream-end-header", "GEO:1;2", kOpen + "GEO:1;2", VCAL_PROP_GEO, true, 2},
        {"unknown-at-stream-end-header", "GE", kOpen + "GE", VCAL_PROP_NONE, false, 2},
        {"uid-before-nul", "UID:x", atNul("UID:x"), VCAL_PROP_UID, true},
        {"url-lower-before-nul", "url:x", atNul("url:x"), VCAL_PROP_URL, true},
        {"uid-without-colon", "UID", atNul("UID"), VCAL_PROP_UID, true},
        {"tz-empty-value", "TZ:", atNul("TZ:"), VCAL_PROP_TZ, false},
        {"x-dash", "X-:", atNul("X-:"), VCAL_PROP_X, true},
        {"x-alone", "X", atNul("X"), VCAL_PROP_NONE, false},
        {"lower-summary", "summary:x", atNul("summary:x"), VCAL_PROP_SUMMARY, true},
        // Blanks after a line end fold the line; after a 0 byte they lead one.
        {"blanks-and-tab", " \t UID:x", atNul("X-B:1" + kNul + " \t UID:x"), VCAL_PROP_UID, true},
        {"seventy-blanks", blanks70 + "UID:x", atNul("X-B:1" + kNul + blanks70 + "UID:x"),
         VCAL_PROP_UID, true},
        {"blanks-then-unknown", "  UIX:x", atNul("X-B:1" + kNul + "  UIX:x"), VCAL_PROP_NONE,
         false},
        {"dt-then-start", "DT", atNul("DT", "START:1\r\n"), VCAL_PROP_NONE, false},
        {"d-then-ue", "D", atNul("D", "UE:19960401T083000Z\r\n"), VCAL_PROP_NONE, false},
        {"dtst-over-old-dtstart", "DTST", atNul("DTST"), VCAL_PROP_NONE, false},
        {"descript-cut", "DESCRIPT", atNul("DESCRIPT", "ION:x\r\n"), VCAL_PROP_NONE, false},
        {"descriptio-cut", "DESCRIPTIO", atNul("DESCRIPTIO"), VCAL_PROP_NONE, false},
        {"last-mo-cut", "LAST-MO", atNul("LAST-MO", "DIFIED:19960401T083000Z\r\n"), VCAL_PROP_NONE,
         false},
        {"description-whole", "description:x", atNul("description:x"), VCAL_PROP_DESCRIPTION, true},
        {"location-eight", "LOCATION:x", atNul("LOCATION:x"), VCAL_PROP_LOCATION, true},
        {"related-to-lower", "Related-To:x", atNul("Related-To:x"), VCAL_PROP_RELATED_TO, true},
        // 0xFF ends the stream right behind the name.
        {"name-then-ff", "UID", kNameHead + "UID\xff" + tail, VCAL_PROP_UID, false},
        {"name-then-ff-header", "PRODID", kOpen + "PRODID\xff" + tail, VCAL_PROP_PRODID, true, 2},
        {"digit-name", "1UID:x", atNul("1UID:x"), VCAL_PROP_NONE, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Checks the expected id against the plain table lookup first, so a wrong row in the table
        // is not mistaken for a fault of the parser.
        EXPECT_EQ(vCal_GetToken(vCal_PropertyNames, c.name.c_str()), c.propertyId);
        CompareAll(c.text);
        const Outcome tree = RunParse(c.text, Source::Memory, false);
        const std::string unknownText = "line " + std::to_string(c.line) + ": unknown property";
        // The message may be in either text, so both are searched. The comparison below works both
        // ways: an unknown name must be reported, and a known one must not be.
        const bool unknown = (tree.err + tree.warn).find(unknownText) != std::string::npos;
        EXPECT_EQ(unknown, c.propertyId == VCAL_PROP_NONE) << tree.err << tree.warn;
        // Has the form DumpLines writes. The CR LF is expected although the line ended at a 0 byte
        // or at the end of the stream, so "UID:x" must be stored as "UID:x\r\n".
        const std::string stored = std::to_string(c.propertyId) + " " + c.name + "\r\n";
        EXPECT_EQ(tree.tree.find(stored) != std::string::npos, c.stored)
            << tree.tree << tree.err << tree.warn;
    }
}

// The name lookup itself next to vCal_GetToken, each text at the very end
// of a heap block of its own size, so that a read past it is caught by
// the address sanitizer; the readable size is given exactly.
TEST(CheckStreamTest, NameLookupMatchesGetTokenAtTheEndOfItsBuffer) {
    std::vector<std::string> texts;
    for (int i = 0; i < VCAL_PROP_COUNT; ++i) {
        const std::string name = vCal_PropertyNames[i];
        // Tries every beginning of the name, as written and in lower case, with seven endings. A
        // name of three letters gives 3 * 2 * 7 = 42 texts, and the two pushes after this loop add
        // two more.
        for (size_t cut = 1; cut <= name.size(); ++cut) {
            std::string lower = name.substr(0, cut);
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF.
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (const std::string& head : {name.substr(0, cut), lower})
                for (const char* end : {"", ":", ";", "\r\n", "X", "\xff", " "})
                    texts.push_back(head + end);
        }
        texts.push_back("\t " + name + ":v");
        // A 0 byte after the second letter hides the rest of the name, which must not count
        // although it follows directly. substr throws if a name has fewer than two characters.
        texts.push_back(name.substr(0, 2) + std::string(1, '\0') + name.substr(2));
    }
    for (const std::string& text : texts) {
        // Moves the end of the block across the width of the 8-byte load. For the text "UID" the
        // readable size runs from 4 to 13, so the load does not fit at first and does from a slack
        // of 4.
        for (size_t slack = 0; slack <= 9; ++slack) {
            const size_t readable = text.size() + 1 + slack;
            char* block = static_cast<char*>(std::malloc(readable));
            ASSERT_NE(block, nullptr);
            // The filler is a letter, so the bytes behind the 0 could pass for more of the name if
            // the lookup did not stop there.
            std::memset(block, 'S', readable);
            // Copies by length, since some texts hold a 0 byte of their own; a string copy would
            // stop there and leave filler in place of the rest.
            std::memcpy(block, text.data(), text.size());
            block[text.size()] = '\0';
            EXPECT_EQ(vcal_words::StandardToken(block, readable),
                      vCal_GetToken(vCal_PropertyNames, block))
                << "text \"" << text << "\" readable " << readable;
            std::free(block);
        }
    }
}

}  // namespace
