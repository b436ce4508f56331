// Value checks: one table per check, accepted and rejected values side by
// side, each with the message (and position) it must leave behind; then
// the property dispatch and a sweep over real-world files.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vcal/vcal_check.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_tree.h"

namespace {

// Goes both to the checks and to Expected(), so a message that prints its line number comes out
// the same on both sides of the comparison.
constexpr uint32_t kLine = 7;
// INT_MIN is neither an offset into a line nor the number of a list entry, so it cannot be
// mistaken for a position that a row really expects.
constexpr int kNoPos = INT_MIN;  // line-form message
// Acceptance does not imply silence: several rows pair kAccepted with a message, because a check
// can let the value through and still report what follows it.
constexpr int kAccepted = 1;
constexpr int kRejected = 0;

// The message a check must leave: empty for message 0.
std::string Expected(int message, int position) {
    // The position is ignored here, which is why accepted rows may carry either 0 or kNoPos in
    // that column.
    if (message == 0) return {};
    char text[VCAL_MESSAGE_BUFFER_SIZE] = {};
    const uint32_t line = kLine;
    const int32_t pos = position;
    // The expected text comes from the library's own message builder, so the tables pin the
    // message number and position, not the wording. A null position pointer asks for the form
    // without a position.
    vCal_MakeErrMesg(text, message, &line, position == kNoPos ? nullptr : &pos);
    return text;
}

// A heap copy of exactly the text's size, so a read past its 0 byte is
// caught by the address sanitizer.
std::unique_ptr<char[]> Exact(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    // The extra byte copies the terminator that c_str() guarantees. The caller has to keep the
    // returned pointer alive for as long as the check reads the text.
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

using CheckFn = int32_t (*)(const char*, char*, uint32_t);

// One table row. The line is a std::string rather than a literal pointer so that rows can be put
// together from kLongWord, kLongDigits or a shared prefix.
struct Case {
    const char* id;
    std::string line;
    int accepted;
    int message;
    // For most messages this is the zero-based offset from the start of the line, property name
    // included. For message 3 it is the one-based number of the date in the list. It has no effect
    // when message is 0.
    int position;
};

// Feeds each row to the check and compares verdict and message separately. Both are EXPECT, so a
// failing row does not hide the rows after it, and the trace names the row by its id.
void RunCases(CheckFn check, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Cleared before each row, so a check that accepts without writing anything compares equal
        // to the empty expected message.
        char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
        const auto line = Exact(c.line);
        EXPECT_EQ(check(line.get(), buffer, kLine), c.accepted);
        EXPECT_EQ(std::string(buffer), Expected(c.message, c.position));
    }
}

// Parentheses matter: with braces, 100 and 'A' would be taken as a list of two characters instead
// of a count and a fill character. Both strings are longer than the 40-byte word buffer.
const std::string kLongWord(100, 'A');
const std::string kLongDigits(60, '1');

// Offsets count from the property name: "DTSTART:" takes 0 to 7 and a 16-character value takes 8
// to 23, so trailing text is reported at 24. That report does not reject the line, and a missing
// line end is treated the same way. The year limit is tested on both sides of its upper edge:
// 20991231T235959Z passes and 21000101T000000Z gives message 26. In "prefixed-short" the x brings
// the value up to 15 characters, so the length alone would let it pass.
TEST(VerifyDateTime, SingleDateTimes) {
    RunCases(vCal_VerifyDateTime,
             {
                 {"utc", "DTSTART:19960401T083000Z\r\n", kAccepted, 0, 0},
                 {"local", "DTSTART:19960401T083000\r\n", kAccepted, 0, 0},
                 {"lower-case", "DTEND:19960401t083000z\r\n", kAccepted, 0, 0},
                 {"parameters", "DTSTART;TZID=X:19960401T083000\r\n", kAccepted, 0, 0},
                 {"leading-blanks", "DUE:   19960401T083000Z\r\n", kAccepted, 0, 0},
                 {"trailing-text", "DTSTART:19960401T083000Z x\r\n", kAccepted, 6, 24},
                 {"seventeenth-char", "DTSTART:19960401T083000ZZ\r\n", kAccepted, 6, 24},
                 {"no-line-end", "DTSTART:19960401T083000Z", kAccepted, 6, 24},
                 {"short-time", "DTSTART:19960401T0830\r\n", kRejected, 2, kNoPos},
                 {"empty", "DTSTART:\r\n", kRejected, 11, 8},
                 {"only-blanks", "DTSTART:  \r\n", kRejected, 11, 10},
                 {"no-day", "DTSTART:19960230T100000Z\r\n", kRejected, 2, kNoPos},
                 {"hour-24", "COMPLETED:19960101T240000Z\r\n", kRejected, 2, kNoPos},
                 {"prefixed-short", "DTSTART:x19960401T08300\r\n", kRejected, 2, kNoPos},
                 {"year-before", "DCREATED:19901231T235959Z\r\n", kRejected, 26, kNoPos},
                 {"year-2037", "DTSTART:20370101T000000Z\r\n", kAccepted, 0, kNoPos},
                 {"last-year", "DTSTART:20991231T235959Z\r\n", kAccepted, 0, kNoPos},
                 {"year-after", "DTSTART:21000101T000000Z\r\n", kRejected, 26, kNoPos},
                 {"no-colon", "DTSTART 19960401T083000Z\r\n", kRejected, 17, kNoPos},
                 {"placeholder", "DTSTART:--------T------Z\r\n", kRejected, 11, 8},
             });
}

// Calls the check that takes a bare date instead of a whole property line. Here 17 characters are
// rejected with message 2, while the line form above takes the first 16 and only reports the extra
// Z. The last of 16 characters need not be a Z: "19960401T0830001" is accepted.
TEST(VerifyDateTime, TokenLengthIsFifteenOrSixteen) {
    struct Token {
        const char* id;
        const char* text;
        int accepted;
        int message;
    };
    constexpr Token kTokens[] = {
        {"fifteen", "19960401T083000", kAccepted, 0},
        {"sixteen", "19960401T083000Z", kAccepted, 0},
        {"seven-time-digits", "19960401T0830001", kAccepted, 0},
        {"fourteen", "19960401T08300", kRejected, 2},
        {"seventeen", "19960401T083000ZZ", kRejected, 2},
        {"empty", "", kRejected, 2},
        {"range", "21000101T000000", kRejected, 26},
    };
    for (const Token& t : kTokens) {
        SCOPED_TRACE(t.id);
        char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
        EXPECT_EQ(vCal_VerifyDateTimeString(t.text, buffer, kLine), t.accepted);
        EXPECT_EQ(std::string(buffer), Expected(t.message, kNoPos));
    }
}

// An empty entry gives message 3 with the entry's number: two semicolons in a row leave entry 2
// empty, and a semicolon after two dates leaves entry 3 empty. A wrong separator gives message 6
// with an offset instead, 7 + 16 = 23 for the comma after the first date. Unlike a single date, a
// list that stops without a line end is rejected.
TEST(VerifyDateList, DatesSeparatedBySemicolons) {
    RunCases(
        vCal_VerifyDateList,
        {
            {"three", "EXDATE:19960402T010000Z;19960403T010000Z;19960404T010000Z\r\n", kAccepted, 0,
             0},
            {"one", "RDATE:19960402T010000\r\n", kAccepted, 0, 0},
            {"blank-after-semicolon", "EXDATE:19960402T010000Z; 19960403T010000Z\r\n", kAccepted, 0,
             0},
            {"comma", "EXDATE:19960402T010000Z,19960403T010000Z\r\n", kRejected, 6, 23},
            {"two-semicolons", "EXDATE:19960402T010000Z;;19960404T010000Z\r\n", kRejected, 3, 2},
            {"trailing-semicolon", "EXDATE:19960402T010000Z;19960403T010000Z;\r\n", kRejected, 3,
             3},
            {"empty", "EXDATE:\r\n", kRejected, 3, 1},
            {"bad-second", "RDATE:19960402T010000Z;1996\r\n", kRejected, 2, kNoPos},
            {"range-second", "EXDATE:19960402T010000Z;21000101T000000Z\r\n", kRejected, 26, kNoPos},
            {"no-line-end", "EXDATE:19960402T010000Z", kRejected, 6, 23},
            {"no-colon", "EXDATE\r\n", kRejected, 17, kNoPos},
        });
}

// The fields are run time, snooze, repeat and content, separated by semicolons. An empty snooze or
// repeat is fine when another semicolon follows it, but not when the line ends there:
// "AALARM:19960401T083000Z;" gives message 11 at 24, just past the semicolon. A repeat that is not
// a number leaves message 16 yet is accepted, while one too long for the word buffer is rejected
// with the same message. The content may itself contain a colon.
TEST(VerifyAlarm, RunTimeSnoozeAndRepeat) {
    RunCases(
        vCal_VerifyAlarm,
        {
            {"run-time", "AALARM:19960401T083000Z\r\n", kAccepted, 0, 0},
            {"snooze", "AALARM:19960401T083000Z;PT5M\r\n", kAccepted, 0, 0},
            {"repeat", "DALARM:19960401T083000Z;PT5M;3\r\n", kAccepted, 0, 0},
            {"content", "AALARM;TYPE=X-EPOCSOUND:20061222T105000Z;;0;c:\\system\\Classical.mp3\r\n",
             kAccepted, 0, 0},
            {"empty-fields", "AALARM:20000222T100000Z;;;\r\n", kAccepted, 0, 0},
            {"empty-repeat-then-content", "AALARM:19960401T083000Z;PT5M;;Wake\r\n", kAccepted, 0,
             0},
            {"repeat-not-number", "AALARM:19960401T083000Z;PT5M;x3\r\n", kAccepted, 16, kNoPos},
            {"no-line-end", "AALARM:19960401T083000Z", kAccepted, 0, 0},
            {"snooze-no-p", "AALARM:19960401T083000Z;5M\r\n", kRejected, 16, kNoPos},
            {"empty-snooze-at-end", "AALARM:19960401T083000Z;\r\n", kRejected, 11, 24},
            {"empty-repeat-at-end", "AALARM:19960401T083000Z;PT5M;\r\n", kRejected, 11, 29},
            {"empty", "AALARM:\r\n", kRejected, 11, 7},
            {"bad-run-time", "DALARM:1996\r\n", kRejected, 2, kNoPos},
            {"run-time-range", "AALARM:19011101T090000\r\n", kRejected, 26, kNoPos},
            {"no-colon", "AALARM\r\n", kRejected, 17, kNoPos},
            // Words longer than the 40-byte word buffer are invalid values.
            {"long-snooze", "AALARM:19960401T083000Z;P" + kLongDigits + "D\r\n", kRejected, 16,
             kNoPos},
            {"long-repeat", "AALARM:19960401T083000Z;PT5M;" + kLongDigits + "\r\n", kRejected, 16,
             kNoPos},
        });
}

// Designators must come in the order Y M W D, then T and H M S, each at most once and each with a
// number before it. M means months before the T and minutes after it, so both "P1M" and "PT1M1S"
// pass. A part may be empty, as in "P", "PT" and "P1DT", but a number without a designator fails,
// as in "P15" and "P1T". The whole string has to match, so the blank in "PT5M " rejects it.
TEST(VerifyDuration, DesignatorsInOrder) {
    struct Duration {
        const char* text;
        int accepted;
    };
    constexpr Duration kDurations[] = {
        {"P1W", 1},    {"PT15M", 1}, {"P1DT2H", 1},
        {"P", 1},      {"PT", 1},    {"P1Y2M3W4DT5H6M7S", 1},
        {"PT1M1S", 1}, {"PT10S", 1}, {"p2d", 1},
        {"P1M", 1},    {"P1H", 0},   {"PT1D", 0},
        {"P1M1Y", 0},  {"P15", 0},   {"", 0},
        {"1D", 0},     {"P1D1D", 0}, {"PT1H1H", 0},
        {"P1T", 0},    {"PTT", 0},   {"PD", 0},
        {"P1X", 0},    {"PT5M ", 0}, {"P1DT", 1},
        {"PT1S1M", 0}, {"P1W1D", 1},
    };
    for (const Duration& d : kDurations) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(vCal_VerifyDuration(d.text), d.accepted);
    }
    // Null is rejected just like the empty string in the table, without a crash.
    EXPECT_EQ(vCal_VerifyDuration(nullptr), 0);
}

