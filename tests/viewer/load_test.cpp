// Tests of whole loads into the viewer through the plug-in's entry points:
// streams in small chunks and broken transfers, parses that fail (the
// details say why), a stream cut short by memory, and every file of the
// shared corpus shown without a fault, every recognised item of it a row
// when read leniently.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "viewer/support/viewer_fixture.h"
#include "viewer/table_internal.h"
#include "viewer/viewer.h"
#include "support/corpus_items.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

class LoadTest : public harness::ShownViewerTest {
protected:
    void TearDown() override {
        VcalSetStreamAllocator(nullptr);
        ShownViewerTest::TearDown();
    }
};

TEST_F(LoadTest, SmallChunksAndABrokenTransferShowTheSameRows) {
    browser_.Load(harness::ReadData("sample.vcs"), 7, NPRES_NETWORK_ERR);
    const char* titles[] = {"Weekly project meeting",       "Good Friday",
                            "Trade fair in Hannover",       "Call the printer about the brochure",
                            "Customer visit: Lindqvist AB", "Summer vacation planning week",
                            "Anniversary dinner",           "Send the quarterly report",
                            "Renew the parking permit",     "Book flights for the conference"};
    ASSERT_EQ(browser_.Rows(), 10);
    for (int row = 0; row < 10; ++row) EXPECT_EQ(browser_.RowTitle(row), titles[row]) << row;
    EXPECT_EQ(browser_.Selection(), "0");
    EXPECT_EQ(browser_.Title(), "Weekly project meeting");
    EXPECT_EQ(browser_.Body().rfind("Status of the release, open problems, next steps.\n\n", 0), 0u)
        << browser_.Body();
    // The rows are all there, but the transfer broke off: the notice says
    // so, with what arrived of what was announced.
    const std::string size = std::to_string(harness::ReadData("sample.vcs").size());
    EXPECT_EQ(std::string(NoticeText()),
              "The transfer was cut off after " + size + " bytes: the document is not complete.");
    // The quoted-printable description arrives decoded, one line per line.
    ASSERT_NE(GetNthRowData(2), nullptr);
    EXPECT_STREQ(RowRecord(GetNthRowData(2))->Description,
                 "Train leaves at 07:15 from platform 3.\nHotel: Kastens, booked until Wednesday.\n"
                 "Bring the demonstration laptop.");
}

