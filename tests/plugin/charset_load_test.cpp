// The character-set table through the plug-in's load: every form of a
// title, streamed in as a browser delivers it, reaches the row's record and
// the details heading as the UTF-8 the engine test pins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "support/plugin_state.h"
#include "support/text_cases.h"
#include "viewer/table_internal.h"
#include "viewer/viewer.h"

namespace {

class CharsetLoad : public vcal_test::PluginStateTest {
protected:
    // Streams text in pieces of 5 bytes, so characters and byte-order
    // marks arrive split, and finishes the stream.
    void Load(const std::string& text) {
        constexpr size_t kPiece = 5;
        VcalReleaseLoad();
        VcalShutdownPlugin();
        VcalInitializePlugin(&instance_, NP_EMBED);
        for (size_t at = 0; at < text.size(); at += kPiece) {
            const size_t n = std::min(kPiece, text.size() - at);
            ASSERT_EQ(VcalReadData(text.data() + at, static_cast<int32_t>(n)), VCAL_READ_STORED);
        }
        VcalStreamFinished();
    }
};

TEST_F(CharsetLoad, EveryFormReachesTheRowAndTheDetails) {
    for (const vcal_test::TextCase& c : vcal_test::Cases()) {
        SCOPED_TRACE(c.id);
        Load(vcal_test::FileOf(c));
        ASSERT_EQ(gRowTable.count, 1u);
        const PropertyParam* record = RowRecord(gRowTable.head);
        ASSERT_NE(record->Summary, nullptr);
        EXPECT_EQ(std::string(record->Summary), c.expected);
        char* title = nullptr;
        char* body = nullptr;
        GetDetailsFromParam(record, &title, &body);
        ASSERT_NE(title, nullptr);
        EXPECT_NE(std::string(title).find(c.expected.substr(0, c.expected.find('\n'))),
                  std::string::npos)
            << title;
        std::free(title);
        std::free(body);
    }
}

}  // namespace