// Case and the number of blanks inside a word do not matter, so "phone   call" matches PHONE CALL.
// Only a semicolon separates entries; "Foo,Bar" is looked up as one unknown word. With
// "CATEGORIES:" taking 11 characters and MEETING 7, the semicolon is at 18 and the empty entry
// after it is reported at 19.
TEST(VerifyWords, Categories) {
    RunCases(vCal_VerifyCategories,
             {
                 {"two-words", "CATEGORIES:BUSINESS;PHONE CALL\r\n", kAccepted, 0, 0},
                 {"blanks-and-case", "CATEGORIES:MEETING;phone   call\r\n", kAccepted, 0, 0},
                 {"every-entry",
                  "CATEGORIES:APPOINTMENT;BUSINESS;EDUCATION;HOLIDAY;MEETING;MISCELLANEOUS;"
                  "PERSONAL;PHONE CALL;SICK DAY;SPECIAL OCCASION;TRAVEL;VACATION\r\n",
                  kAccepted, 0, 0},
                 {"empty-entry", "CATEGORIES:MEETING;;\r\n", kRejected, 11, 19},
                 {"trailing-semicolon", "CATEGORIES:MEETING;\r\n", kRejected, 11, 19},
                 {"empty", "CATEGORIES:\r\n", kRejected, 11, 11},
                 {"unknown", "CATEGORIES:Birthday;Business\r\n", kRejected, 16, kNoPos},
                 {"comma", "CATEGORIES:Foo,Bar\r\n", kRejected, 16, kNoPos},
                 {"unknown-second", "CATEGORIES:MEETING;REMINDER\r\n", kRejected, 16, kNoPos},
                 {"long-word", "CATEGORIES:MEETING;" + kLongWord + "\r\n", kRejected, 16, kNoPos},
             });
}

