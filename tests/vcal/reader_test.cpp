// Content-line reader: line ends, folding, soft breaks, special bytes,
// long lines, and the helpers that look inside a line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vcal/vcal_reader.h"
#include "support/byte_source.h"

namespace {

using vcal_test::ByteSource;
using vcal_test::Pull;

// One entry per reader call. counter is the running total after that call, not a figure for the
// one line, so it carries over from entry to entry.
struct Read {
    int32_t code;
    std::string line;  // "<null>" when no line was stored
    uint32_t counter;
};

// Reads until the end (or an error), recording every call.
std::vector<Read> ReadAll(ByteSource* s, size_t maxCalls = 100) {
    std::vector<Read> out;
    // lookAhead and counter live outside the loop because the reader keeps state in them between
    // calls. Whether a CR is followed by LF, or a line end by a fold, shows only in the next byte,
    // and that byte must reach the next call.
    char lookAhead = 0;
    uint32_t counter = 0;
    for (size_t i = 0; i < maxCalls; ++i) {
        char* line = reinterpret_cast<char*>(1);  // must be overwritten
        int32_t rc = vCal_GetALineFromStream(s, Pull, &line, &lookAhead, &counter);
        // The entry is stored before the code is tested, because the last line can arrive together
        // with the end code: "A:1\r\nB:2" gives B:2 with kEnd. The text is copied here, since the
        // buffer is freed next.
        out.push_back({rc, line != nullptr ? std::string(line) : "<null>", counter});
        std::free(line);
        if (rc != 0) break;
    }
    return out;
}

// For tests that need only the results. Tests that look at the source afterwards, such as its
// position, build the ByteSource themselves and use the pointer overload.
std::vector<Read> ReadAll(const std::string& text) {
    ByteSource s{text};
    return ReadAll(&s);
}

void ExpectReads(const std::vector<Read>& got, const std::vector<Read>& want) {
    // A size mismatch leaves this helper at once, so the loop cannot index past the end of got.
    // The calling test still carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_EQ(got[i].line, want[i].line);
        EXPECT_EQ(got[i].counter, want[i].counter);
    }
}

constexpr int32_t kEnd = VCAL_ERR_END_OF_STREAM;