TEST_F(LoadTest, AFailedParseSaysWhyInTheDetails) {
    struct Case {
        const char* id;
        std::string text;
        std::string title;
    };
    const Case cases[] = {
        {"event without start",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTEND:19970402T090000Z\r\nSUMMARY:x\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n",
         "Error, line "},
        {"not a calendar", "<html><body>Not found</body></html>\r\n", "No vCalendar data"},
        {"empty stream", "", "No vCalendar data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        harness::Browser browser;
        browser_.Close();
        browser.Open(kPageWidth, kPageHeight);
        browser.Load(c.text);
        EXPECT_EQ(browser.Rows(), 0);
        EXPECT_EQ(browser.Title().rfind(c.title, 0), 0u) << browser.Title();
        EXPECT_EQ(browser.Title(), ParseErrorLine()[0] ? std::string(ParseErrorLine()) : c.title);
        EXPECT_EQ(browser.Body(), "");
        browser.Close();
    }
}

// Grants the first block and refuses every later growth.
void* OneBlockOnly(void* block, size_t size) { return block ? nullptr : std::realloc(block, size); }

TEST_F(LoadTest, AStreamCutShortIsShownAsSuch) {
    VcalSetStreamAllocator(OneBlockOnly);
    std::string text = harness::ReadData("viewer/kinds.vcs");
    std::string filler = "X-FILLER:" + std::string(5000, 'f') + "\r\n";
    text.insert(text.find("END:VCALENDAR"), filler);  // the end is past the first block
    browser_.Load(text, 1024);
    EXPECT_EQ(gVcalPlugin.streamCut, 1);
    EXPECT_EQ(browser_.Rows(), 0) << "the calendar never ended";
    EXPECT_EQ(browser_.Title().rfind("Error, line ", 0), 0u) << browser_.Title();
    EXPECT_EQ(browser_.Body(), VCAL_TEXT_STREAM_CUT);
}

TEST_F(LoadTest, ACutAfterTheCalendarShowsItsRowsWithTheNote) {
    VcalSetStreamAllocator(OneBlockOnly);
    std::string text = harness::ReadData("viewer/kinds.vcs");
    ASSERT_LT(text.size(), 3072u);
    text += std::string(5000, '#') + "\r\n";  // trailing bytes past the first block
    browser_.Load(text, 1024);
    EXPECT_EQ(gVcalPlugin.streamCut, 1);
    EXPECT_EQ(browser_.Rows(), 8);
    EXPECT_EQ(browser_.Title(), "Project meeting");
    const std::string body = browser_.Body();
    EXPECT_EQ(body.rfind("Start: ", 0), 0u) << body;
    EXPECT_EQ(body.substr(body.size() - std::string(VCAL_TEXT_STREAM_CUT).size()),
              VCAL_TEXT_STREAM_CUT);
}

// Filling the table must not cost the server a request per row, wherever
// the keyboard focus is: with the item grid focused, every XtSetValues on
// it makes Motif fetch the window tree, and icons that alternate from row
// to row must not each be asked for their size again.
TEST_F(LoadTest, RowsFillWithoutServerRequestsPerRowWhereverTheFocusIs) {
    constexpr int kRows = 2000;
    const char* kCategories[] = {"MEETING", "HOLIDAY", "TRAVEL", "MISCELLANEOUS", "VACATION"};
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int i = 0; i < kRows - 1; ++i)
        text +=
            "BEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\nDTEND:19970402T090000Z\r\nSUMMARY:Item " +
            std::to_string(i) + "\r\nCATEGORIES:" + kCategories[i % 5] + "\r\nEND:VEVENT\r\n";
    text += "BEGIN:VTODO\r\nDUE:19970405T160000Z\r\nSUMMARY:Last\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    struct Case {
        const char* id;
        Widget (harness::Browser::*focus)() const;
    };
    const Case cases[] = {
        {"shell", nullptr},
        {"heading grid", &harness::Browser::HeadingGrid},
        {"item grid", &harness::Browser::ItemGrid},
    };
    browser_.Close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        harness::Browser browser;
        browser.Open(kPageWidth, kPageHeight);
        if (c.focus) {
            ASSERT_TRUE(XmProcessTraversal((browser.*c.focus)(), XmTRAVERSE_CURRENT));
            xtest::Pump(browser.app);
        }
        const unsigned long before = NextRequest(browser.app.display);
        browser.Load(text, 64 * 1024);
        const unsigned long requests = NextRequest(browser.app.display) - before;
        EXPECT_EQ(browser.Rows(), kRows);
        // Drawing the rows on screen takes a few hundred requests, however
        // many rows there are.
        EXPECT_LT(requests, static_cast<unsigned long>(kRows / 4));
        browser.Close();
    }
}

TEST_F(LoadTest, EveryCorpusFileLoadsWithoutFault) {
    DIR* dir = opendir(VCAL_CORPUS_DIR);
    if (!dir) GTEST_SKIP() << "no corpus at " << VCAL_CORPUS_DIR;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".vcs") == 0 ||
                                name.compare(name.size() - 4, 4, ".vcf") == 0))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    browser_.Close();
    int shown = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Each document gets its own instance and page widget, as in a browser.
        Widget page = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, browser_.app.shell,
                                              XmNwidth, 700, XmNheight, 500, nullptr);
        Widget oldArea = browser_.area;
        browser_.area = page;
        XtDestroyWidget(oldArea);
        xtest::Pump(browser_.app);
        static char mime[] = "text/x-vCalendar";
        browser_.live =
            NPP_New(mime, &browser_.instance, NP_EMBED, 0, nullptr, nullptr, nullptr) == 0;
        ASSERT_TRUE(browser_.live);
        browser_.SetWindow(kPageWidth, kPageHeight);
        std::string text;
        {
            FILE* f = fopen((std::string(VCAL_CORPUS_DIR) + "/" + name).c_str(), "rb");
            ASSERT_NE(f, nullptr);
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            fclose(f);
        }
        browser_.Load(text, 512);
        // The grid and the row list agree, and a shown file has its first
        // row selected with details; a refused one says why.
        size_t listed = 0;
        for (RowEntry* e = gRowTable.head; e; e = e->next) ++listed;
        EXPECT_EQ(static_cast<size_t>(browser_.Rows()), listed);
        if (browser_.Rows() > 0) {
            ++shown;
            EXPECT_EQ(browser_.Selection(), "0");
            EXPECT_FALSE(browser_.Title().empty());
        } else {
            EXPECT_FALSE(browser_.Title().empty());
        }
        browser_.Close();
    }
    EXPECT_FALSE(names.empty());
    EXPECT_GT(shown, 0);
}

}  // namespace