TEST(VerifyWords, ClassAndStatus) {
    // CLASS takes one value. The word is looked up before the text behind it is examined:
    // "SECRET;PUBLIC" gives message 16 for the unknown word, while "PUBLIC;PRIVATE" gets as far as
    // the semicolon and gives message 6 at 6 + 6 = 12. An X- prefix is enough for an extension,
    // even with nothing after it.
    RunCases(vCal_VerifyClass,
             {
                 {"private", "CLASS:PRIVATE\r\n", kAccepted, 0, 0},
                 {"lower-case", "CLASS:confidential\r\n", kAccepted, 0, 0},
                 {"extension", "CLASS:X-\r\n", kAccepted, 0, 0},
                 {"unknown", "CLASS:SECRET\r\n", kRejected, 16, kNoPos},
                 {"two-values", "CLASS:PUBLIC;PRIVATE\r\n", kRejected, 6, 12},
                 {"unknown-before-second", "CLASS:SECRET;PUBLIC\r\n", kRejected, 16, kNoPos},
                 {"empty", "CLASS:\r\n", kRejected, 11, 6},
                 {"long-word", "CLASS:" + kLongWord + "\r\n", kRejected, 16, kNoPos},
             });
    // Runs of blanks are reduced before the lookup, but an underscore is not taken for a blank.
    // The long word is followed by a semicolon to show that the overlong word is reported first,
    // with message 16 and not 6.
    RunCases(vCal_VerifyStatus,
             {
                 {"normalised", "STATUS:needs   action\r\n", kAccepted, 0, 0},
                 {"delegated", "STATUS:DELEGATED\r\n", kAccepted, 0, 0},
                 {"underscore", "STATUS:NEEDS_ACTION\r\n", kRejected, 16, kNoPos},
                 {"number", "STATUS:3\r\n", kRejected, 16, kNoPos},
                 {"two-values", "STATUS:SENT;X\r\n", kRejected, 6, 11},
                 {"long-word", "STATUS:" + kLongWord + ";SENT\r\n", kRejected, 16, kNoPos},
             });
}

