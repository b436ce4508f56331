// hostile_test.cpp - what a page can push into the plug-in: documents in
// chunks of any size, bytes that end the stream, structure that never
// closes, sizes far past any buffer. Each case ends in a defined state:
// the rows the load driver made, whether the tree stayed, and what the
// drag-out writer hands over. No window is given, so no X server is needed;
// the rows are read from the item table's list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "vcal/vcal_writer.h"
#include "viewer/table_internal.h"
#include "viewer/viewer.h"
#include "support/calendar_text.h"

namespace {

constexpr char kHeader[] = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
constexpr char kTrailer[] = "END:VCALENDAR\r\n";
constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kWhole = 0;  // chunk size: the document in one piece

using vcal_test::Calendar;
using vcal_test::HourEvent;
using vcal_test::Repeat;

int32_t Push(void* sink, char c) {
    static_cast<std::string*>(sink)->push_back(c);
    return 0;
}

class HostileStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver converts local times with the offset in force now.
        setenv("TZ", "UTC0", 1);
        tzset();
        VcalInitializePlugin(&instance_, NP_EMBED);
    }

    void TearDown() override {
        VcalReleaseLoad();
        VcalShutdownPlugin();
    }

    // Delivers text in chunks of chunk bytes (kWhole: one piece) and ends
    // the stream.
    void Load(const std::string& text, size_t chunk) {
        VcalReleaseLoad();
        VcalShutdownPlugin();
        VcalInitializePlugin(&instance_, NP_EMBED);
        if (chunk == kWhole) chunk = text.empty() ? 1 : text.size();
        for (size_t at = 0; at < text.size(); at += chunk) {
            size_t n = std::min(chunk, text.size() - at);
            ASSERT_EQ(VcalReadData(text.data() + at, static_cast<int32_t>(n)), VCAL_READ_STORED);
        }
        VcalStreamFinished();
    }

    static const PropertyParam* Row(size_t n) {
        return n < gRowTable.count ? RowRecord(gRowTable.index[n]) : nullptr;
    }

    // What drag-out would hand over with every row selected.
    static std::string DragAll() {
        for (size_t i = 0; i < gRowTable.count; ++i)
            static_cast<VEventNode*>(gRowTable.index[i]->node)->valid = 1;
        std::string out;
        if (mParseTreeH) VCal_ParseTreeToStreamPut(mParseTreeH, &out, Push, mVersionText);
        return out;
    }

    NPP_t instance_{};
};