namespace {

std::string ReadCorpusFile(const std::string& name) {
    std::string text;
    FILE* f = fopen((std::string(VCAL_CORPUS_DIR) + "/" + name).c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// Every item a person recognises in the real-world files is a row when the
// page asks for lenient reading, with its summary as the title; strict
// reading (the plug-in's default) shows fewer. Both counts are printed.
TEST(CorpusRows, LenientReadingShowsEveryRecognisedItem) {
    std::string why = xtest::UnavailableReason();
    if (!why.empty()) GTEST_SKIP() << why;
    DIR* dir = opendir(VCAL_CORPUS_DIR);
    if (!dir) GTEST_SKIP() << "no corpus at " << VCAL_CORPUS_DIR;
    closedir(dir);
    const std::vector<vcal_test::CorpusFile> files =
        vcal_test::ReadCorpusItems(vcal_test::CorpusItemsPath(VCAL_SOURCE_DIR));
    ASSERT_FALSE(files.empty());
    setenv("TZ", "UTC0", 1);
    tzset();
    size_t lenientRows = 0, strictRows = 0;
    for (const vcal_test::CorpusFile& file : files) {
        SCOPED_TRACE(file.name);
        const std::string text = ReadCorpusFile(file.name);
        ASSERT_FALSE(text.empty());
        for (bool lenient : {false, true}) {
            harness::Browser page;
            page.Open(700, 500, lenient);
            page.Load(text, 512);
            const int rows = page.Rows();
            (lenient ? lenientRows : strictRows) += static_cast<size_t>(rows > 0 ? rows : 0);
            if (lenient) {
                // Rows come events first, then to-dos, calendar by calendar;
                // the table lists the file's order: compare as sets per kind.
                std::multiset<std::string> shownEvents, shownTodos, wantedEvents, wantedTodos;
                for (int row = 0; row < rows; ++row) {
                    RowEntry* entry = GetNthRowData(row);
                    ASSERT_NE(entry, nullptr);
                    const bool todo = entry->itemType == VCAL_ITEM_TODO;
                    const PropertyParam& r = *RowRecord(entry);
                    std::string summary = r.PropertyFlags.hasSummary && r.Summary ? r.Summary : "";
                    // The table trims the blanks a person does not see.
                    while (!summary.empty() && (summary.back() == ' ' || summary.back() == '\t'))
                        summary.pop_back();
                    (todo ? shownTodos : shownEvents).insert(summary);
                    EXPECT_EQ(page.RowTitle(row), RowTitleOf(RowRecord(entry))) << row;
                }
                for (const vcal_test::CorpusItem& item : file.items)
                    (item.kind == 'T' ? wantedTodos : wantedEvents).insert(item.summary);
                EXPECT_EQ(rows, static_cast<int>(file.items.size()));
                EXPECT_EQ(shownEvents.size() + shownTodos.size(),
                          wantedEvents.size() + wantedTodos.size());
                // The repair may keep an event without times as a to-do:
                // the summaries must all be there, of either kind.
                std::multiset<std::string> shown = shownEvents, wanted = wantedEvents;
                shown.insert(shownTodos.begin(), shownTodos.end());
                wanted.insert(wantedTodos.begin(), wantedTodos.end());
                EXPECT_EQ(shown, wanted);
            }
            page.Close();
            XtDestroyWidget(page.app.shell);
        }
    }
    const size_t total = vcal_test::CorpusItemCount(files);
    printf("corpus items shown: lenient %zu of %zu, strict %zu of %zu\n", lenientRows, total,
           strictRows, total);
    EXPECT_EQ(lenientRows, total);
}

}  // namespace
