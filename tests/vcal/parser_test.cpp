// Stream parser: whole streams in, tree, code and message texts out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcal/vcal_messages.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_writer.h"
#include "support/byte_source.h"
#include "support/calendar_text.h"

namespace {

using vcal_test::ByteSource;
using vcal_test::Pull;

// Takes ownership of a text the parser allocated and frees it. A null text becomes "", so the
// expectations on err and warn do not tell a null text from an empty one.
std::string Take(char* text) {
    std::string s = text != nullptr ? text : "";
    std::free(text);
    return s;
}

// Result of one parse, owning the tree. The start values are ones no test expects back, so a code,
// flag or version that was not written shows up as a mismatch.
struct Parsed {
    int32_t code = -1;
    PTree* tree = nullptr;
    std::string err, warn;
    int32_t versionFound = -1;
    char version[VCAL_PARSER_VERSION_SIZE] = "xxxxxxx";

    Parsed() = default;
    // Copying is off because two copies would each destroy the same tree.
    Parsed(const Parsed&) = delete;
    ~Parsed() {
        if (tree != nullptr) DestroyParseTree(&tree);
    }
    // Counts from 0 along the next links. It returns null when there is no tree or the list is
    // shorter, which lets tests check that no further calendar follows.
    VCalendarNode* Calendar(int n) const {
        VCalendarNode* c = tree != nullptr ? tree->firstCalendar : nullptr;
        while (c != nullptr && n-- > 0) c = c->next;
        return c;
    }
};

// Runs the parser once and moves its results into out. When source is given, text is ignored. A
// caller that passes progress must pass total too, or the parser refuses the call with
// VCAL_ERR_NULL_LINE_TOTAL.
void Parse(Parsed* out, const std::string& text, vCal_ProgressFunc progress = nullptr,
           uint32_t* total = nullptr, ByteSource* source = nullptr) {
    ByteSource local{text};
    ByteSource* s = source != nullptr ? source : &local;
    char* err = nullptr;
    char* warn = nullptr;
    // The last argument is 0 in each call of this file. The message texts are taken over whatever
    // the code is, because a failed parse can deliver them too.
    out->code = vCal_ParseTreeFromStreamGet(&out->tree, s, Pull, &err, &warn, progress, total,
                                            &out->versionFound, out->version, 0);
    out->err = Take(err);
    out->warn = Take(warn);
}

template <typename Node>
std::vector<std::string> Lines(const Node* node) {
    std::vector<std::string> lines;
    for (const PropertyNode* p = node->properties; p != nullptr; p = p->next)
        lines.push_back(p->line);
    return lines;
}

// Walks the list instead of trusting a stored count, so it can check those counts. A null node
// gives 0.
template <typename Node>
size_t Length(const Node* node) {
    size_t n = 0;
    for (; node != nullptr; node = node->next) ++n;
    return n;
}

using vcal_test::TimedEvent;

using vcal_test::Calendar;

TEST(ParserTest, CleanCalendarIsDeliveredWhole) {
    Parsed p;
    // The second argument of Calendar replaces its header lines; without it the header is a single
    // VERSION line. Line numbers in the expected messages depend on that.
    Parse(&p, Calendar(TimedEvent() + "BEGIN:VTODO\r\nSUMMARY:T\r\nEND:VTODO\r\n",
                       "PRODID:-//x//\r\nVERSION:1.0\r\n"));
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.warn, "");
    EXPECT_EQ(p.versionFound, 1);
    EXPECT_STREQ(p.version, "1.0");
    ASSERT_NE(p.tree, nullptr);
    EXPECT_EQ(p.tree->calendarCount, 1);
    EXPECT_EQ(p.tree->keptCalendarCount, 1);
    EXPECT_EQ(p.tree->eventCount, 1);
    EXPECT_EQ(p.tree->keptEventCount, 1);
    EXPECT_EQ(p.tree->keptTodoCount, 1);
    VCalendarNode* cal = p.Calendar(0);
    EXPECT_EQ(Lines(cal), (std::vector<std::string>{"PRODID:-//x//\r\n", "VERSION:1.0\r\n"}));
    EXPECT_EQ(cal->propertyFlags.hasVersion, 1);
    EXPECT_EQ(cal->propertyFlags.hasProdId, 1);
    ASSERT_NE(cal->events, nullptr);
    EXPECT_EQ(cal->eventCount, 1);
    // Only the properties between BEGIN and END are counted and stored, not those two lines
    // themselves: start, end and summary make 3.
    EXPECT_EQ(cal->events->propertyCount, 3);
    EXPECT_EQ(cal->events->valid, 1);
    EXPECT_EQ(cal->events->properties->id, VCAL_PROP_DTSTART);
    EXPECT_EQ(Lines(cal->events),
              (std::vector<std::string>{"DTSTART:19960401T083000Z\r\n",
                                        "DTEND:19960401T093000Z\r\n", "SUMMARY:S\r\n"}));
    EXPECT_EQ(cal->events->propertyFlags.hasDtEnd, 1);
    EXPECT_EQ(cal->events->propertyFlags.InvalidPropertySeen, 0);
    EXPECT_EQ(cal->todoCount, 1);
    EXPECT_EQ(Lines(cal->todos), std::vector<std::string>{"SUMMARY:T\r\n"});
    EXPECT_EQ(cal->next, nullptr);
}

