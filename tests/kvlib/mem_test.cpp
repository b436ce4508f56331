// Memory handles and the byte/string primitives: exact bytes written,
// termination, zero fill and the unsigned orderings.
#include "kvlib/kv_mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr unsigned char kGuard = 0xAB;

// Buffer of n bytes plus guard bytes after it, prefilled with kGuard, so
// every test sees exactly which bytes an operation wrote.
struct Buf {
    // The four guard bytes exist even for n = 0, so data() still points at a real byte and a
    // zero-length call can be checked for stray writes.
    explicit Buf(size_t n) : size(n), bytes(n + 4, char(kGuard)) {}
    char* data() { return &bytes[0]; }
    std::string written() const { return bytes.substr(0, size); }
    bool guardIntact() const {
        // The cast back to unsigned char matters: where char is signed, a stored 0xAB reads as -85
        // and would never equal 171.
        for (size_t i = size; i < bytes.size(); ++i)
            if (static_cast<unsigned char>(bytes[i]) != kGuard) return false;
        return true;
    }
    size_t size;
    std::string bytes;
};

// The explicit length keeps embedded and trailing NULs, which a string built from a bare literal
// would lose.
std::string bytes(const char* s, size_t n) { return std::string(s, n); }

TEST(MemHandle, HandleIsItsAddress) {
    MemHandle h = MemAlloc(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemLock(h), h);
    MemUnlock(h);
    EXPECT_EQ(MemLock(nullptr), nullptr);
    MemFree(h);
    // A zero-byte request still yields a non-null handle, which has to be freed like any other.
    MemHandle empty = MemAlloc(0);
    EXPECT_NE(empty, nullptr);
    MemFree(empty);
}

TEST(MemCopy, CopiesHighestIndexFirst) {
    // Overlapping move towards higher addresses relies on the order.
    char s[] = "abcdef";
    // Copying from index 3 down to 0 reads each source byte before it is overwritten: d, c, b, a
    // land at s[4] to s[1]. Starting at index 0 would smear the first letter and give "aaaaaf".
    KV_MemCopy(s + 1, s, 4);
    EXPECT_STREQ(s, "aabcdf");
    char d[4];
    EXPECT_EQ(KV_MemSet(d, 'x', 4), d);
    EXPECT_EQ(bytes(d, 4), "xxxx");
    // With length 0 the destination is returned unchanged, as the next check confirms.
    EXPECT_EQ(KV_MemCopy(d, "zz", 0), d);
    EXPECT_EQ(bytes(d, 4), "xxxx");
}

