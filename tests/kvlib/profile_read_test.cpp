// Profile readers on small fixture files: value forms, comments and
// escapes, key and section matching, numbers, booleans, sections and the
// entries of one section.
#include "kvlib/kv_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The macro's text is wrapped in std::string first so that + joins strings; two literals can't be
// added. kValues is built from kDir, so it must stay below it: globals of one source file are
// initialised in the order they are written.
const std::string kDir = std::string(VCAL_TEST_DATA_DIR) + "/profile/";
const std::string kValues = kDir + "values.ini";

// Returns the text the reader left in the buffer and passes its code out through rc. With "DEF" as
// the default, a failed read shows in the text as well as in the code. The size counts the
// terminator, so a value longer than 214 characters needs a larger size than the preset one.
std::string Str(const std::string& path, const char* section, const char* key, int32_t* rc,
                uint32_t size = 215) {
    // The '@' fill keeps an untouched buffer from looking like an empty value: when a row expects
    // "", the reader itself must have written the terminator.
    std::vector<char> buf(size + 1, '@');
    *rc = KV_GetProfileStr(path.c_str(), section, key, buf.data(), size, "DEF");
    return std::string(buf.data());
}

// Ids of a string-id list in list order.
std::vector<std::string> Names(HList list) {
    std::vector<std::string> out;
    char id[64] = {};
    // Any non-zero code ends the walk, be it the end of the list or a failure, so trouble with the
    // list shows up as missing names in the caller's comparison.
    for (int32_t rc = KV_ListGetFirst(list, id, nullptr); rc == 0;
         rc = KV_ListGetNext(list, id, nullptr))
        out.emplace_back(id);
    return out;
}