// An empty header leaves out VERSION. The warning has no line number, as it concerns the whole
// calendar, and the code stays 0.
TEST(ParserTest, MissingVersionIsOnlyAWarning) {
    Parsed p;
    Parse(&p, Calendar(TimedEvent(), ""));
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.warn, "Warning: \"VERSION\" property is missing\n");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.versionFound, 0);
    ASSERT_NE(p.tree, nullptr);
    EXPECT_EQ(p.tree->keptEventCount, 1);
}

TEST(ParserTest, VersionOtherThanOneIsRefusedWithoutTree) {
    struct Case {
        const char* line;
        const char* warn;  // the check's message explains the code
    };
    // The 2 in the messages is the line number, right after BEGIN:VCALENDAR. Positions count from
    // 0: "VERSION:" fills 0 to 7, so the missing value is reported at 8. A single trailing blank
    // is enough to refuse "1.0 ".
    const Case cases[] = {
        {"VERSION:2.0\r\n", " 2: VERSION not valid\n"},
        {"VERSION:1.0 \r\n", " 2: VERSION not valid\n"},
        {"VERSION:\r\n", " 2: missing property value at position 8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p;
        Parse(&p, Calendar(TimedEvent(), c.line));
        EXPECT_EQ(p.code, VCAL_ERR_BAD_VERSION);
        EXPECT_EQ(p.tree, nullptr);
        EXPECT_EQ(p.warn, c.warn);
        EXPECT_EQ(p.err, "");
    }
    // A VERSION line without a colon counts as missing, not as bad.
    Parsed p;
    // Two warnings result, one for the malformed line and one for the version that was therefore
    // not found, and the events are still read.
    Parse(&p, Calendar(TimedEvent(), "VERSION 1.0\r\n"));
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.versionFound, 0);
    EXPECT_EQ(p.warn, " 2: missing or misplaced ':'\nWarning: \"VERSION\" property is missing\n");
}

// Of 200 digits only seven and a terminator reach the caller's buffer, and the value is refused
// all the same.
TEST(ParserTest, LongVersionValueStaysInsideItsBuffer) {
    ByteSource s{Calendar(TimedEvent(), "VERSION:" + std::string(200, '9') + "\r\n")};
    // The guard sits directly behind the buffer in one struct, so a write past the end of version
    // would change its G bytes.
    struct {
        char version[VCAL_PARSER_VERSION_SIZE];
        char guard[16];
    } out;
    std::memset(&out, 'G', sizeof out);
    PTree* tree = nullptr;
    char* err = nullptr;
    char* warn = nullptr;
    int32_t found = -1;
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, &s, Pull, &err, &warn, nullptr, nullptr, &found,
                                          out.version, 0),
              VCAL_ERR_BAD_VERSION);
    EXPECT_EQ(tree, nullptr);
    EXPECT_STREQ(out.version, "9999999");
    EXPECT_EQ(std::string(out.guard, sizeof out.guard), std::string(sizeof out.guard, 'G'));
    EXPECT_EQ(Take(warn), " 2: VERSION not valid\n");
    EXPECT_EQ(Take(err), "");
}

// The missing end is noticed when the block closes, so the error carries the line of END:VEVENT:
// two header lines, five for the first event, then BEGIN at 8 and END at 11. The events on both
// sides survive.
TEST(ParserTest, EventWithoutEndIsDroppedWithLineNumber) {
    Parsed p;
    Parse(&p,
          Calendar(TimedEvent("", "first") +
                   "BEGIN:VEVENT\r\nDTSTART:19960401T083000Z\r\nSUMMARY:broken\r\nEND:VEVENT\r\n" +
                   TimedEvent("", "third")));
    EXPECT_EQ(p.code, VCAL_ERR_PARSE_ERRORS);
    EXPECT_EQ(p.err, "Error, line 11: end date and time is missing; can't create VEVENT\n");
    ASSERT_NE(p.tree, nullptr);
    // eventCount includes the dropped event; keptEventCount and the calendar's own eventCount
    // cover only those left in the list.
    EXPECT_EQ(p.tree->eventCount, 3);
    EXPECT_EQ(p.tree->keptEventCount, 2);
    VCalendarNode* cal = p.Calendar(0);
    EXPECT_EQ(cal->eventCount, 2);
    EXPECT_EQ(Lines(cal->events).back(), "SUMMARY:first\r\n");
    EXPECT_EQ(Lines(cal->events->next).back(), "SUMMARY:third\r\n");
    EXPECT_EQ(cal->events->next->next, nullptr);
}

TEST(ParserTest, BothMissingTimesAreReported) {
    Parsed p;
    Parse(&p, Calendar("BEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n" + TimedEvent()));
    EXPECT_EQ(p.code, VCAL_ERR_PARSE_ERRORS);
    EXPECT_EQ(p.err, "Error, line 5: start date and time is missing; can't create VEVENT\n"
                     "Error, line 5: end date and time is missing; can't create VEVENT\n");
    EXPECT_EQ(p.tree->keptEventCount, 1);
}

