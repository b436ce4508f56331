// entry_test.cpp - the plug-in driven as a browser drives it: loaded with
// dlopen, initialised with a browser table, instances and streams created
// through the entry points. No window is handed over, so no X display is
// needed. The end of a stream runs the load driver, whose parse pulls the
// buffer; tests that look at the bytes drain them before that.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "npapi/npapi.h"
#include "vcal/vcal_codes.h"

namespace {

constexpr int32_t kReadyBytes = 268435455;

// The plug-in's exports, looked up once per process.
struct Plugin {
    void* handle = nullptr;
    NP_GetMIMEDescriptionFunc getMime = nullptr;
    NP_GetValueFunc getValue = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    int32_t (*giveAChar)(void*, char*) = nullptr;
    int32_t* streamBufSize = nullptr;
};

Plugin gPlugin;

// Browser allocator that counts, and can be told to fail.
int gAllocs = 0;
int gFrees = 0;
bool gFailAlloc = false;
uint32_t gLastAllocSize = 0;

extern "C" void* TestMemAlloc(uint32_t size) {
    gLastAllocSize = size;
    if (gFailAlloc) return nullptr;
    ++gAllocs;
    return malloc(size);
}

extern "C" void TestMemFree(void* ptr) {
    ++gFrees;
    free(ptr);
}

NPNetscapeFuncs BrowserTable() {
    NPNetscapeFuncs funcs{};
    funcs.size = sizeof funcs;
    funcs.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    funcs.memalloc = TestMemAlloc;
    funcs.memfree = TestMemFree;
    return funcs;
}

// Everything GiveAChar delivers until its first non-zero code (bounded).
std::string Drain(int32_t* endCode) {
    std::string bytes;
    char c = 'x';
    int32_t code = 0;
    while ((code = gPlugin.giveAChar(nullptr, &c)) == 0 && bytes.size() < 1 << 20)
        bytes.push_back(c);
    *endCode = code;
    return bytes;
}

class PluginEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gPlugin.handle = dlopen(VCAL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(gPlugin.handle, nullptr) << dlerror();
        gPlugin.getMime = reinterpret_cast<NP_GetMIMEDescriptionFunc>(
            dlsym(gPlugin.handle, "NP_GetMIMEDescription"));
        gPlugin.getValue = reinterpret_cast<NP_GetValueFunc>(dlsym(gPlugin.handle, "NP_GetValue"));
        gPlugin.initialize =
            reinterpret_cast<NP_InitializeFunc>(dlsym(gPlugin.handle, "NP_Initialize"));
        gPlugin.shutdown = reinterpret_cast<NP_ShutdownFunc>(dlsym(gPlugin.handle, "NP_Shutdown"));
        gPlugin.giveAChar =
            reinterpret_cast<int32_t (*)(void*, char*)>(dlsym(gPlugin.handle, "GiveAChar"));
        gPlugin.streamBufSize = static_cast<int32_t*>(dlsym(gPlugin.handle, "STREAMBUFSIZE"));
    }

    void SetUp() override {
        ASSERT_NE(gPlugin.handle, nullptr);
        ASSERT_TRUE(gPlugin.getMime && gPlugin.getValue && gPlugin.initialize && gPlugin.shutdown &&
                    gPlugin.giveAChar && gPlugin.streamBufSize);
        gAllocs = gFrees = 0;
        gFailAlloc = false;
        browser_ = BrowserTable();
        funcs_ = NPPluginFuncs{};
        funcs_.size = sizeof funcs_;
        ASSERT_EQ(gPlugin.initialize(&browser_, &funcs_), NPERR_NO_ERROR);
    }

    void TearDown() override {
        // Leaves no live instance behind for the next test of this process.
        if (funcs_.destroy) {
            funcs_.destroy(&a_, nullptr);
            funcs_.destroy(&b_, nullptr);
        }
        gPlugin.shutdown();
    }

    NPError New(NPP instance) {
        return funcs_.newp(const_cast<char*>("text/x-vCalendar"), instance, NP_EMBED, 0, nullptr,
                           nullptr, nullptr);
    }

    int32_t Write(NPP instance, NPStream* stream, const std::string& bytes) {
        return funcs_.write(instance, stream, 0, static_cast<int32_t>(bytes.size()),
                            const_cast<char*>(bytes.data()));
    }