// The counter follows LF bytes, not delivered lines. In "A:1\nB:2\rK:3\r\n" the lone CR ends B:2
// but leaves the counter at 1, and the final CRLF raises it to 2. Whatever ended the line, the
// stored text ends in CRLF; a line cut off by the end of the stream gets none.
TEST(ReaderTest, LineEndsAreNormalisedAndCounted) {
    struct Case {
        const char* id;
        std::string text;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        {"lf-cr-crlf",
         "A:1\nB:2\rK:3\r\n",
         {{0, "A:1\r\n", 1}, {0, "B:2\r\n", 1}, {kEnd, "K:3\r\n", 2}}},
        {"no-final-eol", "A:1\r\nB:2", {{0, "A:1\r\n", 1}, {kEnd, "B:2", 1}}},
        {"lone-cr-at-end", "A:1\r", {{kEnd, "A:1\r\n", 0}}},
        {"empty-lines", "\r\n\n\r", {{0, "\r\n", 1}, {0, "\r\n", 2}, {kEnd, "\r\n", 2}}},
        {"cr-cr-lf", "A\r\r\nB", {{0, "A\r\n", 0}, {0, "\r\n", 1}, {kEnd, "B", 1}}},
        {"empty", "", {{kEnd, "<null>", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ExpectReads(ReadAll(c.text), c.reads);
    }
}

// Joining drops the line end but keeps the blank or tab that marks the fold. The first text holds
// three LFs before X, so the joined line reports 3, and X, which has no line end, still reports 3.
TEST(ReaderTest, FoldedLinesAreJoinedKeepingTheBlank) {
    ExpectReads(ReadAll("DESCRIPTION:abc\r\n def\r\n\tghi\nX"),
                {{0, "DESCRIPTION:abc def\tghi\r\n", 3}, {kEnd, "X", 3}});
    // A fold right after the name still counts every physical line.
    ExpectReads(ReadAll("SUMMARY\r\n :x\r\n"), {{kEnd, "SUMMARY :x\r\n", 2}});
}

// A "=" before a line end joins the next line only if an ENCODING=QUOTED-PRINTABLE parameter
// stands before the colon. A bare QUOTED-PRINTABLE, another encoding, or the same words inside the
// value leave the "=" and the line end in place.
TEST(ReaderTest, SoftBreaksOnlyUnderQuotedPrintable) {
    struct Case {
        const char* id;
        std::string text;
        std::vector<Read> reads;
    };
    // In qp-lower-blanks three soft breaks vanish with their "=" signs, yet each still counts, so
    // with the final line end the counter is 4. In qp-then-fold the blank after the break stays,
    // giving "a b".
    const Case cases[] = {
        {"qp",
         "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:ab=\r\ncd\r\n",
         {{kEnd, "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:abcd\r\n", 2}}},
        {"qp-lower-blanks",
         "NOTE; encoding = quoted-printable:a=\nb=\n=\r\nc\r\nX",
         {{0, "NOTE; encoding = quoted-printable:abc\r\n", 4}, {kEnd, "X", 4}}},
        {"qp-then-fold",
         "D;ENCODING=QUOTED-PRINTABLE:a=\r\n b\r\n",
         {{kEnd, "D;ENCODING=QUOTED-PRINTABLE:a b\r\n", 2}}},
        {"qp-after-other-param",
         "D;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=\r\n=A9\r\n",
         {{kEnd, "D;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=A9\r\n", 2}}},
        {"no-encoding",
         "DESCRIPTION:ab=\r\ncd\r\n",
         {{0, "DESCRIPTION:ab=\r\n", 1}, {kEnd, "cd\r\n", 2}}},
        {"bare-qp",
         "DESCRIPTION;QUOTED-PRINTABLE:ab=\r\ncd\r\n",
         {{0, "DESCRIPTION;QUOTED-PRINTABLE:ab=\r\n", 1}, {kEnd, "cd\r\n", 2}}},
        {"base64",
         "A;ENCODING=BASE64:ab=\r\ncd",
         {{0, "A;ENCODING=BASE64:ab=\r\n", 1}, {kEnd, "cd", 1}}},
        {"encoding-in-value",
         "A:ENCODING=QUOTED-PRINTABLE=\r\nx",
         {{0, "A:ENCODING=QUOTED-PRINTABLE=\r\n", 1}, {kEnd, "x", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ExpectReads(ReadAll(c.text), c.reads);
    }
}

// Strings with a zero byte are built with an explicit length, 9 and 6 here, because the
// constructor from a plain literal would stop at that byte. The 0xFF literals are split before B
// because B is a hex digit and would otherwise be taken into the escape.
TEST(ReaderTest, NulAndFfBytes) {
    // 0x00 inside a line ends it without a line end and is dropped.
    ExpectReads(ReadAll(std::string("A:1\0B:2\r\n", 9)), {{0, "A:1", 0}, {kEnd, "B:2\r\n", 1}});
    // 0x00 first in a call ends the stream.
    ExpectReads(ReadAll(std::string("\0A:1\r\n", 6)), {{kEnd, "<null>", 0}});
    // 0xFF anywhere ends the stream; nothing after it is read.
    for (const std::string text : {"A:1\xff"
                                   "B:2\r\n",
                                   "A:1\r\n\xff"
                                   "B:2\r\n",
                                   "A:1\r\xff"
                                   "B"}) {
        ByteSource s{text};
        const auto reads = ReadAll(&s);
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.back().code, kEnd);
        // Only the first three bytes are compared, because the three texts differ in whether a
        // line end comes before the 0xFF.
        EXPECT_EQ(reads.front().line.substr(0, 3), "A:1");
        // The 0xFF itself is consumed and nothing more. In the first text it sits at index 3, so
        // the position must be 4.
        EXPECT_EQ(s.pos, text.find('\xff') + 1);
    }
}

TEST(ReaderTest, EndIsStickyAndSourceErrorsArePassedUp) {
    ByteSource s{"A:1\r\n"};
    char lookAhead = 0;
    uint32_t counter = 0;
    char* line = nullptr;
    EXPECT_EQ(vCal_GetALineFromStream(&s, Pull, &line, &lookAhead, &counter), kEnd);
    std::free(line);
    // The number of source calls is saved so that the second read, made with the same lookAhead
    // and counter, can be shown to make none.
    const size_t calls = s.calls;
    EXPECT_EQ(vCal_GetALineFromStream(&s, Pull, &line, &lookAhead, &counter), kEnd);
    // line still held the freed pointer before this call, so the null shows that the reader stores
    // its result even when there is nothing to deliver.
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(s.calls, calls);  // the source is not asked again

    ByteSource failing{"A:1\r\nB:23\r\n"};
    // Eight bytes are the five of "A:1\r\n" plus "B:2", so the read of "3" fails. The part read so
    // far is delivered with the source's own code and without a line end.
    failing.failAfter = 8;
    failing.failCode = 777;
    ExpectReads(ReadAll(&failing), {{0, "A:1\r\n", 1}, {777, "B:2", 1}});
}

TEST(ReaderTest, LongLinesAreDeliveredWhole) {
    // The lengths straddle 65535, the largest value of the uint16_t length that
    // vCal_FillLineBuffer works with. A line longer than that must still arrive in one piece.
    for (size_t length : {74u, 75u, 200u, 65535u, 65536u, 70000u, 1u << 20}) {
        SCOPED_TRACE(length);
        const std::string line = "DESCRIPTION:" + std::string(length, 'x') + "\r\n";
        // The short line after the long one shows that no byte is lost or repeated where the long
        // line stops.
        ExpectReads(ReadAll(line + "B:1\r\n"), {{0, line, 1}, {kEnd, "B:1\r\n", 2}});
    }
}

TEST(ReaderTest, ManySoftBreaksInOneLine) {
    // Each soft break rechecks the encoding; a long run of them, with and
    // without a colon yet, must still join correctly.
    constexpr int kBreaks = 20000;
    std::string text = "D;X=1;ENCODING=QUOTED-PRINTABLE";
    std::string want = text;
    // No colon comes until after the loop, so the encoding has to be found in a parameter list
    // that is still open. At the first break the text already reads QUOTED-PRINTABLEab, so letters
    // after the encoding value must not hide it.
    for (int i = 0; i < kBreaks; ++i) {
        text += "ab=\r\n";
        want += "ab";
    }
    text += ":v\r\n";
    want += ":v\r\n";
    // Each soft break counts as one line and the final line end adds one more, which makes 20001.
    ExpectReads(ReadAll(text), {{kEnd, want, kBreaks + 1}});
    // Parameters that grow across soft breaks are read as joined text.
    ExpectReads(ReadAll("D;ENC=\r\n:x"), {{0, "D;ENC=\r\n", 1}, {kEnd, ":x", 1}});
    // The first break falls before the colon and the second inside the value; both join, because
    // the parameter is already complete at the first.
    ExpectReads(ReadAll("D;ENCODING=QUOTED-PRINTABLE=\r\n:x=\r\ny"),
                {{kEnd, "D;ENCODING=QUOTED-PRINTABLE:xy", 2}});
}

TEST(ReaderTest, FillLineBufferMakesOneBoundedPass) {
    const std::string text = std::string(100, 'a') + "\r\nB";
    // The source starts at the second character because the first is handed over in current, as a
    // byte that has been read but not yet stored.
    ByteSource s{text.substr(1)};
    char buffer[VCAL_LINE_BUFFER_START + VCAL_LINE_BUFFER_STEP];
    // The filler makes any write past the terminating zero visible.
    std::memset(buffer, '#', sizeof buffer);
    char current = 'a';
    uint32_t counter = 0;
    uint16_t length = 0;
    int32_t complete = -1;
    ASSERT_EQ(vCal_FillLineBuffer(&s, Pull, buffer, &current, &counter, &length, &complete), 0);
    EXPECT_EQ(length, VCAL_LINE_FILL_PASS);
    EXPECT_EQ(complete, 0);
    // current now holds the next byte, read but not stored, so the second call must get the same
    // variables to go on without a gap.
    EXPECT_EQ(current, 'a');
    EXPECT_EQ(buffer[VCAL_LINE_FILL_PASS], '\0');
    EXPECT_EQ(buffer[VCAL_LINE_FILL_PASS + 1], '#');  // nothing written beyond

    // length still holds the count from the first pass, and the second pass appends there. current
    // ends up as B, the byte read ahead to rule out a fold.
    ASSERT_EQ(vCal_FillLineBuffer(&s, Pull, buffer, &current, &counter, &length, &complete), 0);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(current, 'B');
    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(std::string(buffer), std::string(100, 'a') + "\r\n");
}

TEST(ReaderTest, CheckEncodingTable) {
    struct Case {
        const char* id;
        const char* line;
        uint16_t code;
    };
    // Case and blanks after "=" do not matter, but spelling does: 8-BIT is known and 8BIT gives 0.
    // Only the first ENCODING counts, so 7BIT followed by BASE64 gives 0. The search ends at the
    // colon, or at the end of the text if there is none.
    const Case cases[] = {
        {"qp", "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:x\r\n", VCAL_ENCODING_QUOTED_PRINTABLE},
        {"qp-any-case-blanks", "D; encoding=  quoted-printable:x", VCAL_ENCODING_QUOTED_PRINTABLE},
        {"base64", "ATTACH;VALUE=INLINE;ENCODING=BASE64:x", VCAL_ENCODING_BASE64},
        {"8bit", "D;ENCODING=8BIT:x", 0},
        {"8-bit", "D;ENCODING=8-BIT:x", VCAL_ENCODING_8BIT},
        {"only-first", "D;ENCODING=7BIT;ENCODING=BASE64:x", 0},
        {"bare", "D;QUOTED-PRINTABLE:x", 0},
        {"in-value", "D:;ENCODING=BASE64", 0},
        {"leading-colon", ":;ENCODING=BASE64", 0},
        {"empty", "", 0},
        {"no-equals", "D;ENCODING:x", 0},
        {"no-colon", "D;ENCODING=BASE64", VCAL_ENCODING_BASE64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A starting value other than 0 means that the rows expecting 0 pass only if the call
        // writes it.
        uint16_t code = 99;
        vCal_CheckEncoding(&code, c.line);
        EXPECT_EQ(code, c.code);
    }
}

TEST(ReaderTest, GetValuePositionTable) {
    struct Case {
        const char* id;
        const char* line;
        int32_t ok;
        int32_t pos;
    };
    // On success pos is one past the colon: 8 for "SUMMARY:x". On failure it is where the scan
    // stopped: the colon's index, 13, for LAST-MODIFIED, or the full length, 11, without a colon.
    // A hyphen or digit in the name fails, but in a parameter it does not.
    const Case cases[] = {
        {"plain", "SUMMARY:x\r\n", 1, 8},
        {"params", "DTSTART;TZID=X:19960101T000000\r\n", 1, 15},
        {"param-with-digits", "A;X-1=2:v", 1, 8},
        {"empty-name", ":v", 1, 1},
        {"no-colon", "SUMMARY x\r\n", 0, 11},
        {"hyphen", "LAST-MODIFIED:x", 0, 13},
        {"digit", "X1:y", 0, 2},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t pos = -1;
        EXPECT_EQ(vCal_GetValuePosition(c.line, &pos), c.ok);
        EXPECT_EQ(pos, c.pos);
    }
}

// Ownership of the line moves only when the name is known. The node then holds the text unchanged,
// leading blanks and lower case included, and the caller's pointer becomes null. An unknown name
// also returns 0, but gives no node and leaves the line for the caller to free.
TEST(ReaderTest, PropertyNodeTakesTheLineOnlyWhenKnown) {
    char* line = strdup("  dtstart:19960101T000000\r\n");
    PropertyNode* node = reinterpret_cast<PropertyNode*>(1);
    ASSERT_EQ(vCal_GetPropertyFromLine(&node, &line, vCal_PropertyNames), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(node->id, VCAL_PROP_DTSTART);
    EXPECT_STREQ(node->line, "  dtstart:19960101T000000\r\n");
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(vCal_DestroyPropertyList(&node), 0);

    line = strdup("FOO:1\r\n");
    ASSERT_EQ(vCal_GetPropertyFromLine(&node, &line, vCal_PropertyNames), 0);
    EXPECT_EQ(node, nullptr);
    EXPECT_STREQ(line, "FOO:1\r\n");
    std::free(line);
}

}  // namespace