TEST(ParserTest, MisplacedPropertiesAreErrors) {
    // Calendar properties inside an event drop the event, and only it.
    for (const char* line : {"GEO:1;2\r\n", "PRODID:x\r\n", "TZ:+01\r\n", "DAYLIGHT:FALSE\r\n"}) {
        SCOPED_TRACE(line);
        Parsed p;
        Parse(&p, Calendar(TimedEvent(line) + TimedEvent()));
        EXPECT_EQ(p.code, VCAL_ERR_PARSE_ERRORS);
        EXPECT_EQ(p.err, "Error, line 8: VCALENDAR properties inside VEVENT properties\n");
        EXPECT_EQ(p.tree->keptEventCount, 1);
    }
    {
        Parsed p;  // the same line in the header is fine
        Parse(&p, Calendar(TimedEvent(), "VERSION:1.0\r\nGEO:1;2\r\n"));
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.err + p.warn, "");
    }
    {
        Parsed p;
        Parse(&p, Calendar("BEGIN:VTODO\r\nGEO:1;2\r\nEND:VTODO\r\n" + TimedEvent()));
        EXPECT_EQ(p.err, "Error, line 5: VCALENDAR properties inside VTODO properties\n");
        EXPECT_EQ(p.tree->keptTodoCount, 0);
        EXPECT_EQ(p.tree->todoCount, 1);
    }
    {
        Parsed p;  // an entity property in the header: error, events stay
        Parse(&p, Calendar(TimedEvent(), "VERSION:1.0\r\nX-WR-CALNAME:x\r\n"));
        EXPECT_EQ(p.code, VCAL_ERR_PARSE_ERRORS);
        EXPECT_EQ(p.err, "Error, line 4: VEVENT or VTODO properties inside VCALENDAR properties\n");
        ASSERT_NE(p.tree, nullptr);
        EXPECT_EQ(p.tree->keptEventCount, 1);
    }
}

TEST(ParserTest, HeaderErrorKeepsFollowingEvents) {
    Parsed p;
    Parse(&p, Calendar(TimedEvent(), "VERSION:1.0\r\nTZ:-0500\r\n"));
    EXPECT_EQ(p.code, VCAL_ERR_PARSE_ERRORS);
    // A malformed value is reported on its own line, unlike a misplaced property. Counting from 0,
    // position 6 of "TZ:-0500" is the third digit after the sign.
    EXPECT_EQ(p.err, "Error, line 3: illegal character at position 6\n");
    EXPECT_EQ(p.tree->keptEventCount, 1);
}

TEST(ParserTest, DuplicateAndUnknownProperties) {
    struct Case {
        const char* id;
        const char* extra;
        const char* err;
        const char* warn;
        int kept;
        size_t lines;  // stored property lines of the event
    };
    // Two different X- names count as duplicates of each other, yet both lines are stored: 3 + 2 =
    // 5. An unknown property is left out, so 3 remain, while a UID without a colon is stored
    // despite its warning. ATTENDEE may repeat without a message.
    const Case cases[] = {
        {"x-once", "X-FOO:1\r\n", "", "", 1, 4},
        {"x-twice", "X-FOO:1\r\nX-BAR:2\r\n", "", "Warning, line 8: duplicate property\n", 1, 5},
        {"summary-twice", "SUMMARY:again\r\n", "Error, line 7: duplicate property\n", "", 0, 0},
        {"attendee-twice", "ATTENDEE:a\r\nATTENDEE:b\r\n", "", "", 1, 5},
        {"unknown", "FOO:1\r\n", "", "Warning, line 7: unknown property\n", 1, 3},
        {"bad-value", "CLASS:SECRET\r\n", "Error, line 7: property value is not valid\n", "", 0, 0},
        {"bad-uid-warns", "UID\r\n", "", "Warning, line 7: missing or misplaced ':'\n", 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Parsed p;
        Parse(&p, Calendar(TimedEvent(c.extra)));
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(p.warn, c.warn);
        // In these cases the only event was dropped, so the calendar goes with it and no tree is
        // delivered.
        if (c.kept == 0) {
            // The calendar lost its only event to an error: nothing is kept.
            EXPECT_EQ(p.code, VCAL_ERR_NO_KEPT_CALENDAR);
            EXPECT_EQ(p.tree, nullptr);
            continue;
        }
        EXPECT_EQ(p.code, c.err[0] != '\0' ? VCAL_ERR_PARSE_ERRORS : 0);
        ASSERT_NE(p.tree, nullptr);
        EXPECT_EQ(Lines(p.Calendar(0)->events).size(), c.lines);
    }
}

TEST(ParserTest, UnknownPropertyInHeaderIsAWarning) {
    Parsed p;
    Parse(&p, Calendar(TimedEvent(), "VERSION:1.0\r\nFOO:bar\r\n"));
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.warn, "Warning, line 3: unknown property\n");
    // The unknown line is not stored, which leaves VERSION as the only header property.
    EXPECT_EQ(Lines(p.Calendar(0)).size(), 1u);
}

TEST(ParserTest, ForeignBeginInsideEventGivesUp) {
    Parsed p;
    Parse(&p, Calendar(TimedEvent("", "kept") +
                       "BEGIN:VEVENT\r\nDTSTART:19960401T083000Z\r\nBEGIN:VALARM\r\n"
                       "END:VALARM\r\nEND:VEVENT\r\n"));
    EXPECT_EQ(p.code, VCAL_ERR_BROKEN_BLOCK);
    EXPECT_EQ(p.err, "Error, line 10: \"END:VEVENT\" expected\n"
                     "Error, line 10: cannot recover from previous errors\n");
    ASSERT_NE(p.tree, nullptr);
    EXPECT_EQ(p.tree->keptEventCount, 1);
    EXPECT_EQ(p.tree->keptCalendarCount, 0);  // never closed
    EXPECT_EQ(Lines(p.Calendar(0)->events).back(), "SUMMARY:kept\r\n");

    // An END of the wrong kind has the same effect as a foreign BEGIN. Here a tree is still
    // delivered, so the test can read firstCalendar, but it holds no calendar.
    Parsed todo;
    Parse(&todo, Calendar("BEGIN:VTODO\r\nEND:VEVENT\r\n"));
    EXPECT_EQ(todo.code, VCAL_ERR_BROKEN_BLOCK);
    EXPECT_EQ(todo.err, "Error, line 4: \"END:VTODO\" expected\nError, line 4: cannot recover from "
                        "previous errors\n");
    EXPECT_EQ(todo.tree->firstCalendar, nullptr);  // nothing in it: unlinked
}