TEST_F(HostileStream, EveryDocumentEndsInADefinedState) {
    const std::string event = HourEvent("SUMMARY:one\r\n");
    const std::string good = Calendar(event);
    struct Case {
        const char* id;
        std::string text;
        size_t chunk;
        size_t rows;
        bool tree;          // the plug-in keeps a tree
        const char* title;  // Summary of the first row, or null
        const char* zone = "UTC0";
    };
    const Case cases[] = {
        {"nothing", "", kWhole, 0, false, nullptr},
        {"only-nul", std::string(4096, '\0'), 7, 0, false, nullptr},
        {"only-ff", std::string(4096, '\xFF'), kWhole, 0, false, nullptr},
        {"good-whole", good, kWhole, 1, true, "one"},
        {"good-bytewise", good, 1, 1, true, "one"},
        // The stream ends inside the calendar: the tree stays, no row.
        {"ff-in-the-middle", kHeader + event + "\xFF" + kTrailer, 3, 0, true, nullptr},
        {"cut-inside-event", good.substr(0, good.size() - 30), kWhole, 0, true, nullptr},
        {"begin-forever", kHeader + Repeat("BEGIN:VEVENT\r\n", 10000), 4096, 0, true, nullptr},
        {"lone-cr",
         "BEGIN:VCALENDAR\rVERSION:1.0\rBEGIN:VEVENT\rDTSTART:19960401T090000Z\r"
         "DTEND:19960401T100000Z\rSUMMARY:cr\rEND:VEVENT\rEND:VCALENDAR\r",
         5, 1, true, "cr"},
        {"qp-half-escape", Calendar(HourEvent("SUMMARY;ENCODING=QUOTED-PRINTABLE:a=4\r\n")), kWhole,
         1, true, "a4"},
        {"qp-equals-at-end",
         kHeader + HourEvent("SUMMARY;ENCODING=QUOTED-PRINTABLE:a=").substr(0, 97), kWhole, 0, true,
         nullptr},
        // Not UTF-8 as a whole, so read as Windows-1252: "Ã©té €þ".
        {"8bit", Calendar(HourEvent("SUMMARY:\xC3\xA9t\xE9 \x80\xFE\r\n")), 2, 1, true,
         "\xC3\x83\xC2\xA9t\xC3\xA9 \xE2\x82\xAC\xC3\xBE"},
        {"mib-line", Calendar(HourEvent("SUMMARY:" + std::string(kMiB, 'x') + "\r\n")), 65536, 1,
         true, nullptr},
        {"100000-properties", Calendar(HourEvent(Repeat("X-A:1\r\n", 100000))), kWhole, 1, true,
         nullptr},
        {"10000-calendars", Repeat(good, 10000), 1000, 1, true, "one"},
        // A local start before the time base in a zone east of Greenwich
        // is refused; the row is there all the same.
        {"before-1991", Calendar(HourEvent("SUMMARY:early\r\nDCREATED:19910101T000000\r\n")),
         kWhole, 1, true, "early", "XST-2"},
        {"after-2036", Calendar(HourEvent("SUMMARY:late\r\nDUE:20361231T235900Z\r\n")), kWhole, 1,
         true, "late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        setenv("TZ", c.zone, 1);
        tzset();
        Load(c.text, c.chunk);
        EXPECT_EQ(gRowTable.count, c.rows);
        EXPECT_EQ(gVcalPlugin.parseTree != nullptr, c.tree);
        EXPECT_STREQ(gVcalPlugin.versionText, "1.0");
        if (c.title && c.rows) {
            ASSERT_NE(Row(0), nullptr);
            EXPECT_STREQ(Row(0)->Summary, c.title);
        }
        if (c.rows) {
            std::string dragged = DragAll();
            EXPECT_EQ(dragged.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
            EXPECT_NE(dragged.find("END:VEVENT\r\n"), std::string::npos);
        }
    }
}

TEST_F(HostileStream, LaterCalendarsAreNeitherShownNorDragged) {
    Load(Repeat(Calendar(HourEvent("SUMMARY:first\r\n")), 3), 11);
    ASSERT_EQ(gRowTable.count, 1u);
    std::string dragged = DragAll();
    EXPECT_EQ(dragged.find("BEGIN:VEVENT"), dragged.rfind("BEGIN:VEVENT"));
}

TEST_F(HostileStream, LongTextsReachTheRecordWhole) {
    Load(Calendar(HourEvent("SUMMARY:" + std::string(kMiB, 's') +
                            "\r\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:" + Repeat("=41", 1000) +
                            "\r\n")),
         4093);
    ASSERT_EQ(gRowTable.count, 1u);
    ASSERT_NE(Row(0)->Summary, nullptr);
    EXPECT_EQ(strlen(Row(0)->Summary), kMiB);
    EXPECT_EQ(std::string(Row(0)->Description), std::string(1000, 'A'));
    char* title = nullptr;
    char* body = nullptr;
    GetDetailsFromParam(Row(0), &title, &body);
    // The details show what a person reads of it and say how much is not.
    ASSERT_NE(title, nullptr);
    const std::string heading = title;
    EXPECT_EQ(heading.substr(0, VCAL_DETAILS_MAX_RUN), std::string(VCAL_DETAILS_MAX_RUN, 's'));
    const std::string note =
        "\n[" + std::to_string(kMiB - VCAL_DETAILS_MAX_TEXT) + " more bytes not shown]";
    ASSERT_GT(heading.size(), note.size());
    EXPECT_EQ(heading.substr(heading.size() - note.size()), note);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body).rfind(std::string(VCAL_DETAILS_MAX_RUN, 'A') + "\n", 0), 0u);
    free(title);
    free(body);
}

}  // namespace