    // A live instance a_ that received bytes on stream s1_, still open.
    void StartWith(const std::string& bytes) {
        ASSERT_EQ(New(&a_), NPERR_NO_ERROR);
        uint16_t type = NP_NORMAL;
        ASSERT_EQ(funcs_.newstream(&a_, const_cast<char*>("text/x-vCalendar"), &s1_, 0, &type),
                  NPERR_NO_ERROR);
        ASSERT_EQ(Write(&a_, &s1_, bytes), static_cast<int32_t>(bytes.size()));
    }

    NPNetscapeFuncs browser_{};
    NPPluginFuncs funcs_{};
    NPP_t a_{};
    NPP_t b_{};
    NPStream s1_{};
    NPStream s2_{};
};

TEST_F(PluginEntry, PublishesMimeTypeNameAndDescription) {
    EXPECT_STREQ(gPlugin.getMime(), "text/x-vCalendar:vcs:VCal Viewer");
    struct Case {
        const char* id;
        int variable;
        NPError code;
        const char* text;  // null: the output stays untouched
    };
    const Case cases[] = {
        {"name", NPPVpluginNameString, NPERR_NO_ERROR, "vCal plugin"},
        {"description", NPPVpluginDescriptionString, NPERR_NO_ERROR, "This plugins displays vCal"},
        {"unknown", 3, NPERR_GENERIC_ERROR, nullptr},
        {"zero", 0, NPERR_GENERIC_ERROR, nullptr},
    };
    const char* const untouched = "untouched";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const char* out = untouched;
        EXPECT_EQ(gPlugin.getValue(nullptr, static_cast<NPPVariable>(c.variable), &out), c.code);
        EXPECT_STREQ(out, c.text ? c.text : untouched);
    }
    EXPECT_EQ(gPlugin.getValue(nullptr, NPPVpluginNameString, nullptr), NPERR_GENERIC_ERROR);
}