TEST(ParserTest, PropertyBetweenBlocksIsUnknownBegin) {
    Parsed p;
    Parse(&p, Calendar(TimedEvent() + "SUMMARY:stray\r\n" + TimedEvent()));
    EXPECT_EQ(p.code, VCAL_ERR_BROKEN_BLOCK);
    EXPECT_EQ(p.err,
              "Error, line 8: unknown BEGIN\nError, line 8: cannot recover from previous errors\n");
    ASSERT_NE(p.tree, nullptr);
    EXPECT_EQ(p.tree->keptEventCount, 1);
}

// Lines before, between and after calendars cause no message, not even a stray END:VEVENT, as only
// BEGIN:VCALENDAR counts there.
TEST(ParserTest, TextOutsideCalendarsIsSkippedAndCalendarsFollowEachOther) {
    Parsed p;
    Parse(&p, "junk before\r\n" + Calendar(TimedEvent("", "one")) +
                  "\r\nbetween\r\nEND:VEVENT\r\n" +
                  Calendar(TimedEvent("", "two") + TimedEvent("", "three")) + "trailing\r\n");
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.err + p.warn, "");
    ASSERT_NE(p.tree, nullptr);
    EXPECT_EQ(p.tree->calendarCount, 2);
    EXPECT_EQ(p.tree->keptCalendarCount, 2);
    EXPECT_EQ(p.tree->keptEventCount, 3);
    // Each calendar counts its own events, while the tree's keptEventCount sums them: 1 + 2 = 3.
    EXPECT_EQ(p.Calendar(0)->eventCount, 1);
    EXPECT_EQ(p.Calendar(1)->eventCount, 2);
    EXPECT_EQ(Lines(p.Calendar(1)->events->next).back(), "SUMMARY:three\r\n");
    EXPECT_EQ(p.Calendar(2), nullptr);
}

TEST(ParserTest, CalendarWithoutItemsGoesOnlyWhenThereAreErrors) {
    // Without any error the empty calendar is kept and merely warned about, and the code stays 0.
    Parsed empty;
    Parse(&empty, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.warn, "Warning: \"VERSION\" property is missing\nWarning, line 2: no VEVENT or "
                          "VTODO in VCALENDAR\n");
    ASSERT_NE(empty.tree, nullptr);
    EXPECT_EQ(empty.tree->keptCalendarCount, 1);

    Parsed broken;  // an error and no items: the calendar goes, nothing is left
    Parse(&broken, Calendar("", "VERSION:1.0\r\nX-A:1\r\n"));
    EXPECT_EQ(broken.code, VCAL_ERR_NO_KEPT_CALENDAR);
    EXPECT_EQ(broken.tree, nullptr);
    EXPECT_EQ(broken.err,
              "Error, line 4: VEVENT or VTODO properties inside VCALENDAR properties\n");

    // The error belongs to the first calendar, whose second event is still kept. The empty
    // calendar behind it has no fault of its own, but the error on record is enough to remove it.
    // calendarCount still says 2.
    Parsed second;  // an earlier error also removes a later empty calendar
    Parse(&second, Calendar("BEGIN:VEVENT\r\nEND:VEVENT\r\n" + TimedEvent()) + Calendar(""));
    EXPECT_EQ(second.code, VCAL_ERR_PARSE_ERRORS);
    EXPECT_EQ(second.tree->calendarCount, 2);
    EXPECT_EQ(second.tree->keptCalendarCount, 1);
    EXPECT_EQ(second.Calendar(1), nullptr);
}