// Rows pair a code with the resulting text; in the failing rows that text is the default. Matching
// is on whole names: "string" doesn't find "strings", and "time" gives y although "timezone" holds
// x. The key "plain" exists in "strings", yet asking for it in "spaced" gives the no-key code, so
// a search stays inside its section.
TEST(ProfileStr, ValueFormsCommentsAndEscapes) {
    struct Case {
        const char* id;
        const char* section;
        const char* key;
        int32_t rc;
        const char* value;
    };
    // The expected texts are C++ literals: "a\\#b" is the four characters a, \, #, b, so outside
    // quotes the backslash stays in the value while its # starts no comment. Inside quotes the
    // escapes are resolved, as the real tab and line feed in the quoted rows show. A list spread
    // over several lines comes back joined into one line.
    const Case cases[] = {
        {"plain-comment", "strings", "plain", 0, "abc"},
        {"quoted-tab", "strings", "quoted", 0, "a\tb"},
        {"quoted-escapes", "strings", "escaped", 0, "say \"hi\"\n#kept"},
        {"hash-inside-quotes", "strings", "hidden", KV_PROFILE_ERR_QUOTES, "DEF"},
        {"unclosed-quote", "strings", "unclosed", KV_PROFILE_ERR_QUOTES, "DEF"},
        {"stray-quote", "strings", "stray", KV_PROFILE_ERR_QUOTES, "DEF"},
        {"escaped-hash", "strings", "backslash", 0, "a\\#b"},
        {"empty", "strings", "empty", 0, ""},
        {"comment-only", "strings", "commentonly", 0, ""},
        {"tabs-around", "strings", "tabbed", 0, "v w"},
        {"key-prefix-no-match", "strings", "time", 0, "y"},
        {"longer-key", "strings", "timezone", 0, "x"},
        {"first-duplicate", "strings", "first", 0, "one"},
        {"missing-key", "strings", "nothere", KV_PROFILE_ERR_NO_KEY, "DEF"},
        {"section-padded", "spaced", "k", 0, "in spaced"},
        {"section-name-prefix", "string", "plain", KV_PROFILE_ERR_NO_SECTION, "DEF"},
        {"section-name-longer", "stringsX", "plain", 0, "wrong section"},
        {"missing-section", "nosuch", "plain", KV_PROFILE_ERR_NO_SECTION, "DEF"},
        {"key-in-next-section", "spaced", "plain", KV_PROFILE_ERR_NO_KEY, "DEF"},
        {"list-over-lines", "lists", "u16", 0, "{1, 2, 3}"},
        {"list-blank-line", "lists", "gap", 0, "{1, 2}"},
        {"list-unclosed", "unclosed", "open", KV_PROFILE_ERR_LIST_SYNTAX, "DEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t rc = -1;
        EXPECT_EQ(Str(kValues, c.section, c.key, &rc), c.value);
        EXPECT_EQ(rc, c.rc);
    }
}

TEST(ProfileStr, ArgumentsAndCutting) {
    int32_t rc = -1;
    // A size of 3 leaves room for two characters and the terminator, so "abc" becomes "ab".
    // Cutting is not an error; the code stays 0.
    EXPECT_EQ(Str(kValues, "strings", "plain", &rc, 3), "ab");
    EXPECT_EQ(rc, 0);
    char buf[8] = "xxxxxxx";
    // Path and section both null is a valid request for the default and returns 0. With just one
    // of them null, as in the next calls, the default is still copied but an error code comes
    // back.
    EXPECT_EQ(KV_GetProfileStr(nullptr, nullptr, "k", buf, sizeof buf, "dflt"), 0);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(KV_GetProfileStr(nullptr, "s", "k", buf, sizeof buf, "d1"), KV_PROFILE_ERR_NO_PATH);
    EXPECT_STREQ(buf, "d1");
    EXPECT_EQ(KV_GetProfileStr(kValues.c_str(), nullptr, "k", buf, sizeof buf, "d2"),
              KV_PROFILE_ERR_NO_SECTION_ARG);
    EXPECT_STREQ(buf, "d2");
    // The default is cut like a value: the 8-byte buffer keeps the seven characters "a long " and
    // the terminator.
    EXPECT_EQ(KV_GetProfileStr("/nonexistent/x.ini", "s", "k", buf, sizeof buf, "a long default"),
              KV_PROFILE_ERR_OPEN);
    EXPECT_STREQ(buf, "a long ");
    // The default may be the destination itself.
    std::strcpy(buf, "same");
    // Destination and default overlap here, so the reader must not clear or overwrite the buffer
    // before it is done with the default.
    EXPECT_EQ(KV_GetProfileStr(kValues.c_str(), "strings", "nothere", buf, sizeof buf, buf),
              KV_PROFILE_ERR_NO_KEY);
    EXPECT_STREQ(buf, "same");
}

// Lines are read whole: a line past 214 characters does not split into a
// second line, and a caller's larger buffer gets the whole value.
TEST(ProfileStr, LongLinesAreReadWhole) {
    int32_t rc = -1;
    // The value has 208 + 7 = 215 characters and needs 216 bytes with its terminator, one more
    // than the preset size, hence the 400.
    EXPECT_EQ(Str(kValues, "long", "pad", &rc, 400), std::string(208, 'a') + "x = bad");
    EXPECT_EQ(rc, 0);
    // The tail "x = bad" looks like an entry. If the line were split in front of it, key x would
    // be found with the value "bad" instead of being reported as missing.
    EXPECT_EQ(Str(kValues, "long", "x", &rc), "DEF");
    EXPECT_EQ(rc, KV_PROFILE_ERR_NO_KEY);
    uint32_t n = 0;
    EXPECT_EQ(KV_GetProfileU32(kValues.c_str(), "long", "n", &n, 9), 0);
    EXPECT_EQ(n, 1u);
}

TEST(ProfileStr, CarriageReturnsEndLinesAndHeaders) {
    int32_t rc = -1;
    // A carriage return kept at the line end would make this value "v w\r", and one kept in the
    // header line could stop the section from being found.
    EXPECT_EQ(Str(kDir + "crlf.ini", "crlf", "k", &rc), "v w");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Str(kDir + "crlf.ini", "crlf", "q", &rc), "x");
    EXPECT_EQ(rc, 0);
}

// A single read takes the first matching section and doesn't report the repeat, while
// KV_GetProfileSections refuses this same file with the duplicate-section code.
TEST(ProfileStr, DuplicateSectionsReadTheFirst) {
    int32_t rc = -1;
    EXPECT_EQ(Str(kDir + "dupsections.ini", "a", "k", &rc), "first");
    EXPECT_EQ(rc, 0);
}

