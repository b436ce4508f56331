// stream_test.cpp - the stream buffer seen from inside the plug-in: what the
// parser pulls back after chunks were appended, how the buffer grows, and
// what is kept when a chunk cannot be stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin.h"

namespace {

// Allocator hook: records each request, fails when told to.
std::vector<size_t> gRequests;
size_t gFailAbove = SIZE_MAX;  // requests larger than this fail
int gFailAfter = -1;           // requests after this many succeed fail (-1: never)

extern "C" void* TestRealloc(void* block, size_t size) {
    gRequests.push_back(size);
    if (size > gFailAbove) return nullptr;
    if (gFailAfter >= 0 && static_cast<int>(gRequests.size()) > gFailAfter) return nullptr;
    return realloc(block, size);
}

class StreamBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        gRequests.clear();
        gFailAbove = SIZE_MAX;
        gFailAfter = -1;
        VcalSetStreamAllocator(TestRealloc);
        VcalInitializePlugin(nullptr, NP_EMBED);
    }

    void TearDown() override {
        VcalShutdownPlugin();
        VcalSetStreamAllocator(nullptr);
    }

    static int32_t Append(const std::string& bytes) {
        return VcalReadData(bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    // What the parser receives: every byte until the first non-zero code,
    // and that code.
    static std::string Pulled(int32_t* code) {
        std::string bytes;
        char c = 0;
        while ((*code = GiveAChar(nullptr, &c)) == 0) bytes.push_back(c);
        return bytes;
    }
};

TEST_F(StreamBuffer, DeliversTheBytesThenOneZeroThenEndOfStream) {
    struct Case {
        const char* id;
        std::vector<std::string> chunks;
        std::string data;  // what the buffer holds afterwards
    };
    const Case cases[] = {
        {"two-chunks", {"BEGIN:VCAL", "ENDAR\r\n"}, "BEGIN:VCALENDAR\r\n"},
        {"empty-chunk-between", {"abc", "", "def"}, "abcdef"},
        {"zero-bytes-inside", {std::string("a\0b", 3)}, std::string("a\0b", 3)},
        {"one-byte", {"x"}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        VcalShutdownPlugin();
        VcalInitializePlugin(nullptr, NP_EMBED);
        for (const std::string& chunk : c.chunks) ASSERT_EQ(Append(chunk), VCAL_READ_STORED);
        ASSERT_EQ(gVcalPlugin.streamLength, static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(std::string(gVcalPlugin.streamBuffer, c.data.size() + 1), c.data + '\0');
        int32_t code = 0;
        EXPECT_EQ(Pulled(&code), c.data + '\0');
        EXPECT_EQ(code, VCAL_ERR_END_OF_STREAM);
        char ch = 'x';
        EXPECT_EQ(GiveAChar(nullptr, &ch), VCAL_ERR_END_OF_STREAM) << "and on every later call";
        EXPECT_EQ(ch, 'x');
    }
}

TEST_F(StreamBuffer, NothingReceivedIsEndOfStreamAtOnce) {
    EXPECT_EQ(VcalReadData(nullptr, 5), VCAL_READ_STORED);
    EXPECT_EQ(Append(""), VCAL_READ_STORED);
    EXPECT_EQ(VcalReadData("abc", -3), VCAL_READ_STORED);
    EXPECT_EQ(gVcalPlugin.streamBuffer, nullptr);
    char c = 'x';
    EXPECT_EQ(GiveAChar(nullptr, &c), VCAL_ERR_END_OF_STREAM);
    EXPECT_EQ(GiveAChar(nullptr, nullptr), VCAL_ERR_NULL_ARG);
    EXPECT_TRUE(gRequests.empty());
}

// Many small chunks cost a logarithmic number of allocations (hence linear
// time), and the parser still sees exactly the bytes sent.
TEST_F(StreamBuffer, GrowsGeometricallyKeepingTheExactBytes) {
    constexpr int kChunks = 1024;
    constexpr size_t kChunkSize = 4096;
    std::string sent;
    std::string chunk(kChunkSize, '\0');
    for (int i = 0; i < kChunks; ++i) {
        for (size_t j = 0; j < kChunkSize; ++j)
            chunk[j] = static_cast<char>((i * 31 + j * 7) & 0xFF);
        ASSERT_EQ(Append(chunk), VCAL_READ_STORED);
        sent += chunk;
    }
    ASSERT_EQ(gVcalPlugin.streamLength, static_cast<int32_t>(sent.size()));
    EXPECT_LE(gRequests.size(), 16u) << "4 MiB in 4 KiB chunks";
    EXPECT_LT(gVcalPlugin.streamCapacity, 2 * (sent.size() + 1) + 4096);
    int32_t code = 0;
    EXPECT_EQ(Pulled(&code), sent + '\0');
    EXPECT_EQ(code, VCAL_ERR_END_OF_STREAM);
}

// Once the stream is over, the room the doubling left is given back; the
// bytes, and a trim the allocator refuses, leave the buffer as it was.
TEST_F(StreamBuffer, TrimGivesBackTheRoomBeyondTheBytes) {
    struct Case {
        const char* id;
        size_t bytes;
        bool refuse;
    } cases[] = {
        {"grown", 5000, false},
        {"refused", 5000, true},
        {"nothing-received", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        VcalShutdownPlugin();
        VcalInitializePlugin(nullptr, NP_EMBED);
        std::string sent(c.bytes, 'v');
        if (c.bytes > 0) {
            ASSERT_EQ(Append(sent), VCAL_READ_STORED);
        }
        size_t before = gVcalPlugin.streamCapacity;
        gFailAfter = c.refuse ? static_cast<int>(gRequests.size()) : -1;
        VcalTrimStreamBuffer();
        gFailAfter = -1;
        if (c.bytes == 0) {
            EXPECT_EQ(gVcalPlugin.streamBuffer, nullptr);
            continue;
        }
        EXPECT_EQ(gVcalPlugin.streamCapacity, c.refuse ? before : c.bytes + 1);
        int32_t code = 0;
        EXPECT_EQ(Pulled(&code), sent + '\0');
        EXPECT_EQ(code, VCAL_ERR_END_OF_STREAM);
    }
}

TEST_F(StreamBuffer, RefusedChunkKeepsWhatCameBeforeAndCutsTheStream) {
    ASSERT_EQ(Append("BEGIN:VCALENDAR\r\n"), VCAL_READ_STORED);
    gFailAfter = static_cast<int>(gRequests.size());  // every further request fails
    std::string big(8192, 'x');
    EXPECT_EQ(Append(big), VCAL_READ_REFUSED);
    EXPECT_EQ(gVcalPlugin.streamCut, 1);
    gFailAfter = -1;
    EXPECT_EQ(Append("END:VCALENDAR\r\n"), VCAL_READ_REFUSED)
        << "nothing is appended behind a hole";
    int32_t code = 0;
    EXPECT_EQ(Pulled(&code), std::string("BEGIN:VCALENDAR\r\n") + '\0');
    EXPECT_EQ(code, VCAL_ERR_END_OF_STREAM);
}

// When the doubled size is more than the heap gives, the exact size is
// tried before the chunk is refused.
TEST_F(StreamBuffer, FallsBackToTheExactSize) {
    ASSERT_EQ(Append(std::string(3000, 'a')), VCAL_READ_STORED);
    gFailAbove = 6000;
    ASSERT_EQ(Append(std::string(2000, 'b')), VCAL_READ_STORED);
    EXPECT_EQ(gRequests.back(), 5001u);
    EXPECT_EQ(gVcalPlugin.streamCut, 0);
    EXPECT_EQ(gVcalPlugin.streamLength, 5000);
}

// The length must stay a signed 32-bit number with room for the 0 byte: a
// chunk that would pass INT32_MAX - 1 is refused before anything is read
// from it or allocated for it.
TEST_F(StreamBuffer, RefusesAChunkThatWouldOverflowTheLength) {
    const char small[10] = "012345678";
    ASSERT_EQ(VcalReadData(small, 10), VCAL_READ_STORED);
    const size_t requests = gRequests.size();
    EXPECT_EQ(VcalReadData(small, INT32_MAX - 10), VCAL_READ_REFUSED);
    EXPECT_EQ(gRequests.size(), requests) << "refused without an allocation";
    EXPECT_EQ(gVcalPlugin.streamLength, 10);

    // Exactly at the limit the chunk is acceptable and only the heap can
    // say no (simulated here, so the chunk is never read).
    VcalShutdownPlugin();
    VcalInitializePlugin(nullptr, NP_EMBED);
    ASSERT_EQ(VcalReadData(small, 10), VCAL_READ_STORED);
    gFailAbove = 1 << 20;
    EXPECT_EQ(VcalReadData(small, VCAL_STREAM_MAX_LENGTH - 10), VCAL_READ_REFUSED);
    EXPECT_EQ(gRequests.back(), static_cast<size_t>(INT32_MAX)) << "bytes plus the 0 byte";
    EXPECT_EQ(gVcalPlugin.streamLength, 10);
}

TEST_F(StreamBuffer, ResetKeepsTheVersionOfTheLastParse) {
    gVcalPlugin.versionKnown = 1;
    strcpy(gVcalPlugin.versionText, "1.0");
    ASSERT_EQ(Append("abc"), VCAL_READ_STORED);
    VcalShutdownPlugin();
    EXPECT_EQ(gVcalPlugin.streamBuffer, nullptr);
    EXPECT_EQ(VcalInitializePlugin(nullptr, NP_FULL), 0);
    EXPECT_EQ(gVcalPlugin.mode, NP_FULL);
    EXPECT_EQ(gVcalPlugin.streamLength, 0);
    EXPECT_EQ(gVcalPlugin.readPosition, 0);
    EXPECT_EQ(gVcalPlugin.streamFinished, 0);
    EXPECT_EQ(gVcalPlugin.parseTree, nullptr);
    EXPECT_EQ(gVcalPlugin.versionKnown, 1);
    EXPECT_STREQ(gVcalPlugin.versionText, "1.0");
}

// Through the entry points: a refused chunk makes NPP_Write answer -1 so the
// browser ends the stream, and the end still reaches the load driver.
TEST_F(StreamBuffer, WriteFailureEndsTheStreamAndKeepsTheData) {
    NPNetscapeFuncs browser{};
    browser.size = sizeof browser;
    browser.memalloc = [](uint32_t size) -> void* { return malloc(size); };
    browser.memfree = [](void* p) { free(p); };
    NPPluginFuncs funcs{};
    funcs.size = sizeof funcs;
    ASSERT_EQ(NP_Initialize(&browser, &funcs), NPERR_NO_ERROR);
    NPP_t instance{};
    NPStream stream{};
    uint16_t type = NP_NORMAL;
    ASSERT_EQ(NPP_New(nullptr, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    ASSERT_EQ(NPP_NewStream(&instance, nullptr, &stream, 0, &type), NPERR_NO_ERROR);
    char head[] = "BEGIN:VCALENDAR\r\n";
    EXPECT_EQ(NPP_Write(&instance, &stream, 0, 17, head), 17);
    gFailAfter = static_cast<int>(gRequests.size());
    std::string big(8192, 'x');
    EXPECT_EQ(NPP_Write(&instance, &stream, 17, 8192, big.data()), -1);
    EXPECT_EQ(gVcalPlugin.streamCut, 1);
    EXPECT_EQ(NPP_DestroyStream(&instance, &stream, NPRES_NETWORK_ERR), NPERR_NO_ERROR);
    EXPECT_EQ(gVcalPlugin.streamFinished, 1);
    EXPECT_EQ(gVcalPlugin.streamLength, 17);
    EXPECT_EQ(NPP_Destroy(&instance, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(gVcalPlugin.instance, nullptr);
    EXPECT_EQ(gVcalPlugin.streamBuffer, nullptr);
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
}

}  // namespace
