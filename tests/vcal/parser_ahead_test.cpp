// vCal_ParseTreeFromMemory against vCal_ParseTreeFromStreamGet on the same
// bytes: with the blocks read ahead by other threads, the code, texts,
// VERSION and the tree down to every line, flag and count must be those of
// the one-thread parse, whatever the input holds where a thread starts
// reading. The stretches given to threads are made tiny here, so that a
// small text is cut in many places; on a plain run of blocks every run
// must also be taken, or the parse only looks right because it read
// everything itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/calendar_text.h"
#include "vcal/parser_internal.h"
#include "vcal/vcal_parser.h"

namespace {

using vcal_test::Block;
using vcal_test::Calendar;
using vcal_test::Lines;
using vcal_test::Repeat;
using vcal_test::TimedEvent;

// Holds copies of all that a parse returns, so the C texts and the tree can be freed before two
// outcomes are compared. The codes start at -1, which makes an output left unset visible.
struct Outcome {
    int32_t code = -1;
    std::string err, warn, version, tree;
    int32_t versionFound = -1;
    bool errNull = true, warnNull = true;
    size_t consumed = 0;  // where the parse left the input
};

// Notes whether the text was null before turning it into an empty string, so null and "" still
// count as different. It frees the text, so the caller must not use the pointer afterwards.
std::string Take(char* text, bool* null) {
    *null = text == nullptr;
    std::string s = text != nullptr ? text : "";
    std::free(text);
    return s;
}

// Written as a template to serve both the event and the to-do list. Nodes and properties are
// written in list order, so the same lines in another order give a different dump.
template <typename Node>
void Dump(const char* tag, const Node* node, std::string* out) {
    for (; node != nullptr; node = node->next) {
        *out += tag + std::to_string(node->propertyCount) + " " + std::to_string(node->valid);
        // The flags go in as raw bytes, so each bit is compared. The dump may then hold zero
        // bytes, which is why a length is given.
        out->append(reinterpret_cast<const char*>(&node->propertyFlags),
                    sizeof node->propertyFlags);
        for (const PropertyNode* p = node->properties; p != nullptr; p = p->next)
            *out += std::to_string(p->id) + " " + p->line;
    }
}

void DumpTree(const PTree* tree, std::string* out) {
    // A null tree adds nothing, while a tree without items still writes its counts,
    // "0,0,0,0,0,0,", so the two do not compare equal.
    if (tree == nullptr) return;
    for (uint16_t n : {tree->calendarCount, tree->keptCalendarCount, tree->eventCount,
                       tree->keptEventCount, tree->todoCount, tree->keptTodoCount})
        *out += std::to_string(n) + ",";
    for (const VCalendarNode* c = tree->firstCalendar; c != nullptr; c = c->next) {
        *out += "CALENDAR " + std::to_string(c->eventCount) + " " + std::to_string(c->todoCount);
        out->append(reinterpret_cast<const char*>(&c->propertyFlags), sizeof c->propertyFlags);
        for (const PropertyNode* p = c->properties; p != nullptr; p = p->next)
            *out += std::to_string(p->id) + " " + p->line;
        Dump("EVENT ", c->events, out);
        Dump("TODO ", c->todos, out);
    }
}

// Gives each way of parsing the same starting values and the same clean-up, so a difference
// between two outcomes comes from the call itself.
template <typename Call>
Outcome RunParse(Call call) {
    Outcome out;
    PTree* tree = nullptr;
    char* err = nullptr;
    char* warn = nullptr;
    // Filled beforehand, so a parse that leaves VERSION untouched shows up as z's and not as an
    // empty string.
    char version[VCAL_PARSER_VERSION_SIZE] = "zzzzzzz";
    out.code = call(&tree, &err, &warn, &out.versionFound, version, &out.consumed);
    // The dump reads the nodes and must come before the tree is destroyed.
    DumpTree(tree, &out.tree);
    DestroyParseTree(&tree);
    out.err = Take(err, &out.errNull);
    out.warn = Take(warn, &out.warnNull);
    out.version = version;
    return out;
}

// The reference result: one thread reads the text byte by byte through the stream callback.
Outcome OneThread(const std::string& text) {
    return RunParse([&](PTree** tree, char** err, char** warn, int32_t* found, char* version,
                        size_t* consumed) {
        // The stream holds the next unread byte and the end. After the parse, the distance of next
        // from the start of the text is the number of bytes consumed.
        vCal_MemoryStream memory{text.data(), text.data() + text.size()};
        const int32_t code = vCal_ParseTreeFromStreamGet(tree, &memory, vCal_MemoryNextByte, err,
                                                         warn, nullptr, nullptr, found, version, 0);
        *consumed = static_cast<size_t>(memory.next - text.data());
        return code;
    });
}

// Enters below the public call, so that the test sets the stretch size and gets the counts of runs
// read ahead and runs taken.
Outcome Ahead(const std::string& text, uint32_t threads, size_t stretch,
              vcal_parser::AheadCounts* counts) {
    return RunParse([&](PTree** tree, char** err, char** warn, int32_t* found, char* version,
                        size_t* consumed) {
        *tree = nullptr;
        return vcal_parser::ParseMemoryAhead(tree, text.data(), text.size(), err, warn, found,
                                             version, threads, stretch, counts, consumed);
    });
}

void ExpectSame(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.code, b.code);
    // Texts of thousands of lines: a difference is shown by its place.
    for (const auto& [x, y] : {std::pair{&a.err, &b.err}, std::pair{&a.warn, &b.warn}}) {
        // std::mismatch reads the second text as far as the first range goes, so that range is cut
        // to the shorter length. If one text of 5 bytes begins with the other of 3, the place
        // found is 3, still a valid start for substr.
        const auto where =
            std::mismatch(x->begin(), x->begin() + std::min(x->size(), y->size()), y->begin());
        EXPECT_TRUE(*x == *y) << "texts of " << x->size() << " and " << y->size()
                              << " bytes differ from byte " << (where.first - x->begin()) << ": "
                              << x->substr(where.first - x->begin(), 200);
    }
    EXPECT_EQ(a.errNull, b.errNull);
    EXPECT_EQ(a.warnNull, b.warnNull);
    EXPECT_EQ(a.versionFound, b.versionFound);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.consumed, b.consumed);
    // Compared as a bool, so a failure does not print two whole dumps with raw bytes in them.
    EXPECT_TRUE(a.tree == b.tree) << "trees differ";
}

