// The stream's bytes after a load: a clean parse lets them go before the
// rows are made, a failed one keeps them for the reasons looked up in
// them, and no chunk is stored behind bytes that are gone. In lenient
// reading a document the parser finds fault with is repaired and read
// again whole.
#include <gtest/gtest.h>

#include <string>

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "support/plugin_state.h"
#include "viewer/table_internal.h"
#include "viewer/viewer.h"
#include "support/calendar_text.h"

namespace {

using LoadReleaseTest = vcal_test::PluginStateTest;

TEST_F(LoadReleaseTest, CleanLoadsLetTheBytesGoFailedOnesKeepThem) {
    struct Case {
        const char* id;
        std::string text;
        bool lenient;
        bool released;
        size_t rows;
    };
    const std::string two = vcal_test::ShortEvent("One") + vcal_test::ShortTodo("Two");
    const Case cases[] = {
        {"clean-strict", vcal_test::Calendar(two), false, true, 2},
        {"clean-lenient", vcal_test::Calendar(two), true, true, 2},
        // Lenient reading parses once more after the repair, from the
        // beginning, also when the repair changed nothing.
        {"warned-lenient",
         vcal_test::Calendar(vcal_test::ShortEvent("One", "DCREATED:1996\r\n") +
                             vcal_test::ShortTodo("Two")),
         true, true, 2},
        {"repaired-lenient",
         vcal_test::Calendar(vcal_test::ShortEvent("One") + "\r\n" + vcal_test::ShortTodo("Two")),
         true, true, 2},
        // The details name the empty line from the bytes.
        {"failed-strict", vcal_test::Calendar(vcal_test::ShortEvent("One") + "\r\n"), false, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetUp();
        gVcalPlugin.lenient = c.lenient ? 1 : 0;
        const int32_t length = static_cast<int32_t>(c.text.size());
        ASSERT_EQ(VcalReadData(c.text.data(), length), VCAL_READ_STORED);
        VcalStreamFinished();
        EXPECT_EQ(gVcalPlugin.streamBuffer == nullptr, c.released);
        // The transfer notes count the bytes (a repair's text replaces them).
        const int32_t kept = gVcalPlugin.streamLength;
        if (c.id != std::string("repaired-lenient")) {
            EXPECT_EQ(kept, length);
        }
        EXPECT_EQ(RowListLength(), c.rows);
        if (c.released) {
            EXPECT_EQ(VcalReadData("BEGIN", 5), VCAL_READ_REFUSED);
            EXPECT_EQ(gVcalPlugin.streamLength, kept);
            EXPECT_EQ(gVcalPlugin.streamBuffer, nullptr);
        } else {
            EXPECT_NE(gVcalPlugin.streamBuffer, nullptr);
        }
        TearDown();
    }
}

}  // namespace