// Each text is read both as unsigned and as signed, because the two can differ: 2147483648 fits
// uint32_t but is one above INT32_MAX, and -1 is fine when signed but has its own code when
// unsigned.
TEST(ProfileNumbers, UnsignedAndSigned) {
    struct Case {
        const char* id;
        const char* key;
        int32_t u32Rc;
        uint32_t u32;
        int32_t s32Rc;
        int32_t s32;
    };
    // Neither default equals a number that a row expects from its text, so a default returned in
    // place of a parsed value can't pass unnoticed.
    constexpr uint32_t kDefU = 4242;
    constexpr int32_t kDefS = -4242;
    // A leading zero doesn't mean octal, which would turn the expected 10 into 8. Hex needs no
    // prefix: a letter among the digits makes the whole token hex, so "mixed" gives 298, which is
    // 0x12a, and "barehex" gives 26, which is 0x1a.
    const Case cases[] = {
        {"leading-zero-decimal", "dec", 0, 10, 0, 10},
        {"hex-0x", "hex", 0, 26, 0, 26},
        {"hex-x", "xhex", 0, 26, 0, 26},
        {"hex-bare", "barehex", 0, 26, 0, 26},
        {"digits-then-letter", "mixed", 0, 298, 0, 298},
        {"stops-at-blank", "spaced", 0, 12, 0, 12},
        {"token-as-hex", "hextoken", 0, 0x12, 0, 0x12},
        {"plus-blank", "plus", 0, 7, 0, 7},
        {"minus", "neg", KV_PROFILE_ERR_NEGATIVE, kDefU, 0, -1},
        {"minus-plus", "negplus", KV_PROFILE_ERR_NEGATIVE, kDefU, 0, -5},
        {"not-a-number", "word", KV_PROFILE_ERR_NOT_NUMBER, kDefU, KV_PROFILE_ERR_NOT_NUMBER,
         kDefS},
        {"empty", "empty", KV_PROFILE_ERR_NOT_NUMBER, kDefU, KV_PROFILE_ERR_NOT_NUMBER, kDefS},
        {"x-without-digits", "zerox", KV_PROFILE_ERR_NOT_NUMBER, kDefU, KV_PROFILE_ERR_NOT_NUMBER,
         kDefS},
        {"u32-max", "max32", 0, 4294967295u, KV_PROFILE_ERR_RANGE, kDefS},
        {"u32-over", "over32", KV_PROFILE_ERR_RANGE, kDefU, KV_PROFILE_ERR_RANGE, kDefS},
        {"s32-min", "mins32", KV_PROFILE_ERR_NEGATIVE, kDefU, 0, INT32_MIN},
        {"s32-over", "overs32", 0, 2147483648u, KV_PROFILE_ERR_RANGE, kDefS},
        {"missing", "nothere", KV_PROFILE_ERR_NO_KEY, kDefU, KV_PROFILE_ERR_NO_KEY, kDefS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // No row expects 1 from any of the three readers, so an output that was not written fails
        // its check.
        uint32_t u = 1;
        int32_t s = 1, i = 1;
        EXPECT_EQ(KV_GetProfileU32(kValues.c_str(), "numbers", c.key, &u, kDefU), c.u32Rc);
        EXPECT_EQ(u, c.u32);
        EXPECT_EQ(KV_GetProfileS32(kValues.c_str(), "numbers", c.key, &s, kDefS), c.s32Rc);
        EXPECT_EQ(s, c.s32);
        // KV_GetProfileInt is held to the signed columns, so it has to agree with KV_GetProfileS32
        // in code and value on every row.
        EXPECT_EQ(KV_GetProfileInt(kValues.c_str(), "numbers", c.key, &i, kDefS), c.s32Rc);
        EXPECT_EQ(i, c.s32);
    }
}

// The narrow readers must refuse a number that doesn't fit instead of truncating it, and then
// store the default. The lower bound -32768 itself is accepted, and a negative text read as
// unsigned gets the negative code, not the range code.
TEST(ProfileNumbers, SixteenBitRanges) {
    const char* path = kValues.c_str();
    uint16_t u = 1;
    int16_t s = 1;
    EXPECT_EQ(KV_GetProfileU16(path, "numbers", "big16", &u, 99), KV_PROFILE_ERR_RANGE);
    EXPECT_EQ(u, 99);
    EXPECT_EQ(KV_GetProfileU16(path, "numbers", "hex", &u, 99), 0);
    EXPECT_EQ(u, 26);
    EXPECT_EQ(KV_GetProfileU16(path, "numbers", "neg", &u, 99), KV_PROFILE_ERR_NEGATIVE);
    EXPECT_EQ(u, 99);
    EXPECT_EQ(KV_GetProfileS16(path, "numbers", "min16", &s, 7), 0);
    EXPECT_EQ(s, -32768);
    EXPECT_EQ(KV_GetProfileS16(path, "numbers", "over16", &s, 7), KV_PROFILE_ERR_RANGE);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(KV_GetProfileS16(nullptr, nullptr, "k", &s, 8), 0);
    EXPECT_EQ(s, 8);
}

// KV_GetProfileUInt differs from KV_GetProfileU32 when the key or section is missing: it returns
// the code but leaves the output at 555. Once a text is found but is no number, it does store the
// default 9. The U32 call at the end shows the contrast.
TEST(ProfileNumbers, UIntLeavesOutputWhenTextIsMissing) {
    const char* path = kValues.c_str();
    uint32_t v = 555;
    EXPECT_EQ(KV_GetProfileUInt(path, "numbers", "nothere", &v, 9), KV_PROFILE_ERR_NO_KEY);
    EXPECT_EQ(v, 555u);
    EXPECT_EQ(KV_GetProfileUInt(path, "nosuch", "dec", &v, 9), KV_PROFILE_ERR_NO_SECTION);
    EXPECT_EQ(v, 555u);
    EXPECT_EQ(KV_GetProfileUInt(path, "numbers", "word", &v, 9), KV_PROFILE_ERR_NOT_NUMBER);
    EXPECT_EQ(v, 9u);
    EXPECT_EQ(KV_GetProfileUInt(path, "numbers", "dec", &v, 9), 0);
    EXPECT_EQ(v, 10u);
    uint32_t w = 555;
    EXPECT_EQ(KV_GetProfileU32(path, "numbers", "nothere", &w, 9), KV_PROFILE_ERR_NO_KEY);
    EXPECT_EQ(w, 9u);
}

TEST(ProfileBool, WordsAndDefaults) {
    struct Case {
        const char* id;
        const char* key;
        int32_t def;
        int32_t rc;
        int32_t value;
    };
    // Accepted words are case-sensitive, since the mixed-case row is refused. A default is reduced
    // to 0 or 1 before it is stored: 5 comes out as 1, as does the 3 in the call after the loop.
    const Case cases[] = {
        {"upper-true", "on", 0, 0, 1},
        {"lower-false", "off", 1, 0, 0},
        {"yes-default-true", "yes", 5, KV_PROFILE_ERR_NOT_BOOL, 1},
        {"mixed-case", "mixed", 0, KV_PROFILE_ERR_NOT_BOOL, 0},
        {"missing-default", "nothere", 1, KV_PROFILE_ERR_NO_KEY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t v = 77;
        EXPECT_EQ(KV_GetProfileBool(kValues.c_str(), "flags", c.key, &v, c.def), c.rc);
        EXPECT_EQ(v, c.value);
    }
    int32_t v = 77;
    EXPECT_EQ(KV_GetProfileBool(nullptr, nullptr, "on", &v, 3), 0);
    EXPECT_EQ(v, 1);
}

TEST(ProfileSections, NamesInReverseFileOrder) {
    HList list = nullptr;
    ASSERT_EQ(KV_GetProfileSections((kDir + "sections.ini").c_str(), &list), 0);
    // The empty section name is listed too. The numeric variant below drops it and "x1" but keeps
    // names as text: "007" retains its zeros, and the 31-digit name would not fit a 64-bit
    // integer.
    const std::vector<std::string> all = {
        "0123456789012345678901234567890", "", "x1", "007", "12", "a", "b"};
    EXPECT_EQ(Names(list), all);
    KV_ListDestroy(&list);

    ASSERT_EQ(KV_GetProfileNumericSections((kDir + "sections.ini").c_str(), &list), 0);
    const std::vector<std::string> numeric = {"0123456789012345678901234567890", "007", "12"};
    EXPECT_EQ(Names(list), numeric);
    KV_ListDestroy(&list);
}

TEST(ProfileSections, DuplicatesMissingFileAndCheckOnly) {
    // This pointer is a marker that must never be followed. It lets the null check below prove
    // that the failing call reset the output.
    HList list = reinterpret_cast<HList>(0x1);
    EXPECT_EQ(KV_GetProfileSections((kDir + "dupsections.ini").c_str(), &list),
              KV_PROFILE_ERR_DUP_SECTION);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(KV_GetProfileSections("/nonexistent/x.ini", &list), KV_PROFILE_ERR_OPEN);
    EXPECT_EQ(KV_GetProfileSections(nullptr, &list), KV_PROFILE_ERR_NO_PATH);
    // With a null output no list is handed back and the code alone is the answer. The numeric
    // variant accepts the file that the full listing refuses, so the repeated name there doesn't
    // count for it.
    EXPECT_EQ(KV_GetProfileSections(kValues.c_str(), nullptr), 0);
    EXPECT_EQ(KV_GetProfileNumericSections((kDir + "dupsections.ini").c_str(), nullptr), 0);
}

// Entries come in file order, the reverse of how section names are listed. A braces list stays one
// value, "{x, y}", and is not split into items.
TEST(ProfileSection, EntriesInFileOrder) {
    HList list = nullptr;
    ASSERT_EQ(KV_GetProfileSection(kValues.c_str(), "entries", &list), 0);
    std::vector<std::pair<std::string, std::string>> got;
    char key[KV_PROFILE_KEY_ID_SIZE] = {};
    char value[KV_PROFILE_ENTRY_DATA_SIZE] = {};
    for (int32_t rc = KV_ListGetFirst(list, key, value); rc == 0;
         rc = KV_ListGetNext(list, key, value))
        got.emplace_back(key, value);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"a", "1"}, {"b", "two"}, {"list", "{x, y}"}, {"odd", "3"}};
    EXPECT_EQ(got, want);
    KV_ListDestroy(&list);
}