TEST(MemCmp, UnsignedBytesAndBounds) {
    struct Case {
        const char* id;
        const char* a;
        const char* b;
        uint32_t n;
        int sign;
    };
    const Case cases[] = {
        {"equal", "abc", "abc", 3, 0},       {"n-zero", "a", "b", 0, 0},
        {"high-byte", "\x80", "\x7F", 1, 1}, {"first-diff", "abx", "aby", 3, -1},
        {"within-n", "abx", "aby", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t r = KV_MemCmp(c.a, c.b, c.n);
        // The result is reduced to -1, 0 or 1, so the table fixes only its sign. The check after
        // the loop pins the size: the difference of the unsigned bytes, 128 - 127 = 1. As signed
        // chars 0x80 would be -128 and sort first.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    EXPECT_EQ(KV_MemCmp("\x80", "\x7F", 1), 0x80 - 0x7F);
}

TEST(MemStrnCmp, StopsAtDifferenceNulOrBound) {
    struct Case {
        const char* id;
        const char* a;
        const char* b;
        uint32_t n;
        int32_t result;
    };
    // The result is the difference of the first unequal bytes. "ab" against "abc" differs at index
    // 2, where NUL minus 'c' gives -99. In "past-nul" both strings end at index 2, so the x and y
    // behind the NUL are not compared. 0xFF counts as 255, giving 255 - 97 = 158.
    const Case cases[] = {
        {"equal", "abc", "abc", 10, 0},           {"bound", "abc", "abd", 2, 0},
        {"diff", "abc", "abd", 3, 'c' - 'd'},     {"shorter", "ab", "abc", 5, -'c'},
        {"past-nul", "ab\0x", "ab\0y", 5, 0},     {"n-zero", "a", "b", 0, 0},
        {"unsigned", "\xFF", "a", 1, 0xFF - 'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(KV_MemStrnCmp(c.a, c.b, c.n), c.result);
    }
}

TEST(MemNumericCmp, SignedAndUnsignedByValue) {
    // The last argument is 0 in one call and 99 in another, yet the order follows the values
    // alone. Read as unsigned, -1 would be 65535 and come out greater than 1.
    int16_t s16a = -1, s16b = 1;
    EXPECT_EQ(KV_MemS16Cmp(&s16a, &s16b, 0), -1);
    EXPECT_EQ(KV_MemS16Cmp(&s16b, &s16a, 99), 1);
    EXPECT_EQ(KV_MemS16Cmp(&s16a, &s16a, 0), 0);
    int32_t s32a = -70000, s32b = 3;
    EXPECT_EQ(KV_MemS32Cmp(&s32a, &s32b, 0), -1);
    uint16_t u16a = 256, u16b = 1;  // bytewise: 00 01 < 01 00 on this machine
    EXPECT_EQ(KV_MemU16Cmp(&u16a, &u16b, 0), 1);
    // Read as signed, 0xFFFFFFFF would be -1 and sort below 0x100, so a result of 1 shows an
    // unsigned comparison.
    uint32_t u32a = 0xFFFFFFFFu, u32b = 0x100;
    EXPECT_EQ(KV_MemU32Cmp(&u32a, &u32b, 0), 1);
    EXPECT_EQ(KV_MemU32Cmp(&u32b, &u32b, 0), 0);
}

TEST(MemStrnCopy, TerminatesAndZeroFillsExactlyN) {
    struct Case {
        const char* id;
        const char* src;
        uint32_t n;
        std::string expect;
    };
    // The bound n includes the terminator: n = 4 keeps "abc" and a NUL, n = 1 leaves only the NUL,
    // and n = 0 writes nothing at all. When the source is shorter, the rest up to n is zeroed.
    const Case cases[] = {
        {"cut", "abcdef", 4, bytes("abc\0", 4)},
        {"fill", "ab", 6, bytes("ab\0\0\0\0", 6)},
        {"exact-fit", "abc", 4, bytes("abc\0", 4)},
        {"one", "abc", 1, bytes("\0", 1)},
        {"zero", "abc", 0, ""},
        {"empty-src", "", 3, bytes("\0\0\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Buf b(c.n);
        KV_MemStrnCopy(b.data(), c.src, c.n);
        EXPECT_EQ(b.written(), c.expect);
        EXPECT_TRUE(b.guardIntact());
    }
}

TEST(MemStrnCat, AppendsWithinTotalSize) {
    struct Case {
        const char* id;
        std::string start;
        const char* src;
        uint32_t n;
        std::string expect;
    };
    // Here n is the total size of the destination, not the number of bytes to append. "ab" in 4
    // bytes has room for one more character before the NUL. In "fits" the x bytes behind the old
    // text are zeroed as well. A destination with no NUL within n bytes is left as it was.
    const Case cases[] = {
        {"cut", bytes("ab\0\0", 4), "cd", 4, bytes("abc\0", 4)},
        {"full", bytes("ab\0", 3), "cd", 3, bytes("ab\0", 3)},
        {"fits", bytes("ab\0xxxx", 7), "cd", 7, bytes("abcd\0\0\0", 7)},
        {"no-nul", "abcd", "cd", 4, "abcd"},
        {"zero", "", "cd", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Buf b(c.n);
        // Each start text is exactly n bytes long, so this copy fills the buffer and leaves the
        // guard alone. A new row has to keep that.
        std::memcpy(b.data(), c.start.data(), c.start.size());
        KV_MemStrnCat(b.data(), c.src, c.n);
        EXPECT_EQ(b.written(), c.expect);
        EXPECT_TRUE(b.guardIntact());
    }
}

TEST(MemStrCharIsIn, NulIsInEverySet) {
    // NUL belongs even to the empty set, so a scan that looks for a set member also stops at the
    // end of the text.
    EXPECT_EQ(KV_MemStrCharIsIn('\0', ""), 1);
    EXPECT_EQ(KV_MemStrCharIsIn('=', " ="), 1);
    EXPECT_EQ(KV_MemStrCharIsIn('x', " ="), 0);
    EXPECT_EQ(KV_MemStrCharIsIn('x', ""), 0);
}

TEST(MemStrCopyUntil, StopsAtDelimiterOrEnd) {
    char d[16];
    // The buffer starts without any NUL, so the terminator that the checks below find has to come
    // from the call itself.
    std::memset(d, 'Z', sizeof d);
    EXPECT_EQ(KV_MemStrCopyUntil(d, "key = value", " ="), d);
    EXPECT_STREQ(d, "key");
    KV_MemStrCopyUntil(d, "plain", ",");
    EXPECT_STREQ(d, "plain");
    KV_MemStrCopyUntil(d, ",lead", ",");
    EXPECT_STREQ(d, "");
}

TEST(MemStrnCopyUntil, BoundedWithFill) {
    struct Case {
        const char* id;
        const char* src;
        uint32_t n;
        std::string expect;
    };
    // The bounded form zero-fills too: "key" takes 3 of 32 bytes and the other 29 must be NUL. A
    // delimiter in first place gives an empty, fully zeroed field.
    const Case cases[] = {
        {"key", "key = value", 32, "key" + std::string(29, '\0')},
        {"bound", "abcdef", 4, bytes("abc\0", 4)},
        {"one", "abc", 1, bytes("\0", 1)},
        {"zero", "abc", 0, ""},
        {"at-delim", "=x", 3, bytes("\0\0\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Buf b(c.n);
        EXPECT_EQ(KV_MemStrnCopyUntil(b.data(), c.src, c.n, " ="), b.data());
        EXPECT_EQ(b.written(), c.expect);
        EXPECT_TRUE(b.guardIntact());
    }
}

TEST(MemStrSkip, LeadingAndTrailing) {
    const char blanks[] = "   ";
    // A text made up only of skipped characters yields a pointer to its terminator. The skip must
    // stop at NUL although KV_MemStrCharIsIn counts NUL as a member of every set.
    EXPECT_EQ(KV_MemStrSkip(blanks, " "), blanks + 3);
    const char mixed[] = " \tab c";
    EXPECT_EQ(KV_MemStrSkip(mixed, " \t"), mixed + 2);
    EXPECT_EQ(KV_MemStrSkip(mixed, ""), mixed);

    struct Case {
        const char* id;
        const char* text;
        const char* expect;
    };
    const Case cases[] = {
        {"trail", "a \t\n", "a"}, {"all", " \t ", ""},  {"empty", "", ""},
        {"inner", "a b ", "a b"}, {"none", "ab", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A guard byte in front must stay untouched when all is trimmed.
        char buf[16] = {'G'};
        std::strcpy(buf + 1, c.text);
        // Trimming happens in place and the start pointer comes back, even if nothing is left.
        // Only the tail is cut, so the inner blank of "a b " survives.
        EXPECT_EQ(KV_MemStrSkipTrailling(buf + 1, " \t\n"), buf + 1);
        EXPECT_STREQ(buf + 1, c.expect);
        EXPECT_EQ(buf[0], 'G');
    }
}

}  // namespace