TEST(ParserTest, StreamEndingInsideCalendar) {
    struct Case {
        const char* id;
        std::string text;
        uint16_t events;
    };
    // An event is kept only if its END line was reached. "inside-event" breaks off within DTSTART
    // and loses that event but not the earlier one. The last case cuts the two bytes of CR LF
    // after END:VEVENT, and the event still counts.
    const Case cases[] = {
        {"after-event", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + TimedEvent(), 1},
        {"inside-event",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + TimedEvent() + "BEGIN:VEVENT\r\nDTSTART:1", 1},
        {"in-header", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n", 0},
        {"last-end-without-eol",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + TimedEvent().substr(0, TimedEvent().size() - 2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Parsed p;
        Parse(&p, c.text);
        EXPECT_EQ(p.code, VCAL_ERR_UNCLOSED_CALENDAR);
        // The tree is delivered despite the error code, so the caller has to destroy it. A
        // calendar without its END does not count as kept, although its events do.
        ASSERT_NE(p.tree, nullptr);
        EXPECT_EQ(p.tree->keptCalendarCount, 0);
        EXPECT_EQ(p.tree->keptEventCount, c.events);
    }
}

// END:VCALENDAR counts even when the stream stops right behind it, when more text follows on the
// line, or when an empty line comes after. The same trailing " x" behind END:VEVENT draws a
// warning.
TEST(ParserTest, LastLineWithoutLineEndStillClosesTheCalendar) {
    for (const char* end : {"END:VCALENDAR", "END:VCALENDAR x", "END:VCALENDAR\r\n\r\n"}) {
        SCOPED_TRACE(end);
        Parsed p;
        Parse(&p, "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + TimedEvent() + end);
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.err + p.warn, "");  // the last line's form is not held against it
        EXPECT_EQ(p.tree->keptCalendarCount, 1);
    }
}

TEST(ParserTest, StreamsWithoutCalendar) {
    // The last text is split in two because a hex escape takes in all hex digits that follow:
    // joined, the B and E of BEGIN would become part of \xff. That leading byte keeps the line
    // from being read as BEGIN:VCALENDAR.
    for (const char* text : {"", "hello\r\nworld\r\n", "BEGIN:VEVENT\r\nEND:VEVENT\r\n",
                             "\xff"
                             "BEGIN:VCALENDAR\r\n"}) {
        SCOPED_TRACE(text);
        Parsed p;
        Parse(&p, text);
        EXPECT_EQ(p.code, VCAL_ERR_NO_BEGIN_VCALENDAR);
        EXPECT_EQ(p.tree, nullptr);
        EXPECT_EQ(p.err + p.warn, "");
    }
}

// Extra text behind a block name gives a warning and the block is read anyway. "BEGIN:VCALENDAR"
// fills positions 0 to 14 and the blank 15, so the j is at 16; the x behind "END:VEVENT" is at 11
// in the same way. Blanks around the colon and lower case pass without a message.
TEST(ParserTest, BeginAndEndLinesAreChecked) {
    Parsed p;
    Parse(&p,
          "BEGIN:VCALENDAR junk\r\nVERSION:1.0\r\nBEGIN :  vevent\r\nDTSTART:19960401T083000Z\r\n"
          "DTEND:19960401T093000Z\r\nEND:VEVENT x\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.warn, "Warning, line 1: illegal character at position 16\n"
                      "Warning, line 6: illegal character at position 11\n");
    EXPECT_EQ(p.tree->keptEventCount, 1);
}

TEST(ParserTest, VerifyBeginEndLineTable) {
    struct Case {
        const char* id;
        const char* line;
        int32_t ok;
        const char* message;
    };
    // In "too-long-name" the value starts at 6 and the check gives up at its 15th character,
    // position 20, before comparing names. In "lf-only" the bare LF at 11 is itself the illegal
    // character, although a line with no line end at all passes.
    const Case cases[] = {
        {"plain", "BEGIN:VEVENT\r\n", 1, ""},
        {"blanks-any-case", "end \t: vtodo  \r\n", 1, ""},
        {"no-line-end", "END:VCALENDAR", 1, ""},
        {"trailing", "END:VEVENT x\r\n", 0, " 3: illegal character at position 11"},
        {"digit-in-keyword", "BEG1N:VEVENT\r\n", 0, " 3: missing or misplaced ':'"},
        {"no-colon", "BEGIN VEVENT\r\n", 0, " 3: missing or misplaced ':'"},
        {"foreign", "BEGIN:VALARM\r\n", 0, " 3: property value is not valid"},
        {"too-long-name", "BEGIN:VCALENDARVCALENDAR\r\n", 0,
         " 3: illegal character at position 20"},
        {"lf-only", "BEGIN:VTODO\n", 0, " 3: illegal character at position 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[VCAL_MESSAGE_BUFFER_SIZE];
        // Filling the buffer first shows that success writes an empty string as well, so a caller
        // may read the buffer after either result.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(vCal_VerifyBeginEndLine(c.line, buffer, 3), c.ok);
        EXPECT_STREQ(buffer, c.message);
    }
}

// Runs the end-of-block check on hand-made flags, without a stream. Only the errors carry the line
// number 7; the VERSION warning has none.
TEST(ParserTest, VerifyAllPropertyByBlockKind) {
    PropertyFlags none{};
    PropertyFlags geo{};
    geo.hasGeo = 1;
    // Start and end are set so that as an event these flags give only the misplacement error, not
    // the two about missing times.
    geo.hasDtStart = geo.hasDtEnd = 1;
    PropertyFlags due{};
    due.hasDue = 1;
    struct Case {
        const char* id;
        const PropertyFlags* flags;
        int32_t kind;
        const char* err;
        const char* warn;
    };
    const Case cases[] = {
        {"calendar-empty", &none, VCAL_BLOCK_CALENDAR, "",
         "Warning: \"VERSION\" property is missing\n"},
        {"calendar-entity", &due, VCAL_BLOCK_CALENDAR,
         "Error, line 7: VEVENT or VTODO properties inside VCALENDAR properties\n",
         "Warning: \"VERSION\" property is missing\n"},
        {"event-empty", &none, VCAL_BLOCK_EVENT,
         "Error, line 7: start date and time is missing; can't create VEVENT\n"
         "Error, line 7: end date and time is missing; can't create VEVENT\n",
         ""},
        {"event-geo", &geo, VCAL_BLOCK_EVENT,
         "Error, line 7: VCALENDAR properties inside VEVENT properties\n", ""},
        {"todo-empty", &none, VCAL_BLOCK_TODO, "", ""},
        {"todo-geo", &geo, VCAL_BLOCK_TODO,
         "Error, line 7: VCALENDAR properties inside VTODO properties\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char* err = nullptr;
        char* warn = nullptr;
        // The result is 0 even when errors are found, so a caller has to look at the texts and not
        // at the return value.
        EXPECT_EQ(vCal_VerifyAllProperty(c.flags, &err, &warn, 7, c.kind), 0);
        EXPECT_EQ(Take(err), c.err);
        EXPECT_EQ(Take(warn), c.warn);
    }
}

// The block reader appends to texts its caller already holds, and the
// warning text may be absent or be the error text itself: every message
// lands behind what was there, in order, with its own prefix, and only
// errors count against the block.
TEST(ParserTest, BlockReaderAppendsToTheCallersTexts) {
    // The block starts behind its BEGIN line, which the caller is expected to have read already.
    const std::string block =
        "DTSTART:19960401T083000Z\r\nFOO:1\r\nDTEND:bad\r\nBAR:2\r\nEND:VEVENT\r\n";
    const std::string unknown3 = "Warning, line 3: unknown property\n";
    const std::string badEnd4 = "Error, line 4: Date or Time value is not valid\n";
    const std::string unknown5 = "Warning, line 5: unknown property\n";
    struct Case {
        const char* id;
        int warnText;  // 0 none, 1 own text, 2 the error text
        std::string err, warn;
    };
    // Without a warning text the unknown properties are reported as errors, with the Error prefix.
    // When both texts are the same one, they keep the Warning prefix and stand in line order
    // around the real error.
    const Case cases[] = {
        {"own-text", 1, "old error\n" + badEnd4, "old warning\n" + unknown3 + unknown5},
        {"no-warning-text", 0,
         "old error\nError, line 3: unknown property\n" + badEnd4 +
             "Error, line 5: unknown property\n",
         ""},
        {"same-text", 2, "old error\n" + unknown3 + badEnd4 + unknown5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ByteSource source{block};
        char lookAhead = 0;
        uint32_t lines = 1;
        // The old texts come from strdup because the reader may have to reallocate them to append,
        // and Take frees the result. A literal could not be used here.
        char* err = strdup("old error\n");
        char* warn = c.warnText == 1 ? strdup("old warning\n") : nullptr;
        char** warnAddress = c.warnText == 0 ? nullptr : c.warnText == 1 ? &warn : &err;
        VEventNode* node = nullptr;
        // A bad value does not fail the call: it returns 0 and still hands over the node, which
        // the caller must destroy.
        EXPECT_EQ(vCal_GetVEventFromStream(&source, Pull, &node, &lookAhead, vCal_PropertyNames,
                                           &lines, &err, warnAddress),
                  0);
        ASSERT_NE(node, nullptr);
        vCal_DestroyVEventList(&node);
        EXPECT_EQ(Take(err), c.err);
        EXPECT_EQ(Take(warn), c.warn);
    }
}

// Each call supplies a little more than the one before, so the code returned names the first
// argument still missing. Swapping two checks in the parser would change a code here.
TEST(ParserTest, ArgumentsAreCheckedInOrder) {
    ByteSource s{Calendar(TimedEvent())};
    // The pointer starts out as something that is not a tree, so the parser must overwrite it
    // without looking at it. It is cleared as soon as its address is valid, even if a later
    // argument is refused.
    PTree* tree = reinterpret_cast<PTree*>(&s);  // must be cleared by a valid call
    char* err = nullptr;
    char* warn = nullptr;
    int32_t found = 7;
    char version[VCAL_PARSER_VERSION_SIZE];
    uint32_t total = 0;
    // The plus sign turns the lambda into a plain function pointer, the form in which the callback
    // is passed.
    auto progress = +[](int32_t, int32_t, int32_t, uint32_t) -> int32_t { return 0; };

    EXPECT_EQ(vCal_ParseTreeFromStreamGet(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, 0),
              VCAL_ERR_NULL_TREE);
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, 0),
              VCAL_ERR_NULL_STREAM);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, &s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, 0),
              VCAL_ERR_NULL_CALLBACK);
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, &s, Pull, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, 0),
              VCAL_ERR_NULL_ERRMESG);
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, &s, Pull, &err, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, 0),
              VCAL_ERR_NULL_WARNING);
    // A progress callback needs the line total, while a call without one may leave total null.
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, &s, Pull, &err, &warn, progress, nullptr, nullptr,
                                          nullptr, 0),
              VCAL_ERR_NULL_LINE_TOTAL);
    // The version flag and the version buffer belong together: giving either one alone yields the
    // same code, here the buffer and in the next call the flag.
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, &s, Pull, &err, &warn, progress, &total, nullptr,
                                          version, 0),
              VCAL_ERR_NULL_VERSION);
    EXPECT_EQ(vCal_ParseTreeFromStreamGet(&tree, &s, Pull, &err, &warn, nullptr, nullptr, &found,
                                          nullptr, 0),
              VCAL_ERR_NULL_VERSION);
    EXPECT_EQ(s.pos, 0u);  // nothing was read
    EXPECT_EQ(found, 7);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(tree, nullptr);
}

