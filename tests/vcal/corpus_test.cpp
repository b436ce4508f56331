// Every third-party file of the corpus through the stream parser. Each
// row was worked out by reading the file against the parser's rules; the
// note says which rule decides it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "vcal/vcal_parser.h"
#include "support/byte_source.h"

namespace {

namespace fs = std::filesystem;

using vcal_test::ByteSource;
using vcal_test::Pull;

// One row of expectations for a corpus file. The counts are compared only when the row's code is
// one that delivers a tree; in the other rows they are zeros that nothing reads. The note is
// printed with a failure and has no effect on the result.
struct Case {
    const char* file;
    int32_t code;
    // Kept and listed are separate because the list can hold more calendars than the tree counts
    // as kept: the 033 row expects 4 kept but 5 in the list.
    uint16_t keptCalendars;  // keptCalendarCount
    int listed;              // calendars in the list (an unclosed one included)
    uint16_t events;         // keptEventCount
    uint16_t todos;          // keptTodoCount
    const char* note;
};

// The first four codes are those with which the test expects a tree; with the last three it
// expects the tree pointer to stay null.
constexpr int32_t kOk = 0;
constexpr int32_t kErrors = VCAL_ERR_PARSE_ERRORS;
constexpr int32_t kBroken = VCAL_ERR_BROKEN_BLOCK;
constexpr int32_t kUnclosed = VCAL_ERR_UNCLOSED_CALENDAR;
constexpr int32_t kNoBegin = VCAL_ERR_NO_BEGIN_VCALENDAR;
constexpr int32_t kNoneKept = VCAL_ERR_NO_KEPT_CALENDAR;
constexpr int32_t kVersion = VCAL_ERR_BAD_VERSION;

// A delivered tree may be empty. Rows 007, 027 and 043 carry kBroken or kUnclosed, so a tree must
// come back, yet all their counts are zero. A new .vcs file in the folder needs a row here, or
// TableCoversTheFolder fails.
const Case kCorpus[] = {
    {"001-gammu-k770.vcs", kNoneKept, 0, 0, 0, 0,
     "1981/1985 dates are outside 1991-2036: both events dropped"},
    {"003-gammu-p990.vcs", kNoneKept, 0, 0, 0, 0,
     "TZ:+0124 and an ATTENDEE cut without fold: the event goes"},
    {"005-gammu-date-time-v2.vcs", kVersion, 0, 0, 0, 0, "VERSION:2.0"},
    {"007-opensync-kdepim-todo-full1.vcs", kBroken, 0, 0, 0, 0,
     "STATUS:NEEDS_ACTION drops the to-do; the blank line is an unknown BEGIN"},
    {"009-horde-multiple-categoryv1.vcs", kNoneKept, 0, 0, 0, 0, "CATEGORIES:Foo,Bar and no DTEND"},
    {"011-horde-charset2.vcs", kOk, 1, 1, 1, 0, "clean"},
    {"013-horde-line-folding-2.vcs", kNoneKept, 0, 0, 0, 0, "no DTEND"},
    {"015-horde-line-folding-5.vcs", kNoneKept, 0, 0, 0, 0, "soft breaks join; still no DTEND"},
    {"017-horde-syncml-p900-event-alarm.vcs", kOk, 1, 1, 1, 0, "AALARM with empty snooze is fine"},
    {"019-horde-syncml-p900-todo.vcs", kNoneKept, 0, 0, 0, 0,
     "CATEGORIES:X-65536 is not a category"},
    {"021-horde-syncml-outlook-bare-vevent.vcs", kNoBegin, 0, 0, 0, 0, "no VCALENDAR"},
    {"023-libical-user-cal.vcs", kVersion, 0, 0, 0, 0, "VERSION:1.1.4"},
    {"025-biweekly-vcal-example2.vcs", kOk, 1, 1, 0, 1, "clean to-do"},
    {"027-sabre-issue32-incomplete.vcs", kUnclosed, 0, 0, 0, 0,
     "ends inside the event; the empty calendar goes because of errors"},
    {"029-symbian-outlook11-super-test.vcs", kOk, 1, 1, 1, 0, "folded UID, QP soft break"},
    {"031-symbian-dataexchange-import.vcs", kOk, 2, 2, 2, 0, "second X- lines are only duplicates"},
    {"033-symbian-importvcal0-multi.vcs", kBroken, 4, 5, 4, 1,
     "2099 dates are inside the window; blank line in calendar 5 gives up, its event stays"},
    {"035-symbian-importvcal101-tz-rdate.vcs", kOk, 2, 2, 1, 1,
     "last END:VCALENDAR without line end"},
    {"037-symbian-importvcal120-fold-trap.vcs", kOk, 1, 1, 1, 0,
     "indented lines unfold into the UID"},
    {"039-symbian-importvcal150-recurrence-id.vcs", kOk, 2, 2, 2, 0, "clean"},
    {"041-symbian-importvcal201-daylight-todo.vcs", kNoneKept, 0, 0, 0, 0,
     "RDATE in 1990 and 1900 drop both to-dos"},
    {"043-gnokii-sample-test.vcs", kBroken, 0, 0, 0, 0,
     "events lack DTEND; the blank line is an unknown BEGIN"},
    {"045-funambol-jme-vcalendar-todos.vcs", kOk, 15, 15, 0, 15, "fifteen clean to-dos"},
    {"047-funambol-jme-tz-inside-vevent.vcs", kNoneKept, 0, 0, 0, 0,
     "TZ inside the event, bad category, empty RRULE"},
    {"049-cfunambol-vcalendar-3-input.vcs", kOk, 1, 1, 1, 0, "second DAYLIGHT is only a duplicate"},
    {"051-symbianorg-testvcals-various-6.vcs", kNoneKept, 0, 0, 0, 0,
     "RRULE end date T090000Z is not valid"},
    {"053-zcsfbml-sonyericsson-qp-latin1.vcs", kNoneKept, 0, 0, 0, 0, "empty AALARM and DALARM"},
    {"055-paranedagarcia-calendar-nobegin.vcs", kNoBegin, 0, 0, 0, 0, "no BEGIN:VCALENDAR"},
    {"057-ical4j-outlook12-incoming-v2.vcs", kVersion, 0, 0, 0, 0, "VERSION:2.0"},
    {"059-symbian-palm3-event.vcs", kOk, 1, 1, 1, 0, "clean"},
    {"061-symbian-palm5-todo-attach.vcs", kNoneKept, 0, 0, 0, 0, "CATEGORIES:X-X-custom"},
    {"063-symbian-outlook98-categories-fold.vcs", kNoneKept, 0, 0, 0, 0,
     "Competition is not a category"},
    {"065-symbian-invalid1-netscape-lf.vcs", kOk, 1, 1, 1, 0, "line feeds alone are line ends"},
    {"067-symbian-shiftjis-qp.vcs", kOk, 1, 1, 1, 0, "alarms with empty fields, W2 rule"},
};

// VCAL_CORPUS_DIR has to be a string literal, since the skip messages join it to their text at
// compile time. A folder that does not exist gives false, so both tests are skipped and do not
// fail.
bool CorpusPresent() { return fs::is_directory(VCAL_CORPUS_DIR); }

TEST(CorpusTest, EveryFileParsesToItsReading) {
    if (!CorpusPresent()) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    for (const Case& c : kCorpus) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.note);
        // Binary mode keeps CR and LF as they stand in the file. Several rows turn on line ends,
        // such as 065 with its bare line feeds, and a text-mode translation could change what is
        // tested.
        std::ifstream in(fs::path(VCAL_CORPUS_DIR) / c.file, std::ios::binary);
        // A row whose file is missing stops the whole test here, so the rows after it are not run.
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        ByteSource s{text.str()};
        PTree* tree = nullptr;
        char* err = nullptr;
        char* warn = nullptr;
        int32_t found = 0;
        char version[VCAL_PARSER_VERSION_SIZE];
        const int32_t code = vCal_ParseTreeFromStreamGet(&tree, &s, Pull, &err, &warn, nullptr,
                                                         nullptr, &found, version, 0);
        EXPECT_EQ(code, c.code);
        // These codes report a problem or none but still hand over a tree. The check below works
        // both ways: a missing tree fails here, and so does a tree returned with any other code.
        const bool delivered =
            c.code == kOk || c.code == kErrors || c.code == kBroken || c.code == kUnclosed;
        EXPECT_EQ(tree != nullptr, delivered);
        if (tree != nullptr) {
            // The list is walked by hand because keptCalendarCount leaves out calendars that are
            // listed but not kept.
            int listed = 0;
            for (const VCalendarNode* cal = tree->firstCalendar; cal != nullptr; cal = cal->next)
                ++listed;
            EXPECT_EQ(tree->keptCalendarCount, c.keptCalendars);
            EXPECT_EQ(listed, c.listed);
            EXPECT_EQ(tree->keptEventCount, c.events);
            EXPECT_EQ(tree->keptTodoCount, c.todos);
            // The test owns the tree and must destroy it through the pointer's address; the
            // returned 0 is part of what is checked.
            EXPECT_EQ(DestroyParseTree(&tree), 0);
        }
        // A clean result never comes with an error text.
        if (code == kOk) {
            // Only the error text is ruled out for a clean parse. Warnings are not checked, so a
            // row with kOk may have them.
            EXPECT_EQ(err, nullptr);
        }
        // Both texts belong to the caller and are released with free, which accepts the null left
        // when there was nothing to report.
        std::free(err);
        std::free(warn);
    }
}

// This is the other direction of the check: the parse test finds rows without a file, this one
// finds files without a row.
TEST(CorpusTest, TableCoversTheFolder) {
    if (!CorpusPresent()) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    std::set<std::string> listed;
    for (const Case& c : kCorpus) listed.insert(c.file);
    for (const auto& entry : fs::directory_iterator(VCAL_CORPUS_DIR)) {
        // The comparison is case-sensitive and takes only the last extension, so notes or a file
        // ending in .VCS are passed over without needing a row.
        if (entry.path().extension() != ".vcs") continue;
        EXPECT_EQ(listed.count(entry.path().filename().string()), 1u)
            << entry.path() << " has no row";
    }
}

}  // namespace