// The number in the summary makes the to-dos distinct, so a lost or swapped block changes the
// dump.
std::string Todo(int i) {
    return Block("VTODO", Lines({"DUE:19960403T090000Z", "SUMMARY:todo " + std::to_string(i)}));
}

// Events and to-dos in turn, some of them with a warning or an error.
std::string MixedBlocks(int count) {
    std::string body;
    // The first matching test wins: 0 gives a plain event, 1 an event with an unknown line, 3 an
    // event in month 13, 5 a to-do. 31 meets both of the first two tests and gets the bad month.
    for (int i = 0; i < count; ++i) {
        if (i % 7 == 3)
            body += Block("VEVENT", Lines({"DTSTART:19961301T083000Z", "SUMMARY:bad month"}));
        else if (i % 5 == 1)
            body += TimedEvent(Lines({"X-UNKNOWN-LINE", "CLASS:PUBLIC"}), "e" + std::to_string(i));
        else if (i % 2 == 0)
            body += TimedEvent("", "event " + std::to_string(i));
        else
            body += Todo(i);
    }
    return body;
}

struct Case {
    const char* name;
    std::string text;
    bool allTaken;  // every run read ahead must be taken
};

// Where allTaken is false, runs may be taken or dropped and only the outcome must match; where it
// is true, a dropped run fails the test.
std::vector<Case> Cases() {
    const std::string blocks = MixedBlocks(120);
    // A "=" at the end of a line carries the quoted-printable value on to the next, so
    // BEGIN:VEVENT and BEGIN:VTODO here are text of the DESCRIPTION. A thread that starts reading
    // at one of them would see a block that is not there.
    const std::string qpTrap = TimedEvent(Lines({"DESCRIPTION;ENCODING=QUOTED-PRINTABLE:first=",
                                                 "BEGIN:VEVENT=", "BEGIN:VTODO", "END:VEVENT"}));
    return {
        {"plain blocks", Calendar(blocks), true},
        {"no VERSION", Calendar(blocks, ""), true},
        {"lines end in LF only",
         [&] {
             std::string t;
             for (char c : Calendar(blocks))
                 if (c != '\r') t += c;
             return t;
         }(),
         true},
        {"a BEGIN line inside a quoted-printable value",
         Calendar(Repeat(TimedEvent() + qpTrap + Todo(1), 40)), false},
        {"folded lines",
         Calendar(Repeat(TimedEvent(Lines({"DESCRIPTION:a", " BEGIN:VEVENT"})), 60)), false},
        {"two calendars", Calendar(MixedBlocks(50)) + "between\r\n" + Calendar(MixedBlocks(50)),
         false},
        {"a calendar without items among them",
         Calendar(MixedBlocks(40)) + Calendar("") + Calendar(MixedBlocks(40)), false},
        {"a block never closed",
         Calendar(MixedBlocks(40) + "BEGIN:VEVENT\r\nSUMMARY:open\r\n" + MixedBlocks(40)), false},
        {"the stream ends inside a block",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + MixedBlocks(60) + "BEGIN:VEVENT\r\nSUMMARY:cut",
         false},
        {"no END:VCALENDAR", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + MixedBlocks(60), false},
        {"an unknown block between items",
         Calendar(MixedBlocks(40) + Block("VJOURNAL", "X:1\r\n") + MixedBlocks(40)), false},
        {"lone CR line ends in the middle",
         Calendar(MixedBlocks(30) + "BEGIN:VEVENT\rDTSTART:19960401T083000Z\rEND:VEVENT\r\n" +
                  MixedBlocks(30)),
         false},
        {"a 0 byte and a 0xFF byte",
         Calendar(MixedBlocks(30) + std::string("SUMMARY:x\0y\r\n", 14) + MixedBlocks(20) + "\xff" +
                  MixedBlocks(20)),
         false},
        {"lower-case block lines",
         Calendar(Repeat("begin:vevent\r\nDTSTART:19960401T083000Z\r\n"
                         "DTEND:19960401T093000Z\r\nend:vevent\r\n" +
                             TimedEvent() + TimedEvent(),
                         50)),
         true},
        {"a stray line between blocks",
         Calendar(MixedBlocks(40) + "X-STRAY:1\r\n" + MixedBlocks(40)), false},
        {"bad VERSION", Calendar(blocks, "VERSION:2.0\r\n"), false},
        {"no calendar at all", MixedBlocks(80), false},
    };
}