TEST(VerifyWords, PriorityAndNumber) {
    // Blanks and tabs before the word are skipped and count towards the offset, so a lone tab
    // moves the empty-value report from 9 to 10. The line end is required here: "PRIORITY:1" is
    // rejected at 10, the index of its terminator.
    RunCases(vCal_VerifySingleWord, {
                                        {"letters-digits", "PRIORITY:A1\r\n", kAccepted, 0, 0},
                                        {"leading-blank", "PRIORITY: \t2\r\n", kAccepted, 0, 0},
                                        {"empty", "PRIORITY:\r\n", kRejected, 11, 9},
                                        {"blank-only", "PRIORITY:\t\r\n", kRejected, 11, 10},
                                        {"two-words", "PRIORITY:1 2\r\n", kRejected, 6, 10},
                                        {"minus", "PRIORITY:1-\r\n", kRejected, 6, 10},
                                        {"no-line-end", "PRIORITY:1", kRejected, 6, 10},
                                    });
    // A letter in first place means that no number was found, message 11 at 5; a letter after a
    // digit means that text follows the number, message 6 at 6.
    RunCases(vCal_VerifyNumber, {
                                    {"digits", "RNUM:12\r\n", kAccepted, 0, 0},
                                    {"letter-after", "RNUM:1a\r\n", kRejected, 6, 6},
                                    {"letter-first", "RNUM:a\r\n", kRejected, 11, 5},
                                    {"empty", "RNUM:\r\n", kRejected, 11, 5},
                                });
}

// Hours need two digits, with an optional sign and optional minutes after a colon. In "TZ:-0500"
// the hours end at 5 and the next digit is reported at 6, because the minutes need their colon.
// Leading blanks are not skipped here, unlike for PRIORITY.
TEST(VerifyZone, TimeZone) {
    RunCases(vCal_VerifyTimeZone, {
                                      {"hh-mm", "TZ:-05:00\r\n", kAccepted, 0, 0},
                                      {"plus-hh", "TZ:+01\r\n", kAccepted, 0, 0},
                                      {"hh", "TZ:05\r\n", kAccepted, 0, 0},
                                      {"plus-hh-mm", "TZ:+05:30\r\n", kAccepted, 0, 0},
                                      {"no-colon-minutes", "TZ:-0500\r\n", kRejected, 6, 6},
                                      {"odd-phone", "TZ:+0124\r\n", kRejected, 6, 6},
                                      {"blank", "TZ: -05\r\n", kRejected, 20, kNoPos},
                                      {"one-digit", "TZ:-5\r\n", kRejected, 20, kNoPos},
                                      {"one-minute-digit", "TZ:-05:0\r\n", kRejected, 20, kNoPos},
                                      {"colon-only", "TZ:-05:\r\n", kRejected, 20, kNoPos},
                                      {"name", "TZ:CEST\r\n", kRejected, 20, kNoPos},
                                      {"empty", "TZ:\r\n", kRejected, 20, kNoPos},
                                      {"trailing", "TZ:-05:00x\r\n", kRejected, 6, 9},
                                      {"no-value-colon", "TZ\r\n", kRejected, 17, kNoPos},
                                  });
}

TEST(VerifyZone, DayLight) {
    // This prefix is 50 characters long, so the names start at offset 50. That gives 51 for the
    // digit in "E5T", 53 for the line end after a single name, and 57 for the digit after
    // "EST;EDT".
    const std::string rule = "DAYLIGHT:TRUE;-04;19960407T025959;19961027T010000;";
    // TRUE needs all its fields, though both names may be empty, whereas FALSE stands alone and
    // text behind it is only reported. The dates are not held to the year limit that DTSTART has:
    // the 1989 and 1990 rows pass. Running out of text inside the names gives message 8, but a
    // line end in the same place gives message 6.
    RunCases(
        vCal_VerifyDayLight,
        {
            {"false", "DAYLIGHT:FALSE\r\n", kAccepted, 0, 0},
            {"false-lower", "DAYLIGHT:false\r\n", kAccepted, 0, 0},
            {"false-trailing", "DAYLIGHT:FALSE \r\n", kAccepted, 6, 14},
            {"false-no-line-end", "DAYLIGHT:FALSE", kAccepted, 6, 14},
            {"true", rule + "EST;EDT\r\n", kAccepted, 0, 0},
            {"empty-names", "DAYLIGHT:TRUE;+01;20070325T010000;20071028T020000;;\r\n", kAccepted, 0,
             0},
            {"dates-before-range", "DAYLIGHT:TRUE;+00;19891029T010000Z;19900325T010000Z;;\r\n",
             kAccepted, 0, 0},
            {"daylight-name-trailing", rule + "EST;EDT1\r\n", kAccepted, 6, 57},
            {"one-name", rule + "EDT\r\n", kRejected, 6, 53},
            {"names-end-of-text", rule + "EST", kRejected, 8, kNoPos},
            {"leading-blank", "DAYLIGHT: TRUE\r\n", kRejected, 7, 9},
            {"digit", "DAYLIGHT:1\r\n", kRejected, 6, 9},
            {"empty", "DAYLIGHT:\r\n", kRejected, 6, 9},
            {"neither", "DAYLIGHT:MAYBE\r\n", kRejected, 8, kNoPos},
            {"true-alone", "DAYLIGHT:TRUE\r\n", kRejected, 6, 13},
            {"offset-at-end", "DAYLIGHT:TRUE;-04\r\n", kRejected, 6, 17},
            {"one-date", "DAYLIGHT:TRUE;-04;19960407T025959\r\n", kRejected, 8, kNoPos},
            {"bad-date", "DAYLIGHT:TRUE;-04;1996;19961027T010000;EST;EDT\r\n", kRejected, 2,
             kNoPos},
            {"comma-after-date", "DAYLIGHT:TRUE;-04;19960407T025959,19961027T010000;EST;EDT\r\n",
             kRejected, 6, 33},
            {"digit-in-name", rule + "E5T;EDT\r\n", kRejected, 6, 51},
        });
}