TEST(ProfileSection, Failures) {
    struct Case {
        const char* id;
        const char* section;
        int32_t rc;
    };
    // One bad entry fails the whole section, and no partial list is returned. "strings" is refused
    // here for its quotes although single keys in it, such as "plain", read well.
    const Case cases[] = {
        {"duplicate-key", "dupkeys", KV_PROFILE_ERR_DUP_KEY},
        {"bad-quotes-first", "strings", KV_PROFILE_ERR_QUOTES},
        {"missing-section", "nosuch", KV_PROFILE_ERR_NO_SECTION},
        {"unclosed-list", "unclosed", KV_PROFILE_ERR_LIST_SYNTAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HList list = reinterpret_cast<HList>(0x1);
        EXPECT_EQ(KV_GetProfileSection(kValues.c_str(), c.section, &list), c.rc);
        EXPECT_EQ(list, nullptr);
    }
}

TEST(ProfileSection, ExistenceAndVersion) {
    // The answer is in found, not in the code: an absent section is still a successful call. The
    // start value 5 is neither answer, so it shows whether the call wrote one.
    int32_t found = 5;
    EXPECT_EQ(KV_IsAProfileSection(kValues.c_str(), "numbers", &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(KV_IsAProfileSection(kValues.c_str(), "nosuch", &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(KV_IsAProfileSection("/nonexistent/x.ini", "numbers", &found), KV_PROFILE_ERR_OPEN);
    EXPECT_EQ(KV_IsAProfileSection(kValues.c_str(), "numbers", nullptr), 0);

    char version[KV_PROFILE_VERSION_SIZE];
    std::memset(version, 'x', sizeof version);
    EXPECT_EQ(KV_GetProfileVersion(version), 0);
    // Compares raw bytes over the whole buffer, so leftover 'x' fill would fail. The literal has 8
    // bytes with its terminator, so the size constant must not exceed 8.
    EXPECT_EQ(std::memcmp(version, "A.01.02", KV_PROFILE_VERSION_SIZE), 0);
    EXPECT_EQ(KV_GetProfileVersion(nullptr), 0);
}

}  // namespace
