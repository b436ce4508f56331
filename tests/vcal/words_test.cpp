// Table and word functions and the string builders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vcal/vcal_tree.h"

namespace {

// The token is the table index plus one, and 0 means no match. Leading blanks and letter case are
// ignored, and the name need only begin the line, so "DTSTARTX:1" still gives DTSTART. "X_A:1"
// fails because the table entry is "X-", with the hyphen.
TEST(WordsTest, GetTokenRecognisesByPrefixInIdOrder) {
    struct Case {
        const char* id;
        const char* line;
        int32_t token;
    };
    const Case cases[] = {
        {"extension", "x-custom:1", VCAL_PROP_X},
        {"blanks-lower", "   dtstart:19960101T000000", VCAL_PROP_DTSTART},
        {"prefix-only", "DTSTARTX:1", VCAL_PROP_DTSTART},
        {"tab", "\tRRULE:D1", VCAL_PROP_RRULE},
        {"due-before-dtend", "DUE:1", VCAL_PROP_DUE},
        {"last", "EXRULE:W1", VCAL_PROP_EXRULE},
        {"unknown", "FOO:1", 0},
        {"x-underscore", "X_A:1", 0},
        {"empty", "", 0},
        {"blanks", "   ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(vCal_GetToken(vCal_PropertyNames, c.line), c.token);
    }
    // The table must hold every name in id order with a closing null.
    EXPECT_STREQ(vCal_PropertyNames[VCAL_PROP_VERSION - 1], "VERSION");
    EXPECT_STREQ(vCal_PropertyNames[VCAL_PROP_X - 1], "X-");
    // With ids starting at 1, the names fill indexes 0 to VCAL_PROP_COUNT - 1, and the null sits
    // right behind them.
    EXPECT_EQ(vCal_PropertyNames[VCAL_PROP_COUNT], nullptr);
    // A null entry ends the search early.
    const char* const shortTable[] = {"AB", nullptr, "CD"};
    EXPECT_EQ(vCal_GetToken(shortTable, "AB:1"), 1);
    // "CD" stands behind the null entry and so is not reached.
    EXPECT_EQ(vCal_GetToken(shortTable, "CD:1"), 0);
}

// Unlike vCal_GetToken, this lookup compares whole strings and letter case, and takes a count as
// well. The search ends at the count or at a null entry, whichever comes first.
TEST(WordsTest, SearchStrInTableIsExact) {
    const char* const classes[] = {"PUBLIC", "PRIVATE", "CONFIDENTIAL", "X-", nullptr};
    EXPECT_EQ(vCal_SearchStrInTable(classes, "PUBLIC", 4), 1);
    EXPECT_EQ(vCal_SearchStrInTable(classes, "public", 4), 0);
    EXPECT_EQ(vCal_SearchStrInTable(classes, "PUB", 4), 0);
    // "X-" is at index 3, and a count of 3 covers indexes 0 to 2 only.
    EXPECT_EQ(vCal_SearchStrInTable(classes, "X-", 3), 0);  // beyond count
    const char* const stops[] = {"A", nullptr, "B"};
    EXPECT_EQ(vCal_SearchStrInTable(stops, "B", 3), 0);
}

// The first word must begin the line after any blanks, in either case. The second is looked for
// behind it, past colons, blanks and digits, but not past a line end. Both match as prefixes, so
// VEVENTS passes for VEVENT. A null second word asks for the first alone, while an empty first
// word or a null line gives 0.
TEST(WordsTest, IsWordInTheString) {
    struct Case {
        const char* id;
        const char* line;
        const char* w1;
        const char* w2;
        int32_t result;
    };
    const Case cases[] = {
        {"begin-vevent", "BEGIN:VEVENT", "BEGIN", "VEVENT", 1},
        {"blanks-lower", "  begin : vevent", "BEGIN", "VEVENT", 1},
        {"longer-second", "BEGIN:VEVENTS", "BEGIN", "VEVENT", 1},
        {"wrong-second", "END:VTODO", "END", "VEVENT", 0},
        {"first-only", "END:VTODO", "END", nullptr, 1},
        {"empty-first", "END:VTODO", "", nullptr, 0},
        {"short-line", "EN", "END", nullptr, 0},
        {"second-after-cr", "BEGIN\r\nVEVENT", "BEGIN", "VEVENT", 0},
        {"digits-skipped", "BEGIN:12VEVENT", "BEGIN", "VEVENT", 1},
        {"null-line", nullptr, "END", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(vCal_IsWordInTheString(c.line, c.w1, c.w2), c.result);
    }
}

// Reads up to a semicolon or the line end, in upper case, with leading blanks dropped and inner
// runs of blanks reduced to one. The result is 0 at a semicolon and 1 at a line end, and the
// position is left on that stopping character. In "  phone   call;x" that is 2 + 5 + 3 + 4 = 14.
TEST(WordsTest, GetOneWordFromLine) {
    struct Case {
        const char* id;
        const char* line;
        int32_t start;
        size_t size;
        const char* word;
        int32_t result;
        int32_t end;
    };
    // The size includes the closing null, so 5 bytes hold "ABCD". When a word is too long the text
    // is cut, yet the position still moves to the word's end: the 41-character value starting at
    // 11 ends at 52, with 39 characters kept.
    const Case cases[] = {
        {"blanks-collapse", "  phone   call;x", 0, VCAL_WORD_BUFFER_SIZE, "PHONE CALL", 0, 14},
        {"line-end", "VACATION\r\n", 0, VCAL_WORD_BUFFER_SIZE, "VACATION", 1, 8},
        {"trailing-blanks", "A:b   \r\n", 2, VCAL_WORD_BUFFER_SIZE, "B ", 1, 6},
        {"tab-kept-inside", "a\tb;", 0, VCAL_WORD_BUFFER_SIZE, "A\tB", 0, 3},
        {"empty-at-semicolon", ";x", 0, VCAL_WORD_BUFFER_SIZE, "", 0, 0},
        {"end-of-string", "", 0, VCAL_WORD_BUFFER_SIZE, "", 1, 0},
        {"fits-exactly", "abcd;", 0, 5, "ABCD", 0, 4},
        {"too-long", "abcde;", 0, 5, "ABCD", VCAL_WORD_TOO_LONG, 5},
        {"too-long-40", "CATEGORIES:SPECIAL OCCASION SPECIAL OCCASION SPECIAL\r\n", 11,
         VCAL_WORD_BUFFER_SIZE, "SPECIAL OCCASION SPECIAL OCCASION SPECI", VCAL_WORD_TOO_LONG, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The extra bytes keep out[c.size] inside the array even when the full buffer size is
        // passed.
        char out[VCAL_WORD_BUFFER_SIZE + 8];
        std::memset(out, '#', sizeof out);
        int32_t pos = c.start;
        EXPECT_EQ(vCal_GetOneWordFromLine(out, c.size, c.line, &pos), c.result);
        EXPECT_STREQ(out, c.word);
        EXPECT_EQ(pos, c.end);
        EXPECT_EQ(out[c.size], '#');  // nothing written past the stated size
    }
}

// Takes at most 16 characters after leading blanks. The result is 1 only when the token is
// followed by the line end: the UTC case skips one blank, reads 16 characters and stops at 17 on
// the CR. Twenty digits stop at 16 with more digits to come, so the result is 0.
TEST(WordsTest, GetOneDateFromLine) {
    struct Case {
        const char* id;
        const char* line;
        const char* token;
        int32_t result;
        int32_t end;
    };
    const Case cases[] = {
        {"utc", " 19960401T083000Z\r\n", "19960401T083000Z", 1, 17},
        {"twenty-digits", "12345678901234567890\r\n", "1234567890123456", 0, 16},
        {"semicolon", "19960401T083000;x", "19960401T083000", 0, 15},
        {"empty", "\r\n", "", 1, 0},
        {"stops-at-minus", "\t1996-04", "1996", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char out[24];
        std::memset(out, '#', sizeof out);
        int32_t pos = 0;
        EXPECT_EQ(vCal_GetOneDateFromLine(out, c.line, &pos), c.result);
        EXPECT_STREQ(out, c.token);
        EXPECT_EQ(pos, c.end);
        // Sixteen characters and the closing null fill indexes 0 to 16, so index 17 must be
        // untouched.
        EXPECT_EQ(out[17], '#');
    }
}

TEST(WordsTest, AppendSecondString) {
    // A null string is a valid start; the first append allocates it.
    char* s = nullptr;
    EXPECT_EQ(vCal_mallocAppend2ndStrInFirst(&s, "abc", 0), 0);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(vCal_mallocAppend2ndStrInFirst(&s, "", 0), 0);  // nothing to do
    // The last argument asks for room beyond the joined text. "abcde" ends with its null at index
    // 5, so index 6 already belongs to that extra room.
    EXPECT_EQ(vCal_mallocAppend2ndStrInFirst(&s, "de", 4), 0);
    EXPECT_STREQ(s, "abcde");
    EXPECT_EQ(s[6], '\0');  // extra room is zeroed
    EXPECT_EQ(vCal_mallocAppend2ndStrInFirst(nullptr, "x", 0), VCAL_ERR_NULL_ARG);
    EXPECT_EQ(vCal_mallocAppend2ndStrInFirst(&s, nullptr, 0), VCAL_ERR_NULL_ARG);
    // A refused call leaves the existing string as it was.
    EXPECT_STREQ(s, "abcde");
    std::free(s);

    // 65,536 bytes and more are joined whole: no 16-bit length wraps.
    const std::string big(65536, 'y');
    // Reset after the free, since a non-null pointer would be taken as a string to extend.
    s = nullptr;
    EXPECT_EQ(vCal_mallocAppend2ndStrInFirst(&s, big.c_str(), 0), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strlen(s), big.size());
    EXPECT_EQ(vCal_mallocAppend2ndStrInFirst(&s, "z", UINT16_MAX), 0);
    EXPECT_EQ(std::strlen(s), big.size() + 1);
    std::free(s);
}

// The value starts after the first colon, without its leading blanks, and runs to the line end. It
// is joined to text already collected with a line feed, so "a" and " b c" give "a\nb c"; an empty
// destination gets no line feed. A colon behind the line end does not count, and on that error the
// destination stays unchanged.
TEST(WordsTest, CopySecondStringValue) {
    struct Case {
        const char* id;
        const char* dest;  // null for none
        const char* line;
        int32_t code;
        const char* result;
    };
    const Case cases[] = {
        {"append", "a", "DESCRIPTION: b c\r\n", 0, "a\nb c"},
        {"first", nullptr, "SUMMARY:\t x\r\n", 0, "x"},
        {"empty-dest", "", "SUMMARY:x\r\n", 0, "x"},
        {"bare-lf", nullptr, "SUMMARY:abc\n", 0, "abc"},
        {"no-eol", nullptr, "SUMMARY:abc", 0, "abc"},
        {"colon-in-value", nullptr, "URL:http://x\r\n", 0, "http://x"},
        {"no-colon", "keep", "SUMMARY\r\n", VCAL_ERR_BAD_PROPERTY_STR, "keep"},
        {"colon-after-eol", "keep", "SUMMARY\r\n:x", VCAL_ERR_BAD_PROPERTY_STR, "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A heap copy, because the function receives the pointer's address and extends the string
        // behind it.
        char* dest = c.dest != nullptr ? strdup(c.dest) : nullptr;
        EXPECT_EQ(vCal_mallocCopy2ndStrValueInFirst(&dest, c.line), c.code);
        EXPECT_STREQ(dest, c.result);
        std::free(dest);
    }
    // Collected values of 65,536 bytes and more stay whole.
    const std::string line = "DESCRIPTION:" + std::string(70000, 'v') + "\r\n";
    char* dest = strdup("a");
    ASSERT_EQ(vCal_mallocCopy2ndStrValueInFirst(&dest, line.c_str()), 0);
    // One byte for "a", one for the joining line feed, then the 70,000 of the value.
    EXPECT_EQ(std::strlen(dest), 2u + 70000u);
    std::free(dest);
}

TEST(WordsTest, ConvertToVCalString) {
    // A writable array is required, because the function cuts the input at its first line feed; a
    // string literal must not be modified. The result is a separate heap string that the caller
    // frees.
    char text[] = "abc\ndef";
    char* out = nullptr;
    ASSERT_EQ(vCal_ConvertToVCalString(text, &out), 0);
    EXPECT_STREQ(out, "abc\r\n");
    EXPECT_STREQ(text, "abc");  // the input is cut
    std::free(out);
    char plain[] = "xyz";
    ASSERT_EQ(vCal_ConvertToVCalString(plain, &out), 0);
    EXPECT_STREQ(out, "xyz\r\n");
    std::free(out);
    EXPECT_EQ(vCal_ConvertToVCalString(nullptr, &out), VCAL_ERR_NULL_BUFFER);
}

}  // namespace
