// Formatted dumps: every directive, the hexadecimal memory dump, the
// caller's text function, the cut of an over-long dump, and the standard
// error variant.
#include "errlog/errlog.h"
#include "errlog/support/log_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Checks the text that DumpErrLog and DumpStderr produce. SetUp switches logging on and routes the
// engine's log id to dump.log; a test then dumps, and Body checks the record header, strips it and
// returns the expanded text. Body also removes the file, so several dumps can follow one another
// in a test. The tests with logging off switch it off again themselves, and the last one captures
// standard error in a file.
class LogDump : public LogDirTest {
protected:
    void SetUp() override {
        LogDirTest::SetUp();
        ASSERT_EQ(EnableLogging(nullptr), 0);
        ASSERT_EQ(SetLog(ERRLOG_ID_VCAL, 1, "dump.log"), 0);
    }
    // The expanded text of the one dump in dump.log (header checked and
    // cut off, final line feed removed); the file is removed.
    std::string Body() {
        std::string text = Read("dump.log");
        ExpectRecordHeader(Lines("dump.log"));
        std::remove("dump.log");
        size_t at = 0;
        // Skips the three header lines: after the third pass, at is the index just behind their
        // last line feed, where the dump's own text begins.
        for (int i = 0; i < 3 && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        return text.substr(at, text.size() - at - 1);
    }
};

// Builds the address column of a %m row: uppercase hexadecimal, padded with zeros to at least
// eight digits. Longer addresses are not shortened.
std::string Hex(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(uintptr_t(p)));
    return buf;
}

char* Describe(void* value) {
    const char* text = static_cast<const char*>(value);
    // The 3 extra bytes hold the two angle brackets and the 0 byte.
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 3));
    std::sprintf(copy, "<%s>", text);
    return copy;
}

char* Nothing(void*) { return nullptr; }

TEST_F(LogDump, Directives) {
    int local = 0;
    char pointerText[32];
    // Unlike the address column built by Hex, %p is expected without leading zeros.
    std::snprintf(pointerText, sizeof pointerText, "%llX",
                  static_cast<unsigned long long>(uintptr_t(&local)));
    char value[] = "v";
    struct Case {
        const char* id;
        std::function<void()> dump;
        std::string body;
    };
    // %b and %c keep the low byte: 0x1FF gives 255 and 0x141 gives 0x41, 'A'. An unknown directive
    // prints its letter and takes no argument, so in the "unknown" case %l% prints a percent sign,
    // the d after it is plain text and the 7 is not used.
    const Case cases[] = {
        {"byte", [] { DumpErrLog(2, "%b|%b", 0x1FF, -1); }, "255|255"},
        {"char", [] { DumpErrLog(2, "%c%c", 0x141, 'z'); }, "Az"},
        {"signed", [] { DumpErrLog(2, "%d %ld", -5, -70000L); }, "-5 -70000"},
        {"unsigned", [] { DumpErrLog(2, "%u %lu", 4000000000u, 5000000000UL); },
         "4000000000 5000000000"},
        {"octal", [] { DumpErrLog(2, "%o %lo", 8u, 64UL); }, "10 100"},
        {"hex", [] { DumpErrLog(2, "%x %lx %x", 0xabcU, 0x1ffffffffUL, 0u); }, "ABC 1FFFFFFFF 0"},
        {"pointer", [&] { DumpErrLog(2, "%p", static_cast<void*>(&local)); }, pointerText},
        {"string", [] { DumpErrLog(2, "[%s][%s]", "abc", static_cast<const char*>(nullptr)); },
         "[abc][(null)]"},
        {"function", [&] { DumpErrLog(2, "%f.", Describe, static_cast<void*>(value)); }, "<v>."},
        {"function-null",
         [&] {
             // A null function, a null value and a function returning null add nothing, yet each
             // %f still takes its two arguments. Describe would pass the null to strlen, so the
             // dump must not call it for that value.
             DumpErrLog(2, "%f%f%f.", static_cast<ErrLogDumpFct>(nullptr),
                        static_cast<void*>(value), Describe, static_cast<void*>(nullptr), Nothing,
                        static_cast<void*>(value));
         },
         "."},
        {"unknown", [] { DumpErrLog(2, "%q %lq %% %l%d", 7); }, "q q % %d"},
        {"long-other", [] { DumpErrLog(2, "%lb%ls%d", 3); }, "bs3"},
        {"trailing-percent", [] { DumpErrLog(2, "a%"); }, "a"},
        {"trailing-l", [] { DumpErrLog(2, "a%l"); }, "a"},
        {"null-format", [] { DumpErrLog(2, nullptr); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        c.dump();
        EXPECT_EQ(Body(), c.body);
    }
}

TEST_F(LogDump, HexDumpOfTwentyBytes) {
    unsigned char bytes[20];
    // Bytes 0 to 15 are the letters A to P; bytes 16 to 19 are 160, 170, 180 and 190, that is A0
    // AA B4 BE.
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(i < 16 ? 'A' + i : i * 10);
    // 0x7F replaces the D and is not printable, so the text column shows a dot there.
    bytes[3] = 0x7F;
    DumpErrLog(2, "%m", bytes, 20);
    // The second row holds 4 bytes; 12 * 3 spaces stand for the missing ones so that its text
    // column lines up.
    std::string want = Hex(bytes) +
                       " 41 42 43 7F 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50   ABC.EFGHIJKLMNOP\n" +
                       Hex(bytes + 16) + " A0 AA B4 BE" + std::string(12 * 3, ' ') + "   " + "....";
    EXPECT_EQ(Body(), want);

    // A zero length and a null pointer both give empty text, but each %m still takes its two
    // arguments.
    DumpErrLog(2, "%m|%m", bytes, 0, static_cast<void*>(nullptr), 4);
    EXPECT_EQ(Body(), "|");
    // Exactly 16 bytes fill one row, and no empty second row may follow.
    DumpErrLog(2, "%m", bytes, 16);
    EXPECT_EQ(Body(),
              Hex(bytes) + " 41 42 43 7F 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50   ABC.EFGHIJKLMNOP");
}

TEST_F(LogDump, LongDumpIsCutAndMarked) {
    static unsigned char big[4096];
    // 4096 bytes make 256 rows of at least 75 characters, more than 19000 in all.
    DumpErrLog(2, "%m", big, int(sizeof big));
    std::string text = Read("dump.log");
    // The limit covers the whole record: header and cut mark are counted in it.
    EXPECT_EQ(text.size(), size_t{ERRLOG_DUMP_SIZE - 1});
    const std::string mark = ERRLOG_CUT_MARK;
    EXPECT_EQ(text.substr(text.size() - mark.size()), mark);
}

TEST_F(LogDump, NothingWhileLoggingIsOff) {
    ASSERT_EQ(DisableLogging(), 0);
    errno = EINTR;
    DumpErrLog(2, "%d", 1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(LogDump, DumpStderrAndErrnoKept) {
    ASSERT_EQ(DisableLogging(), 0);
    int saved = dup(STDERR_FILENO);
    int fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
    // Set after the redirection, because those calls may change errno themselves; it is read back
    // before standard error is restored for the same reason.
    errno = EINTR;
    DumpStderr("n=%d s=%s", 42, "x");
    int after = errno;
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(after, EINTR);
    std::vector<std::string> lines = Lines("stderr.txt");
    // Three header lines and the text: a dump adds no system error line although errno is set.
    ASSERT_EQ(lines.size(), 4u);
    ExpectRecordHeader(lines);
    EXPECT_EQ(lines[3], "n=42 s=x");
}

}  // namespace