TEST_F(PluginEntry, InitializeChecksBothTables) {
    struct Case {
        const char* id;
        bool nullBrowser, nullPlugin;
        uint16_t browserSize, pluginSize, browserVersion;
        NPError code;
    };
    const uint16_t full = sizeof(NPNetscapeFuncs), fullPlugin = sizeof(NPPluginFuncs);
    const Case cases[] = {
        {"null-browser", true, false, full, fullPlugin, 9, NPERR_INVALID_FUNCTABLE_ERROR},
        {"null-plugin", false, true, full, fullPlugin, 9, NPERR_INVALID_FUNCTABLE_ERROR},
        {"browser-71", false, false, 71, fullPlugin, 9, NPERR_INVALID_FUNCTABLE_ERROR},
        {"plugin-51", false, false, full, 51, 9, NPERR_INVALID_FUNCTABLE_ERROR},
        {"small-and-new", false, false, 71, fullPlugin, 0x0100, NPERR_INVALID_FUNCTABLE_ERROR},
        {"major-1", false, false, full, fullPlugin, 0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR},
        {"major-0-minor-255", false, false, full, fullPlugin, 0x00FF, NPERR_NO_ERROR},
        {"minimal-sizes", false, false, 72, 52, 9, NPERR_NO_ERROR},
        {"full", false, false, full, fullPlugin, 9, NPERR_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        NPNetscapeFuncs browser = BrowserTable();
        browser.size = c.browserSize;
        browser.version = c.browserVersion;
        NPPluginFuncs plugin{};
        plugin.size = c.pluginSize;
        EXPECT_EQ(gPlugin.initialize(c.nullBrowser ? nullptr : &browser,
                                     c.nullPlugin ? nullptr : &plugin),
                  c.code);
        if (c.code != NPERR_NO_ERROR) {
            EXPECT_EQ(plugin.newp, nullptr) << "a refused table is left alone";
        }
    }
}

TEST_F(PluginEntry, FillsThePluginTable) {
    EXPECT_EQ(funcs_.version, (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR);
    EXPECT_EQ(funcs_.size, offsetof(NPPluginFuncs, javaClass) + sizeof(void*));
    EXPECT_TRUE(funcs_.newp && funcs_.destroy && funcs_.setwindow && funcs_.newstream &&
                funcs_.destroystream && funcs_.asfile && funcs_.writeready && funcs_.write &&
                funcs_.print);
    EXPECT_EQ(funcs_.event, nullptr);
    EXPECT_EQ(funcs_.javaClass, nullptr);
    EXPECT_EQ(*gPlugin.streamBufSize, kReadyBytes);
}

// A browser table shorter than ours is filled only within its declared size;
// not even half an entry is written past it.
TEST_F(PluginEntry, ShortPluginTableIsNotWrittenPastItsSize) {
    constexpr unsigned char kGuard = 0xAB;
    for (uint16_t size : {uint16_t{52}, uint16_t{60}, uint16_t{76}}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes(sizeof(NPPluginFuncs) + 16, kGuard);
        NPPluginFuncs* table = reinterpret_cast<NPPluginFuncs*>(bytes.data());
        table->size = size;
        NPNetscapeFuncs browser = BrowserTable();
        ASSERT_EQ(gPlugin.initialize(&browser, table), NPERR_NO_ERROR);
        EXPECT_LE(table->size, size);
        EXPECT_NE(table->newp, nullptr);
        for (size_t i = size; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], kGuard) << "byte " << i;
    }
}

// Entries beyond the size the browser declared are never called: here the
// allocator lies just past it, so the instance data cannot be allocated.
TEST_F(PluginEntry, BrowserEntriesPastItsSizeAreNotUsed) {
    if (offsetof(NPNetscapeFuncs, memalloc) < 72)
        GTEST_SKIP() << "the allocator lies within the minimal table on this system";
    NPNetscapeFuncs browser = BrowserTable();
    browser.size = offsetof(NPNetscapeFuncs, memalloc);
    NPPluginFuncs plugin{};
    plugin.size = sizeof plugin;
    ASSERT_EQ(gPlugin.initialize(&browser, &plugin), NPERR_NO_ERROR);
    EXPECT_EQ(New(&a_), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(gAllocs, 0);
}

TEST_F(PluginEntry, NullInstanceIsRefusedEverywhere) {
    StartWith("BEGIN:VCALENDAR");
    uint16_t type = NP_NORMAL;
    NPWindow window{};
    EXPECT_EQ(New(nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(funcs_.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(funcs_.setwindow(nullptr, &window), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(funcs_.newstream(nullptr, nullptr, &s2_, 0, &type), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(funcs_.destroystream(nullptr, &s1_, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(Write(nullptr, &s1_, "X"), -1);
    // None of it touched the live instance's stream.
    int32_t end = 0;
    EXPECT_EQ(Drain(&end), std::string("BEGIN:VCALENDAR") + '\0');
    EXPECT_EQ(end, VCAL_ERR_END_OF_STREAM);
}

TEST_F(PluginEntry, InstanceDataIsAllocatedAndFreedWithTheBrowserAllocator) {
    ASSERT_EQ(New(&a_), NPERR_NO_ERROR);
    EXPECT_NE(a_.pdata, nullptr);
    EXPECT_EQ(gLastAllocSize, 4u);
    EXPECT_EQ(funcs_.destroy(&a_, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(a_.pdata, nullptr);
    EXPECT_EQ(gAllocs, 1);
    EXPECT_EQ(gFrees, 1);
}

TEST_F(PluginEntry, FailedInstanceAllocationDoesNotBlockTheNextInstance) {
    gFailAlloc = true;
    EXPECT_EQ(New(&a_), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(a_.pdata, nullptr);
    gFailAlloc = false;
    EXPECT_EQ(New(&b_), NPERR_NO_ERROR);
}

TEST_F(PluginEntry, StreamsChunksToTheByteSource) {
    ASSERT_EQ(New(&a_), NPERR_NO_ERROR);
    uint16_t type = NP_NORMAL;
    ASSERT_EQ(funcs_.newstream(&a_, const_cast<char*>("text/x-vCalendar"), &s1_, 0, &type),
              NPERR_NO_ERROR);
    EXPECT_EQ(type, NP_NORMAL);
    EXPECT_EQ(funcs_.writeready(&a_, &s1_), kReadyBytes);
    EXPECT_EQ(Write(&a_, &s1_, "BEGIN:VCAL"), 10);
    EXPECT_EQ(Write(&a_, &s1_, ""), 0);
    EXPECT_EQ(Write(&a_, &s1_, "ENDAR\r\n"), 7);

    // What the parser will pull (drained here, before the end of the
    // stream hands the buffer to the load driver).
    int32_t end = 0;
    EXPECT_EQ(Drain(&end), std::string("BEGIN:VCALENDAR\r\n") + '\0');
    EXPECT_EQ(end, VCAL_ERR_END_OF_STREAM);
    char c = 'x';
    EXPECT_EQ(gPlugin.giveAChar(nullptr, &c), VCAL_ERR_END_OF_STREAM);
    EXPECT_EQ(c, 'x');

    EXPECT_EQ(funcs_.destroystream(&a_, &s1_, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(Write(&a_, &s1_, "late"), -1) << "the stream has ended";
}

// A broken transfer is shown like a finished one: its end hands what arrived
// to the load driver, whose parse pulls the whole buffer.
TEST_F(PluginEntry, BrokenTransferIsStillParsed) {
    StartWith("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:19970402T080000Z");
    EXPECT_EQ(funcs_.destroystream(&a_, &s1_, NPRES_NETWORK_ERR), NPERR_NO_ERROR);
    char c = 'x';
    EXPECT_EQ(gPlugin.giveAChar(nullptr, &c), VCAL_ERR_END_OF_STREAM) << "all of it was read";
}

TEST_F(PluginEntry, EmptyStreamEndsAtOnce) {
    StartWith("");
    EXPECT_EQ(funcs_.destroystream(&a_, &s1_, NPRES_DONE), NPERR_NO_ERROR);
    char c = 'x';
    EXPECT_EQ(gPlugin.giveAChar(nullptr, &c), VCAL_ERR_END_OF_STREAM);
}

TEST_F(PluginEntry, SecondInstanceIsRefusedWhileTheFirstLives) {
    StartWith("first");
    uint16_t type = NP_NORMAL;
    NPWindow window{};
    EXPECT_EQ(New(&b_), NPERR_GENERIC_ERROR);
    EXPECT_EQ(b_.pdata, nullptr);
    EXPECT_EQ(funcs_.setwindow(&b_, &window), NPERR_GENERIC_ERROR);
    EXPECT_EQ(funcs_.newstream(&b_, nullptr, &s2_, 0, &type), NPERR_GENERIC_ERROR);
    EXPECT_EQ(Write(&b_, &s2_, "second"), -1);
    EXPECT_EQ(funcs_.destroystream(&b_, &s2_, NPRES_DONE), NPERR_GENERIC_ERROR);
    // Destroying the refused instance leaves the living one's data alone.
    EXPECT_EQ(funcs_.destroy(&b_, nullptr), NPERR_NO_ERROR);
    int32_t end = 0;
    EXPECT_EQ(Drain(&end), std::string("first") + '\0');
    EXPECT_EQ(funcs_.destroystream(&a_, &s1_, NPRES_DONE), NPERR_NO_ERROR);

    // Once the first is gone its buffer is too, and a new instance starts.
    EXPECT_EQ(funcs_.destroy(&a_, nullptr), NPERR_NO_ERROR);
    char c = 'x';
    EXPECT_EQ(gPlugin.giveAChar(nullptr, &c), VCAL_ERR_END_OF_STREAM);
    EXPECT_EQ(New(&b_), NPERR_NO_ERROR);
    EXPECT_EQ(gPlugin.giveAChar(nullptr, &c), VCAL_ERR_END_OF_STREAM);
}

TEST_F(PluginEntry, SecondStreamOfAnInstanceIsRefused) {
    StartWith("first");
    uint16_t type = NP_NORMAL;
    EXPECT_EQ(funcs_.newstream(&a_, nullptr, &s2_, 0, &type), NPERR_GENERIC_ERROR);
    EXPECT_EQ(Write(&a_, &s2_, "second"), -1);
    EXPECT_EQ(funcs_.destroystream(&a_, &s2_, NPRES_DONE), NPERR_GENERIC_ERROR);
    int32_t end = 0;
    EXPECT_EQ(Drain(&end), std::string("first") + '\0') << "nothing of the second stream";
    EXPECT_EQ(funcs_.destroystream(&a_, &s1_, NPRES_DONE), NPERR_NO_ERROR);
    // Also after the first stream ended.
    EXPECT_EQ(funcs_.newstream(&a_, nullptr, &s2_, 0, &type), NPERR_GENERIC_ERROR);
    EXPECT_EQ(funcs_.destroystream(&a_, &s1_, NPRES_DONE), NPERR_GENERIC_ERROR)
        << "a stream ends once";
}

// Browsers also report a disappearing window with an empty description;
// only a description with a window and its display reaches the viewer.
TEST_F(PluginEntry, WindowWithoutXWindowIsIgnored) {
    ASSERT_EQ(New(&a_), NPERR_NO_ERROR);
    NPWindow empty{};
    empty.width = 640;
    empty.height = 480;
    NPWindow noDisplay = empty;
    noDisplay.window = reinterpret_cast<void*>(uintptr_t{0x1234});
    EXPECT_EQ(funcs_.setwindow(&a_, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(funcs_.setwindow(&a_, &empty), NPERR_NO_ERROR);
    EXPECT_EQ(funcs_.setwindow(&a_, &noDisplay), NPERR_NO_ERROR);
}

}  // namespace