// The version buffer sits before a guard so that a write past its 8 bytes
// shows up even without a sanitizer.
struct GuardedVersion {
    char version[VCAL_VERSION_BUFFER_SIZE];
    // Both members are char arrays, so there is no padding between them and the first byte written
    // past version lands in guard[0].
    char guard[8];
};

// This check has its own loop because it returns a VCAL code and takes a fourth argument for the
// version text. At most 7 characters and the terminator are stored, so "1.0000000000000" comes
// back as "1.00000". Blanks before the version are skipped, but one after it is kept and makes the
// version a bad one. A line without a colon returns VCAL_OK with message 17 and leaves the version
// buffer alone.
TEST(VerifyZone, Version) {
    struct Row {
        const char* id;
        const char* line;
        int32_t code;
        const char* version;
        int message;
        int position;
    };
    const Row kRows[] = {
        {"one-oh", "VERSION:1.0\r\n", VCAL_OK, "1.0", 0, 0},
        {"leading-blank", "VERSION: \t1.0\r\n", VCAL_OK, "1.0", 0, 0},
        {"no-line-end", "VERSION:1.0", VCAL_OK, "1.0", 0, 0},
        {"trailing-blank", "VERSION:1.0 \r\n", VCAL_ERR_BAD_VERSION, "1.0 ", 23, kNoPos},
        {"two-oh", "VERSION:2.0\r\n", VCAL_ERR_BAD_VERSION, "2.0", 23, kNoPos},
        {"gnome", "VERSION:1.1.4\r\n", VCAL_ERR_BAD_VERSION, "1.1.4", 23, kNoPos},
        {"overlong", "VERSION:1.0000000000000\r\n", VCAL_ERR_BAD_VERSION, "1.00000", 23, kNoPos},
        {"empty", "VERSION:\r\n", VCAL_ERR_BAD_VERSION, "", 11, 8},
        {"blanks", "VERSION:   \r\n", VCAL_ERR_BAD_VERSION, "", 11, 11},
        {"no-colon", "VERSION 1.0\r\n", VCAL_OK, "untouched", 17, kNoPos},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.id);
        GuardedVersion v;
        std::memset(&v, 'g', sizeof v);
        // A shortened marker, since "untouched" with its terminator needs 10 bytes and would run
        // into the guard. Rows that name "untouched" are mapped to this text below.
        std::strcpy(v.version, "untouc");
        char buffer[VCAL_MESSAGE_BUFFER_SIZE];
        // Filled with non-zero bytes, so the check has to write the terminator itself even when
        // there is no message.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(vCal_VerifyVersion(r.line, buffer, kLine, v.version), r.code);
        const std::string expectedVersion =
            std::strcmp(r.version, "untouched") == 0 ? "untouc" : r.version;
        EXPECT_EQ(std::string(v.version), expectedVersion);
        EXPECT_EQ(std::string(buffer), Expected(r.message, r.position));
        // Compared with an explicit length because the guard has no terminator.
        EXPECT_EQ(std::string(v.guard, sizeof v.guard), std::string(sizeof v.guard, 'g'));
    }
    char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
    EXPECT_EQ(vCal_VerifyVersion("VERSION:1.0\r\n", buffer, kLine, nullptr), VCAL_ERR_NULL_ARG);
}

// The value is not examined at all; it may be empty. The name has to consist of letters, so the
// digit in "SUMMARY2" counts as a missing colon and gives message 17.
TEST(VerifySyntax, NeedsOnlyNameAndColon) {
    RunCases(vCal_VerifySyntax,
             {
                 {"value", "SUMMARY:Meeting\r\n", kAccepted, 0, 0},
                 {"empty-value", "DESCRIPTION:\r\n", kAccepted, 0, 0},
                 {"parameters", "ATTENDEE;ROLE=OWNER;STATUS=NEEDS ACTION:john@host\r\n", kAccepted,
                  0, 0},
                 {"no-colon", "SUMMARY Meeting\r\n", kRejected, 17, kNoPos},
                 {"digit-in-name", "SUMMARY2:x\r\n", kRejected, 17, kNoPos},
             });
}