// The callback has no parameter for user data, so the log is kept in static members. Each test
// block must reset both before parsing, or it would see the values of the previous run.
struct ProgressLog {
    static std::vector<uint32_t> values;
    static int32_t stopAt;
    static int32_t Record(int32_t a, int32_t b, int32_t c, uint32_t value) {
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 3);
        EXPECT_EQ(c, 1);
        values.push_back(value);
        // The comparison comes after the push, so stopAt counts reports from 1, and a stopAt of 0
        // never matches and lets the parse run to its end.
        return static_cast<int32_t>(values.size()) == stopAt ? 4242 : 0;
    }
};
std::vector<uint32_t> ProgressLog::values;
int32_t ProgressLog::stopAt = 0;

TEST(ParserTest, ProgressFollowsLinesAndCanStop) {
    const std::string text =
        "a\r\nb\r\n" + Calendar(TimedEvent() + TimedEvent());  // 2 skipped, 5 lines per event
    {
        ProgressLog::values.clear();
        ProgressLog::stopAt = 0;
        // 15 is the real number of lines: 2 skipped, BEGIN and VERSION, 5 for each of the two
        // events, and the final END.
        uint32_t total = 15;  // two steps per line
        Parsed p;
        Parse(&p, text, ProgressLog::Record, &total);
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(ProgressLog::values, (std::vector<uint32_t>{0, 2, 12, 20}));
    }
    {
        ProgressLog::values.clear();
        ProgressLog::stopAt = 4;  // the second event's report stops it
        // A total of 0 is raised to 1 in the caller's own variable, as the check after the parse
        // shows.
        uint32_t total = 0;
        Parsed p;
        Parse(&p, text, ProgressLog::Record, &total);
        EXPECT_EQ(total, 1u);
        // The callback's nonzero result becomes the code of the whole call, and the events read so
        // far are not delivered.
        EXPECT_EQ(p.code, 4242);
        EXPECT_EQ(p.tree, nullptr);
    }
}

