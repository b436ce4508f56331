// viewer_steps.cpp - the viewer stages: a whole stream loaded into the
// plug-in until every row is in the item grid and the window is drawn,
// "Select All" pressed on the loaded rows, and the details of an item
// with a description of a megabyte shown by a click on its row.
//
// The plug-in is driven as a browser drives it, through its entry points,
// with the browser stand-in the viewer tests use (tests/viewer/support):
// NPP_New, NPP_SetWindow on a real window under the X server named by
// DISPLAY, the stream in browser-sized chunks, NPP_DestroyStream. "Select
// All" is a real button press through the XTest extension, so the time
// includes the grid's per-row callbacks, the row marks and the redraw.
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <string>

#include "bench/bench.h"
#include "bench/heap_count.h"
#include "grid/Grid.h"
#include "viewer/support/plugin_harness.h"
#include "viewer/support/xtest_env.h"
#include "viewer/viewer.h"

namespace bench {
namespace {

constexpr unsigned kWindowWidth = 640;
constexpr unsigned kWindowHeight = 480;
// Browsers hand a stream over in chunks of this order.
constexpr size_t kChunkBytes = 64 * 1024;
// The description of the details stage: far beyond what the details show.
constexpr size_t kLongDescriptionBytes = 1024 * 1024;
// And one of the size a hostile file brings.
constexpr size_t kHugeDescriptionBytes = 50 * 1024 * 1024;

StepResult Failed(const std::string& why) {
    StepResult r;
    r.error = why;
    return r;
}

// Rows whose item carries the selection mark.
uint64_t MarkedRows(int rows) {
    uint64_t n = 0;
    for (int row = 0; row < rows; ++row) n += Selected(GetNthRowData(row)) ? 1 : 0;
    return n;
}

}  // namespace

namespace {

StepResult LoadInto(const std::string& text, bool lenient) {
    const std::string why = xtest::UnavailableReason();
    if (!why.empty()) return Failed("no X server: " + why);
    const uint64_t expected = CountItems(text);

    harness::Browser browser;
    browser.Open(kWindowWidth, kWindowHeight, lenient);
    if (!browser.live) return Failed("NPP_New failed");
    StepResult result;
    const int64_t base = HeapInUse();
    HeapResetPeak();
    const Stopwatch clock;
    browser.Load(text, kChunkBytes);
    clock.Stop(&result);
    if (HeapCounting()) {
        result.peakBytes = HeapPeak() - base;
        result.keptBytes = HeapInUse() - base;
    }
    const int rows = browser.Rows();
    result.bytes = text.size();
    result.items = static_cast<uint64_t>(rows > 0 ? rows : 0);
    browser.Close();
    if (result.items != expected)
        return Failed(std::to_string(rows) + " rows shown of " + std::to_string(expected) +
                      " items");
    result.ok = true;
    return result;
}

}  // namespace

// vcal-view reads leniently unless told --strict: the load people wait on.
StepResult RunViewerLoad(const std::string& text) { return LoadInto(text, true); }

StepResult RunViewerLoadStrict(const std::string& text) { return LoadInto(text, false); }

StepResult RunSelectAll(const std::string& text) {
    const std::string why = xtest::UnavailableReason();
    if (!why.empty()) return Failed("no X server: " + why);
    const uint64_t expected = CountItems(text);

    harness::Browser browser;
    browser.Open(kWindowWidth, kWindowHeight);
    if (!browser.live) return Failed("NPP_New failed");
    browser.Load(text, kChunkBytes);
    const int rows = browser.Rows();
    if (rows < 0 || static_cast<uint64_t>(rows) != expected) {
        browser.Close();
        return Failed(std::to_string(rows) + " rows shown of " + std::to_string(expected) +
                      " items");
    }
    Widget button = browser.Button();
    if (!button) {
        browser.Close();
        return Failed("no \"Select All\" button");
    }
    Dimension width = 0, height = 0;
    XtVaGetValues(button, XmNwidth, &width, XmNheight, &height, nullptr);

    StepResult result;
    const int64_t base = HeapInUse();
    HeapResetPeak();
    const Stopwatch clock;
    xtest::Click(browser.app, button, width / 2, height / 2);
    clock.Stop(&result);
    if (HeapCounting()) result.peakBytes = HeapPeak() - base;
    result.bytes = text.size();
    result.items = static_cast<uint64_t>(rows);
    const int selected = XmLGridGetSelectedRowCount(browser.ItemGrid());
    const uint64_t marked = MarkedRows(rows);
    const bool sensitive = browser.ButtonSensitive();
    browser.Close();
    if (selected != rows || marked != static_cast<uint64_t>(rows))
        return Failed(std::to_string(selected) + " rows selected and " + std::to_string(marked) +
                      " marked of " + std::to_string(rows));
    if (sensitive) return Failed("\"Select All\" still sensitive with every row selected");
    result.ok = true;
    return result;
}

namespace {

StepResult ClickLongDetails(size_t descriptionBytes) {
    const std::string why = xtest::UnavailableReason();
    if (!why.empty()) return Failed("no X server: " + why);
    // Words, not one run: the text widget's line breaking is slowest on
    // text it can break anywhere.
    std::string description;
    description.reserve(descriptionBytes + 8);
    while (description.size() < descriptionBytes) description += "word ";
    const std::string event = "BEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\n"
                              "DTEND:19970402T090000Z\r\nSUMMARY:";
    const std::string calendar =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + event + "small\r\nEND:VEVENT\r\n" + event +
        "long\r\nDESCRIPTION:" + description + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    harness::Browser browser;
    browser.Open(kWindowWidth, kWindowHeight);
    if (!browser.live) return Failed("NPP_New failed");
    browser.Load(calendar, kChunkBytes);
    if (browser.Rows() != 2) {
        browser.Close();
        return Failed("the two rows are not shown");
    }
    StepResult result;
    const Stopwatch clock;
    browser.ClickRow(1);
    clock.Stop(&result);
    const std::string body = browser.Body();
    browser.Close();
    if (body.rfind("word word", 0) != 0 || body.find("more bytes not shown]") == std::string::npos)
        return Failed("the details do not show the description's beginning and the note");
    result.bytes = description.size();
    result.items = 1;
    result.note = std::to_string(body.size()) + " bytes shown";
    result.ok = true;
    return result;
}

}  // namespace

StepResult RunLongDetails(const std::string& /*text*/) {
    return ClickLongDetails(kLongDescriptionBytes);
}

StepResult RunHugeDetails(const std::string& /*text*/) {
    return ClickLongDetails(kHugeDescriptionBytes);
}

}  // namespace bench
