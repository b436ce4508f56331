// The plug-in's stream intake and load with each of its allocations
// failing in turn: the stream buffer, the parse, the rows. Whatever
// fails, the load must end in a state the window can show (rows only
// from a tree that was delivered, the cut noted when a chunk could not
// be kept) and leak nothing; the run in which nothing fails shows every
// item.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kvlib/alloc.h"
#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "support/calendar_text.h"
#include "viewer/table_internal.h"
#include "viewer/viewer.h"

namespace {

using vcal_test::ShortEvent;
using vcal_test::ShortTodo;

size_t RowCount() {
    size_t n = 0;
    for (RowEntry* e = gRowTable.head; e; e = e->next) ++n;
    return n;
}

class PluginAllocFail : public ::testing::Test {
protected:
    void TearDown() override {
        kv_alloc::FailAllocationAt(0);
        VcalShutdownPlugin();
        InitializeGUI();
    }

    // Delivers text in chunks of chunk bytes and ends the stream, with the
    // n-th allocation failing (0: none); true when that allocation was
    // reached.
    bool Load(const std::string& text, size_t chunk, uint64_t n) {
        VcalInitializePlugin(&instance_, NP_EMBED);
        kv_alloc::FailAllocationAt(n);
        refused_ = false;
        for (size_t at = 0; at < text.size(); at += chunk) {
            size_t length = std::min(chunk, text.size() - at);
            if (VcalReadData(text.data() + at, static_cast<int32_t>(length)) != VCAL_READ_STORED)
                refused_ = true;
        }
        VcalStreamFinished();
        bool failed = n != 0 && kv_alloc::AllocationFailed();
        kv_alloc::FailAllocationAt(0);
        return failed;
    }

    NPP_t instance_{};
    bool refused_ = false;
};

TEST_F(PluginAllocFail, EveryAllocationOfTheLoad) {
    // Chunks larger than the buffer's first block, so it grows while the
    // stream arrives.
    std::string items;
    for (int i = 0; i < 40; ++i) items += ShortEvent("Meeting " + std::to_string(i));
    items += ShortTodo("Report");
    const std::string text = vcal_test::Calendar(items);
    constexpr size_t kChunk = 1500;
    constexpr size_t kItems = 41;

    ASSERT_FALSE(Load(text, kChunk, 0));
    ASSERT_EQ(RowCount(), kItems);
    VcalShutdownPlugin();

    uint64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        bool failed = Load(text, kChunk, n);
        if (!failed) {
            EXPECT_EQ(RowCount(), kItems);
            EXPECT_FALSE(refused_);
            break;
        }
        if (refused_) {
            EXPECT_EQ(gVcalPlugin.streamCut, 1) << "a refused chunk is noted";
        }
        if (gVcalPlugin.parseTree == nullptr) {
            EXPECT_EQ(RowCount(), 0u) << "rows only from a delivered tree";
        } else {
            EXPECT_LE(RowCount(), kItems);
        }
        VcalShutdownPlugin();
        if (HasFailure()) break;
    }
    std::printf("[ alloc    ] %-16s %llu failure points\n", "plugin-load",
                static_cast<unsigned long long>(n - 1));
    RecordProperty("points_plugin-load", std::to_string(n - 1));
}

}  // namespace