// Each check has to return 0 when the text or the message buffer is null. With null text there
// must also be no message, which the cleared buffer makes visible.
TEST(Checks, NullArgumentsRejectQuietly) {
    const CheckFn kChecks[] = {
        vCal_VerifySyntax,         vCal_VerifyDateTime, vCal_VerifyDateTimeString,
        vCal_VerifyDateList,       vCal_VerifyAlarm,    vCal_VerifyCategories,
        vCal_VerifyClass,          vCal_VerifyStatus,   vCal_VerifySingleWord,
        vCal_VerifyNumber,         vCal_VerifyTimeZone, vCal_VerifyDayLight,
        vCal_VerifyRecurrenceRule,
    };
    for (CheckFn check : kChecks) {
        char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
        EXPECT_EQ(check(nullptr, buffer, kLine), 0);
        EXPECT_EQ(buffer[0], '\0');
        // For vCal_VerifySyntax this line is well formed, so the 0 can only come from the missing
        // buffer.
        EXPECT_EQ(check("X:1\r\n", nullptr, kLine), 0);
    }
}

// Lines built from the characters the grammars care about, cut at random
// places (with and without a line end): every check must stay inside the
// text and leave a terminated message.
TEST(Checks, ArbitraryLinesStayInsideTheText) {
    // vCal_VerifyDateTimeString is left out because it takes a bare date and not a property line.
    const CheckFn kChecks[] = {
        vCal_VerifySyntax,     vCal_VerifyDateTime, vCal_VerifyDateList, vCal_VerifyAlarm,
        vCal_VerifyCategories, vCal_VerifyClass,    vCal_VerifyStatus,   vCal_VerifySingleWord,
        vCal_VerifyNumber,     vCal_VerifyTimeZone, vCal_VerifyDayLight, vCal_VerifyRecurrenceRule,
    };
    const std::string kAlphabet = "0123456789TZtzP;:+-# \tMOWEDYHSXAFLRUB\r\n";
    // A fixed seed, and plain modulo instead of a distribution class, give the same lines on each
    // run and with each standard library, so a failure can be reproduced.
    std::mt19937 random(20240601);
    for (int round = 0; round < 4000; ++round) {
        std::string value;
        const int length = static_cast<int>(random() % 48);
        // The alphabet contains CR and LF too, so a line end can also turn up in the middle of a
        // value or stand alone at its end.
        for (int i = 0; i < length; ++i) value += kAlphabet[random() % kAlphabet.size()];
        const std::string line = "X:" + value + (round % 2 == 0 ? "\r\n" : "");
        const auto text = Exact(line);
        for (CheckFn check : kChecks) {
            char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
            const int32_t verdict = check(text.get(), buffer, kLine);
            ASSERT_TRUE(verdict == 0 || verdict == 1) << line;
            // strnlen returns the full buffer size when it finds no terminator, so a smaller
            // result proves that the message is terminated.
            ASSERT_LT(strnlen(buffer, sizeof buffer), sizeof buffer) << line;
        }
        char buffer[VCAL_MESSAGE_BUFFER_SIZE] = {};
        char version[VCAL_VERSION_BUFFER_SIZE] = {};
        // The return value is not compared with 0 and 1 because this function returns a VCAL code;
        // only the stored version is examined.
        vCal_VerifyVersion(text.get(), buffer, kLine, version);
        ASSERT_LT(strnlen(version, sizeof version), sizeof version) << line;
    }
}

// ---------------------------------------------------------------- dispatch

class VerifyPropertyTest : public ::testing::Test {
protected:
    // Runs the dispatch on a copy of line with the block's flags.
    int32_t Verify(uint16_t id, const std::string& text) {
        auto line = Exact(text);
        PropertyNode node{id, line.get(), nullptr};
        // Wipes the previous message, so an empty Message() means that the dispatch cleared the
        // buffer itself in this call.
        std::memset(buffer, 'z', sizeof buffer);
        return vCal_VerifyProperty(&node, &flags, buffer, kLine);
    }
    // Dereferences the result at once, so the id must be one for which vCal_PropertyFlagOf returns
    // a flag.
    int32_t Flag(uint16_t id) { return *vCal_PropertyFlagOf(&flags, id); }
    // Reads the buffer up to its terminator, so it is only meaningful after a call that has
    // written one.
    std::string Message() const { return buffer; }

    PropertyFlags flags{};
    char buffer[VCAL_MESSAGE_BUFFER_SIZE];
};

TEST_F(VerifyPropertyTest, SecondOccurrenceIsDuplicateWithoutLookingAtValue) {
    // The first line sets the flag that makes the next SUMMARY a duplicate, so the order of these
    // two calls is the test.
    EXPECT_EQ(Verify(VCAL_PROP_SUMMARY, "SUMMARY:one\r\n"), 1);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Flag(VCAL_PROP_SUMMARY), 1);
    EXPECT_EQ(flags.InvalidPropertySeen, 0);
    // Without a colon the value check would say message 17.
    EXPECT_EQ(Verify(VCAL_PROP_SUMMARY, "SUMMARY two\r\n"), 0);
    EXPECT_EQ(Message(), Expected(4, kNoPos));
    EXPECT_EQ(flags.InvalidPropertySeen, 1);
}

