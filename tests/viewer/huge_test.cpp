// Tests of items with texts far longer than a person reads: the details
// show the beginning of a description of 1 MB and of 50 MB with a line
// saying how much is not shown, and the viewer goes on answering clicks.
// How long that takes is the long-details stage of scripts/bench.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "viewer/support/viewer_fixture.h"
#include "viewer/viewer.h"

#include <string>

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kChunk = 64 * 1024;

std::string Calendar(const std::string& description) {
    const std::string event =
        "BEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\nDTEND:19970402T090000Z\r\nSUMMARY:";
    return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + event + "small\r\nEND:VEVENT\r\n" + event +
           "huge\r\nDESCRIPTION:" + description + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class HugeTextTest : public harness::ShownViewerTest {};

TEST_F(HugeTextTest, DetailsShowTheBeginningAndTheViewerAnswers) {
    struct Case {
        const char* id;
        size_t bytes;
        bool words;  // blanks between words, or one run without any
    };
    const Case cases[] = {
        {"1 MB of words", kMiB, true},
        {"1 MB without a blank", kMiB, false},
        {"50 MB without a blank", 50 * kMiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string description;
        if (c.words) {
            description.reserve(c.bytes);
            while (description.size() + 5 <= c.bytes) description += "word ";
            description.resize(c.bytes, 'w');
        } else {
            description.assign(c.bytes, 'x');
        }
        harness::Browser page;
        browser_.Close();
        page.Open(kPageWidth, kPageHeight, true);
        page.Load(Calendar(description), kChunk);
        ASSERT_EQ(page.Rows(), 2);
        page.ClickRow(1);
        EXPECT_EQ(page.Selection(), "1");
        EXPECT_EQ(page.Title(), "huge");
        const std::string body = page.Body();
        const std::string note =
            "[" + std::to_string(c.bytes - VCAL_DETAILS_MAX_TEXT) + " more bytes not shown]";
        EXPECT_NE(body.find(note), std::string::npos) << body.substr(body.size() - 200);
        EXPECT_EQ(body.substr(0, 20), description.substr(0, 20));
        EXPECT_LT(body.size(), VCAL_DETAILS_MAX_TEXT + VCAL_DETAILS_MAX_TEXT / 64)
            << "only what a person reads is handed to the text widget";
        // The viewer answers: the other row's details come at a click.
        page.ClickRow(0);
        EXPECT_EQ(page.Selection(), "0");
        EXPECT_EQ(page.Title(), "small");
        page.Close();
    }
}

}  // namespace