// The stretch sizes (in bytes) and thread counts the texts are cut by.
constexpr size_t kStretches[] = {1, 97, 640, 4096};
// With the four stretch sizes this cuts each text in 4 x 4 = 16 ways.
constexpr uint32_t kThreads[] = {2, 3, 8, 16};

TEST(ParseAhead, GivesWhatOneThreadGives) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Parsed once per text, since neither stretch nor thread count plays a part in it.
        const Outcome one = OneThread(c.text);
        for (size_t stretch : kStretches) {
            for (uint32_t threads : kThreads) {
                SCOPED_TRACE("stretch " + std::to_string(stretch) + ", threads " +
                             std::to_string(threads));
                // New for each parse, so the numbers speak of this one alone.
                vcal_parser::AheadCounts counts;
                ExpectSame(Ahead(c.text, threads, stretch, &counts), one);
                // Counts are demanded only if the text is longer than one stretch per thread. For
                // 4,000 bytes and 8 threads the limit is 500, so stretches 1 and 97 are checked,
                // while 640 and 4096 are only compared by outcome.
                if (c.allTaken && stretch < c.text.size() / threads) {
                    // Without this, 0 taken of 0 runs would pass although nothing was read ahead.
                    EXPECT_GT(counts.runs, 0u);
                    EXPECT_EQ(counts.taken, counts.runs);
                }
            }
        }
    }
}

// Past 65,535 items the tree's 16-bit counts stop at their ceiling; the
// runs' counts added to the parse's must stop there too.
TEST(ParseAhead, SaturatedCountsStayAtTheCeiling) {
    // 66,000 events pass the ceiling by 465, while the 300 to-dos stay below theirs and must be
    // counted exactly. An event is 52 bytes, so a stretch of 65,536 bytes holds about 1,260 of
    // them, and the ceiling is reached only by adding up.
    const std::string text =
        Calendar(Repeat("BEGIN:VEVENT\r\nDTSTART:19960401T083000Z\r\nEND:VEVENT\r\n", 66000) +
                 Repeat(Todo(1), 300));
    vcal_parser::AheadCounts counts;
    ExpectSame(Ahead(text, 8, 1 << 16, &counts), OneThread(text));
    EXPECT_GT(counts.runs, 0u);
    EXPECT_EQ(counts.taken, counts.runs);
}

TEST(ParseAhead, PublicCallChecksItsArgumentsAndReadsSmallInputAlone) {
    char* err = nullptr;
    char* warn = nullptr;
    int32_t found = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    EXPECT_EQ(vCal_ParseTreeFromMemory(nullptr, "x", 1, &err, &warn, &found, version, 4, nullptr),
              VCAL_ERR_NULL_TREE);
    // Any non-null value will do; it is not followed here. It lets the check below prove that a
    // refused call still sets the tree to null, just as the 9 in consumed must become 0.
    PTree* tree = reinterpret_cast<PTree*>(&found);
    size_t consumed = 9;
    // Null data is an error only together with a length: 5 bytes are refused here, while the loop
    // below passes null with length 0 and expects a normal parse.
    EXPECT_EQ(
        vCal_ParseTreeFromMemory(&tree, nullptr, 5, &err, &warn, &found, version, 4, &consumed),
        VCAL_ERR_NULL_STREAM);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(consumed, 0u);

    // An empty input and a small calendar, both with 8 threads asked for, must give the one-thread
    // outcome through the public call too.
    for (const std::string& text : {std::string(), Calendar(MixedBlocks(30))}) {
        const Outcome ahead =
            RunParse([&](PTree** t, char** e, char** w, int32_t* f, char* v, size_t* c) {
                // data() of an empty std::string is not null, so the null pointer has to be passed
                // by hand.
                return vCal_ParseTreeFromMemory(t, text.empty() ? nullptr : text.data(),
                                                text.size(), e, w, f, v, 8, c);
            });
        ExpectSame(ahead, OneThread(text));
    }
}

}  // namespace