TEST_F(VerifyPropertyTest, RepeatableAndFlaglessProperties) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Verify(VCAL_PROP_ATTENDEE, "ATTENDEE:a@b\r\n"), 1);
        EXPECT_EQ(Verify(VCAL_PROP_ATTACH, "ATTACH:file\r\n"), 1);
        EXPECT_EQ(Verify(VCAL_PROP_EXNUM, "EXNUM:anything at all\r\n"), 1);
        // VERSION inside a block is tested against a flag nobody sets.
        EXPECT_EQ(Verify(VCAL_PROP_VERSION, "VERSION:9.9\r\n"), 1);
    }
    // Still 1 after three lines: the flag records presence and is not a counter.
    EXPECT_EQ(Flag(VCAL_PROP_ATTENDEE), 1);
    EXPECT_EQ(Flag(VCAL_PROP_ATTACH), 1);
    EXPECT_EQ(Flag(VCAL_PROP_VERSION), 0);
    EXPECT_EQ(flags.InvalidPropertySeen, 0);
    // A repeatable property still has its value checked.
    EXPECT_EQ(Verify(VCAL_PROP_ATTENDEE, "ATTENDEE a@b\r\n"), 0);
    EXPECT_EQ(Message(), Expected(17, kNoPos));
    EXPECT_EQ(flags.InvalidPropertySeen, 1);
}

// The presence flag is set even when the value is rejected. A corrected TZ line after a bad one is
// therefore still refused, with message 4 for the duplicate, although its value alone would pass.
TEST_F(VerifyPropertyTest, RejectedValueStillCountsAsPresent) {
    EXPECT_EQ(Verify(VCAL_PROP_TZ, "TZ:-0500\r\n"), 0);
    EXPECT_EQ(Message(), Expected(6, 6));
    EXPECT_EQ(Flag(VCAL_PROP_TZ), 1);
    EXPECT_EQ(flags.InvalidPropertySeen, 1);
    EXPECT_EQ(Verify(VCAL_PROP_TZ, "TZ:-05:00\r\n"), 0);
    EXPECT_EQ(Message(), Expected(4, kNoPos));
}

// The verdict and the message are independent: InvalidPropertySeen follows the verdict, so a
// message on an accepted line must not set it.
TEST_F(VerifyPropertyTest, AcceptedValueMayLeaveMessage) {
    EXPECT_EQ(Verify(VCAL_PROP_DTSTART, "DTSTART:19960401T083000Z x\r\n"), 1);
    EXPECT_EQ(Message(), Expected(6, 24));
    EXPECT_EQ(flags.InvalidPropertySeen, 0);
}

// All extension names share the id VCAL_PROP_X and with it one flag, so X-BAR counts as a repeat
// of X-FOO.
TEST_F(VerifyPropertyTest, AnyTwoExtensionLinesAreDuplicates) {
    EXPECT_EQ(Verify(VCAL_PROP_X, "X-FOO:1\r\n"), 1);
    EXPECT_EQ(Verify(VCAL_PROP_X, "X-BAR:2\r\n"), 0);
    EXPECT_EQ(Message(), Expected(4, kNoPos));
}

// An id without a table entry is refused with message 22 and marks the block as invalid, even
// though the text itself is a well-formed line.
TEST_F(VerifyPropertyTest, UnknownIdIsRejected) {
    EXPECT_EQ(Verify(VCAL_PROP_NONE, "FOO:1\r\n"), 0);
    EXPECT_EQ(Message(), Expected(22, kNoPos));
    EXPECT_EQ(Verify(VCAL_PROP_COUNT + 1, "FOO:1\r\n"), 0);
    EXPECT_EQ(flags.InvalidPropertySeen, 1);
}

TEST_F(VerifyPropertyTest, MissingArgumentsAndText) {
    PropertyNode textless{VCAL_PROP_DTSTART, nullptr, nullptr};
    // A node without text is treated like a line without a colon when its property has a value
    // check.
    EXPECT_EQ(vCal_VerifyProperty(&textless, &flags, buffer, kLine), 0);
    EXPECT_EQ(Message(), Expected(17, kNoPos));
    PropertyNode geo{VCAL_PROP_GEO, nullptr, nullptr};
    // GEO has no value check, so its text is not needed and the node is accepted.
    EXPECT_EQ(vCal_VerifyProperty(&geo, &flags, buffer, kLine), 1);

    // The rejection above has already set InvalidPropertySeen; without a reset the 1 expected
    // below would prove nothing.
    flags = PropertyFlags{};
    EXPECT_EQ(vCal_VerifyProperty(nullptr, &flags, buffer, kLine), 0);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(flags.InvalidPropertySeen, 1);
    // The reset also clears the GEO flag set earlier, so the next 0 comes from the null buffer and
    // not from a duplicate.
    flags = PropertyFlags{};
    EXPECT_EQ(vCal_VerifyProperty(&geo, &flags, nullptr, kLine), 0);
    EXPECT_EQ(flags.InvalidPropertySeen, 1);
    EXPECT_EQ(vCal_VerifyProperty(&geo, nullptr, buffer, kLine), 0);
}