TEST(ParserTest, SourceFailureIsPassedUpWithoutTree) {
    ByteSource s{Calendar(TimedEvent("X-A:1\r\nX-B:2\r\n") + TimedEvent())};
    // Searching from 100 skips the first event, which begins at byte 30 behind the two header
    // lines and runs to byte 130. The source therefore fails exactly where the second event would
    // start.
    s.failAfter = s.data.find("BEGIN:VEVENT", 100);
    s.failCode = 4711;
    Parsed p;
    // The empty text is not used, since a source is passed. The source's own code 4711 comes back
    // unchanged.
    Parse(&p, "", nullptr, nullptr, &s);
    EXPECT_EQ(p.code, 4711);
    EXPECT_EQ(p.tree, nullptr);
    EXPECT_EQ(p.warn, "Warning, line 8: duplicate property\n");  // texts are delivered anyway
}

// Message numbers count physical lines, although continued lines are stored as one. DESCRIPTION
// takes 7 and 8 and LOCATION 9 and 10, which puts CATEGORIES on 11.
TEST(ParserTest, FoldedAndQuotedPrintableLinesAreStoredUnfolded) {
    Parsed p;
    Parse(&p, Calendar(
                  TimedEvent(
                      "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\nLOCATION:long\r\n  room\r\n"
                      "CATEGORIES:MEETING;bad\r\n") +
                  TimedEvent()));
    EXPECT_EQ(p.code, VCAL_ERR_PARSE_ERRORS);
    EXPECT_EQ(p.err, "Error, line 11: property value is not valid\n");  // physical line numbers
    Parsed ok;
    Parse(&ok,
          Calendar(TimedEvent(
              "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\nLOCATION:long\r\n  room\r\n")));
    ASSERT_EQ(ok.code, 0);
    const auto lines = Lines(ok.Calendar(0)->events);
    // Joining removes the "=" and its line end from the quoted-printable value. The folded
    // LOCATION line loses only its line end, and both leading blanks stay.
    EXPECT_EQ(lines[3], "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:ab\r\n");
    EXPECT_EQ(lines[4], "LOCATION:long  room\r\n");
}

// Counts in the tree are 16 bits wide; a larger stream saturates them
// while every event stays reachable through the lists.
// A line the reader ends at a 0 byte (or at the end of the stream) has no
// line end of its own; the tree still holds it with CR LF, so a written
// tree reads back whole: a final "=" of a quoted-printable value followed
// directly by the writer's line end would swallow END:VEVENT.
TEST(ParserTest, LinesWithoutLineEndAreKeptWithOne) {
    // The length is given because the constructor would otherwise stop at the 0 byte: 40
    // characters of text plus that byte make 41.
    const std::string nul("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:x=\0", 41);
    Parsed first;
    // The extra text closes the first event and opens a second, which the END line of TimedEvent
    // then closes. END:VEVENT follows the 0 byte directly and must still be read as a line of its
    // own.
    Parse(&first,
          Calendar(TimedEvent(nul + "END:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART:19960401T083000Z\r\n"
                                    "DTEND:19960401T093000Z\r\n")));
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(Length(first.Calendar(0)->events), 2u);
    EXPECT_EQ(Lines(first.Calendar(0)->events).back(),
              "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:x=\r\n");

    std::string written;
    // The writer hands over one character at a time together with the pointer it was given, here
    // the string to append to. Returning 0 tells it to go on.
    auto put = [](void* s, char c) -> int32_t {
        static_cast<std::string*>(s)->push_back(c);
        return 0;
    };
    ASSERT_EQ(vCal_ParseTreeToStreamPut(first.tree, &written, put, "1.0", nullptr), 0);
    Parsed second;
    Parse(&second, written);
    EXPECT_EQ(second.code, 0) << second.err;
    // Still finding two events shows that the final "=" did not join END:VEVENT to the description
    // when the written text was read back.
    EXPECT_EQ(Length(second.Calendar(0)->events), 2u);

    // A calendar that ends with the stream keeps its last header line.
    Parsed cut;
    // The stream ends inside PRODID, so here it is the end of input, not a 0 byte, that leaves the
    // line without its line end.
    Parse(&cut, "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:-//x");
    EXPECT_EQ(cut.code, VCAL_ERR_UNCLOSED_CALENDAR);
    ASSERT_NE(cut.Calendar(0), nullptr);
    EXPECT_EQ(Lines(cut.Calendar(0)).back(), "PRODID:-//x\r\n");
}