// Every property routed to its own check: an empty value and a line
// without a colon tell the checks apart from each other and from "none".
TEST_F(VerifyPropertyTest, EveryPropertyReachesItsCheck) {
    // What one property should do with an empty value, and whether a value check is behind it at
    // all. For message 11 the position is the length of the name plus one, such as 7 for AALARM;
    // for EXDATE and RDATE it is the entry number 1.
    struct Route {
        uint16_t id;
        int emptyMessage;
        int emptyPosition;
        // Separates properties whose empty value passes either way: SUMMARY and GEO both accept
        // "NAME:", but only SUMMARY rejects a line without a colon.
        bool checked;
    };
    constexpr int kOk = 0;
    const Route kRoutes[] = {
        {VCAL_PROP_AALARM, 11, 7, true},
        {VCAL_PROP_ATTACH, kOk, 0, true},
        {VCAL_PROP_ATTENDEE, kOk, 0, true},
        {VCAL_PROP_CATEGORIES, 11, 11, true},
        {VCAL_PROP_CLASS, 11, 6, true},
        {VCAL_PROP_COMPLETED, 11, 10, true},
        {VCAL_PROP_DALARM, 11, 7, true},
        {VCAL_PROP_DAYLIGHT, 6, 9, true},
        {VCAL_PROP_DCREATED, 11, 9, true},
        {VCAL_PROP_DESCRIPTION, kOk, 0, true},
        {VCAL_PROP_DUE, 11, 4, true},
        {VCAL_PROP_DTEND, 11, 6, true},
        {VCAL_PROP_DTSTART, 11, 8, true},
        {VCAL_PROP_EXDATE, 3, 1, true},
        {VCAL_PROP_EXNUM, kOk, 0, false},
        {VCAL_PROP_GEO, kOk, 0, false},
        {VCAL_PROP_LAST_MODIFIED, kOk, 0, false},
        {VCAL_PROP_LOCATION, kOk, 0, true},
        {VCAL_PROP_MALARM, kOk, 0, false},
        {VCAL_PROP_PALARM, kOk, 0, false},
        {VCAL_PROP_PRIORITY, 11, 9, true},
        {VCAL_PROP_PRODID, kOk, 0, true},
        {VCAL_PROP_RDATE, 3, 1, true},
        {VCAL_PROP_RELATED_TO, kOk, 0, false},
        {VCAL_PROP_RESOURCES, kOk, 0, true},
        {VCAL_PROP_RNUM, 11, 5, true},
        {VCAL_PROP_RRULE, 18, kNoPos, true},
        {VCAL_PROP_SEQUENCE, kOk, 0, false},
        {VCAL_PROP_STATUS, 11, 7, true},
        {VCAL_PROP_SUMMARY, kOk, 0, true},
        {VCAL_PROP_TRANSP, kOk, 0, false},
        {VCAL_PROP_TZ, 20, kNoPos, true},
        {VCAL_PROP_UID, kOk, 0, true},
        {VCAL_PROP_URL, kOk, 0, false},
        {VCAL_PROP_VERSION, kOk, 0, false},
        {VCAL_PROP_EXRULE, 18, kNoPos, true},
        {VCAL_PROP_X, kOk, 0, false},
    };
    for (const Route& r : kRoutes) {
        // Ids start at 1 and the name table at 0.
        const std::string name = vCal_PropertyNames[r.id - 1];
        SCOPED_TRACE(name);
        flags = PropertyFlags{};
        EXPECT_EQ(Verify(r.id, name + ":\r\n"), r.emptyMessage == kOk ? 1 : 0);
        EXPECT_EQ(Message(), Expected(r.emptyMessage, r.emptyPosition));
        // Needed again between the two lines; otherwise the second could be refused as a duplicate
        // with message 4 before its value check is reached.
        flags = PropertyFlags{};
        EXPECT_EQ(Verify(r.id, name + "\r\n"), r.checked ? 0 : 1);
        EXPECT_EQ(Message(), Expected(r.checked ? 17 : 0, kNoPos));
    }
}

// ---------------------------------------------------------------- real files

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(VCAL_CORPUS_DIR)) {
        while (dirent* entry = readdir(dir)) {
            // Copied because the entry returned by readdir may be overwritten by the next call.
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vcs") == 0)
                files.push_back(std::string(VCAL_CORPUS_DIR) + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

// Every property line of the collected files, one block per line so that
// no line is a duplicate: no crash, a 0 or 1 verdict, and a message that
// fits its buffer.
TEST(VerifyPropertyCorpus, EveryLineGetsAVerdict) {
    const auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " VCAL_CORPUS_DIR;
    size_t lines = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        std::string text;
        while (std::getline(in, text)) {
            // getline removes only the LF. Dropping a CR here and adding CRLF below gives files
            // with either kind of line end the same form.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            const auto line = Exact(text + "\r\n");
            const int id = vCal_GetToken(vCal_PropertyNames, line.get());
            // Lines that do not start with a known property name have no id to dispatch on and are
            // not counted.
            if (id == 0) continue;
            PropertyNode node{static_cast<uint16_t>(id), line.get(), nullptr};
            PropertyFlags flags{};
            char buffer[VCAL_MESSAGE_BUFFER_SIZE];
            const int32_t verdict = vCal_VerifyProperty(&node, &flags, buffer, kLine);
            EXPECT_TRUE(verdict == 0 || verdict == 1) << text;
            EXPECT_LT(strnlen(buffer, sizeof buffer), sizeof buffer) << text;
            // With fresh flags for each line, the invalid mark has to agree exactly with that
            // line's verdict.
            EXPECT_EQ(flags.InvalidPropertySeen, verdict == 0 ? 1 : 0) << text;
            ++lines;
        }
    }
    // Keeps the test from passing when files were found but none of their lines reached the
    // dispatch.
    EXPECT_GT(lines, 0u);
}

}  // namespace