TEST(ParserTest, HugeStreamSaturatesCountsAndKeepsEveryEvent) {
    // 65541 is past the 16-bit limit by enough to tell the cases apart: a count that wrapped
    // around would show 5, a saturated one shows 65535.
    constexpr size_t kEvents = 65536 + 5;
    const std::string event =
        "BEGIN:VEVENT\r\nDTSTART:19960401T083000Z\r\nDTEND:19960401T093000Z\r\nEND:VEVENT\r\n";
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    text.reserve(text.size() + kEvents * event.size() + 32);
    for (size_t i = 0; i < kEvents; ++i) text += event;
    text += "BEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    Parsed p;
    Parse(&p, text);
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.tree->eventCount, UINT16_MAX);
    EXPECT_EQ(p.tree->keptEventCount, UINT16_MAX);
    EXPECT_EQ(p.Calendar(0)->eventCount, UINT16_MAX);
    // The list holds the true number, so code that needs to reach each event has to follow the
    // links and not loop up to eventCount.
    EXPECT_EQ(Length(p.Calendar(0)->events), kEvents);
    EXPECT_EQ(p.tree->keptTodoCount, 1);
    EXPECT_EQ(vCal_AnyValidEntityInPTree(p.tree), 1);
}

TEST(ParserTest, FixtureWithEveryKindOfProblem) {
    // Binary mode keeps the fixture's CR LF pairs as they are on disk.
    std::ifstream in(VCAL_TEST_DATA_DIR "/parser/mixed.vcs", std::ios::binary);
    ASSERT_TRUE(in) << "fixture missing";
    std::stringstream text;
    text << in.rdbuf();
    Parsed p;
    Parse(&p, text.str());
    EXPECT_EQ(p.code, VCAL_ERR_PARSE_ERRORS);
    EXPECT_EQ(p.err, "Error, line 9: Date or Time value is not valid\n"
                     "Error, line 15: end date and time is missing; can't create VEVENT\n");
    EXPECT_EQ(p.warn, "Warning, line 4: unknown property\nWarning, line 19: duplicate property\n");
    ASSERT_NE(p.tree, nullptr);
    EXPECT_EQ(p.tree->calendarCount, 2);
    EXPECT_EQ(p.tree->keptCalendarCount, 2);
    // Each of the two errors costs one event, which leaves 1 of 3. Both calendars are kept, and
    // the warnings cost nothing.
    EXPECT_EQ(p.tree->eventCount, 3);
    EXPECT_EQ(p.tree->keptEventCount, 1);
    EXPECT_EQ(p.tree->keptTodoCount, 1);
    EXPECT_EQ(Lines(p.Calendar(1)->todos).front(), "SUMMARY:Call back\r\n");
}

// Damaged streams: whatever the code, a delivered tree is consistent —
// its counts match its lists — and nothing leaks or overruns (sanitizers).
TEST(ParserTest, MutatedStreamsKeepTheTreeConsistent) {
    std::ifstream in(VCAL_TEST_DATA_DIR "/parser/mixed.vcs", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string original = buffer.str();
    // The letters of BEGIN start a new literal so that B and E are not read as further digits of
    // \xff.
    static constexpr char kAlphabet[] = "\r\n :;=\t\0\xff"
                                        "BEGINDVTOXZ-1";
    // The explicit length keeps the 0 byte inside the alphabet and leaves out only the terminator
    // at its end.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    // A fixed seed makes each run produce the same texts, so a failing round can be repeated by
    // its number.
    uint32_t seed = 12345;
    // A linear congruential generator whose unsigned overflow wraps by definition. The low eight
    // bits are shifted out because they repeat with short periods. The bound must not be 0, as it
    // is used as a divisor.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::string text = original;
        for (uint32_t edits = 1 + next(6); edits > 0; --edits) {
            // The size is read anew for each edit because insertions and deletions change it. Five
            // earlier edits can delete 100 bytes, so the fixture has to be longer than that for a
            // sixth to find a position.
            const size_t at = next(static_cast<uint32_t>(text.size()));
            const char c = alphabet[next(static_cast<uint32_t>(alphabet.size()))];
            switch (next(3)) {
            case 0: text[at] = c; break;
            case 1: text.insert(at, 1, c); break;
            // Deletes 1 to 20 bytes; erase stops at the end of the string when fewer are left.
            default: text.erase(at, 1 + next(20)); break;
            }
        }
        Parsed p;
        Parse(&p, text);
        // Damage may leave no tree at all, which is a valid outcome; only a delivered tree has to
        // be consistent.
        if (p.tree == nullptr) continue;
        size_t events = 0, todos = 0;
        for (VCalendarNode* cal = p.tree->firstCalendar; cal != nullptr; cal = cal->next) {
            // Comparing counts with list lengths works because the fixture holds few events. A
            // stream past 65535 of them would saturate the counts.
            EXPECT_EQ(cal->eventCount, Length(cal->events));
            EXPECT_EQ(cal->todoCount, Length(cal->todos));
            events += Length(cal->events);
            todos += Length(cal->todos);
            for (VEventNode* e = cal->events; e != nullptr; e = e->next)
                for (PropertyNode* prop = e->properties; prop != nullptr; prop = prop->next) {
                    // Stored properties have ids from 1 to VCAL_PROP_COUNT, since unknown ones are
                    // dropped with a warning.
                    EXPECT_GE(prop->id, 1);
                    EXPECT_LE(prop->id, VCAL_PROP_COUNT);
                }
        }
        // The totals must match the sum over all calendars still linked, so removing an event or a
        // calendar has to lower the tree's kept counts as well.
        EXPECT_EQ(p.tree->keptEventCount, events);
        EXPECT_EQ(p.tree->keptTodoCount, todos);
        EXPECT_LE(p.tree->keptEventCount, p.tree->eventCount);
    }
}

}  // namespace
