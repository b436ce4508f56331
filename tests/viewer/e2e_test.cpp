// The main job end to end: the built vcal-view shows a calendar through the
// plug-in, the user selects rows and drags them with mouse button 2 to
// another Motif program (tests/tools/dropsite), which must receive exactly
// the vCalendar text of the selected items, under both targets, and the
// target list when it asks for TARGETS.
//
// Everything goes through the X server as a user's actions would: the rows
// are found on screen, selected with Ctrl-clicks and dragged with real
// button events (XTest). The test's own connection is exempt from server
// grabs, because the drag source grabs the server while the pointer is
// over a drop site and the fake pointer motion must still get through.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "host/support/program.h"
#include "viewer/support/xtest_env.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kViewer = VCAL_BINARY_DIR "/host/vcal-view";
const std::string kPlugin = VCAL_PLUGIN_PATH;
const std::string kDropSite = VCAL_DROPSITE_PATH;
const std::string kCalendar = VCAL_TEST_DATA_DIR "/drag/three-events.vcs";

constexpr useconds_t kSettle = 300000;      // after an action whose effect is an absence
constexpr useconds_t kMotionPause = 20000;  // between the steps of a drag
constexpr int kDragSteps = 25;
constexpr int kRightMargin = 8;  // pixels: where no title text reaches
constexpr int kMinRowHeight = 8, kMaxRowHeight = 80;

// The rows of the fixture: three events, then the to-do.
enum { kFirst = 0, kSecond = 1, kThird = 2, kTodo = 3, kRowCount = 4 };

using testprog::kWaitRounds;
using testprog::kWaitStep;
using testprog::ReadFile;
using testprog::TempPath;
using testprog::WaitForText;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A program of the test with these arguments (the first is its path).
testprog::Launch Args(const std::vector<std::string>& argv) {
    testprog::Launch launch;
    launch.argv = argv;
    return launch;
}

struct Box {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<Box> MappedChildren(Display* d, Window parent) {
    std::vector<Box> boxes;
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return boxes;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            boxes.push_back({children[i], a.x, a.y, a.width, a.height});
    }
    if (children) XFree(children);
    return boxes;
}

// The item grid under top: the window that sits right below another one of
// the same left edge and width (the heading grid), as the viewer lays
// them out; 0 when there is none (yet).
Window FindItemGrid(Display* d, Window top) {
    std::vector<Window> pending{top};
    while (!pending.empty()) {
        Window w = pending.back();
        pending.pop_back();
        std::vector<Box> boxes = MappedChildren(d, w);
        for (const Box& heading : boxes)
            for (const Box& grid : boxes)
                if (grid.window != heading.window && grid.x == heading.x &&
                    grid.width == heading.width && grid.y == heading.y + heading.height &&
                    grid.height > heading.height)
                    return grid.window;
        for (const Box& b : boxes) pending.push_back(b.window);
    }
    return 0;
}

// Where the content rows of the grid are, read from the screen: the first
// row is selected once the document is shown, so its highlight gives the
// top and the height of a row.
struct Rows {
    Window grid = 0;
    int width = 0;
    int top = 0;
    int height = 0;
    unsigned long selected = 0;  // pixel value of a selected row's background
};

std::vector<unsigned long> PixelColumn(Display* d, Window w, int x, int height) {
    std::vector<unsigned long> column;
    XImage* image = XGetImage(d, w, x, 0, 1, static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return column;
    for (int y = 0; y < height; ++y) column.push_back(XGetPixel(image, 0, y));
    XDestroyImage(image);
    return column;
}

bool MeasureRows(Display* d, Window grid, Rows* rows) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, grid, &a)) return false;
    std::vector<unsigned long> column = PixelColumn(d, grid, a.width - kRightMargin, a.height);
    if (column.empty()) return false;
    // Past the frame's shadow, the first row's highlight, then the next row.
    size_t top = 1;
    while (top < column.size() && column[top] == column[0]) ++top;
    size_t end = top;
    while (end < column.size() && column[end] == column[top]) ++end;
    int height = static_cast<int>(end - top);
    if (end == column.size() || height < kMinRowHeight || height > kMaxRowHeight) return false;
    *rows = {grid, a.width, static_cast<int>(top), height, column[top]};
    return true;
}

class DragOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        // Takes the display's lock: no other test's window may cover ours.
        app_ = xtest::OpenApp(1, 1);
        display_ = app_.display;
        XTestGrabControl(display_, True);
        report_ = TempPath("drop.txt");
        unlink(report_.c_str());
    }
    void TearDown() override {
        unlink(report_.c_str());
        unlink((report_ + ".tmp").c_str());
    }

    // Screen position of the centre of a content row.
    void RowCentre(int row, int* x, int* y) {
        Window child;
        XTranslateCoordinates(display_, rows_.grid, DefaultRootWindow(display_),
                              rows_.width - kRightMargin,
                              rows_.top + row * rows_.height + rows_.height / 2, x, y, &child);
    }

    bool RowLooksSelected(int row) {
        int y = rows_.top + row * rows_.height + rows_.height / 2;
        std::vector<unsigned long> column =
            PixelColumn(display_, rows_.grid, rows_.width - kRightMargin, y + 1);
        return !column.empty() && column[y] == rows_.selected;
    }

    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }

    void CtrlClickRow(int row) {
        int x, y;
        RowCentre(row, &x, &y);
        MoveTo(x, y);
        KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
        XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
        XSync(display_, False);
    }

    // True when the rows on screen show exactly the expected selection.
    bool ShowsSelection(const std::set<int>& expected) {
        for (int row = 0; row < kRowCount; ++row)
            if (RowLooksSelected(row) != (expected.count(row) == 1)) return false;
        return true;
    }

    bool WaitForSelection(const std::set<int>& expected) {
        for (int i = 0; i < kWaitRounds; ++i) {
            if (ShowsSelection(expected)) return true;
            usleep(kWaitStep);
        }
        return false;
    }

    // Button 2 down on the row, in steps to the middle of the drop site,
    // button up there.
    void DragRowToDropSite(int row) {
        int x0, y0;
        RowCentre(row, &x0, &y0);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display_, dropWindow_, &a));
        int x1, y1;
        Window child;
        XTranslateCoordinates(display_, dropWindow_, DefaultRootWindow(display_), a.width / 2,
                              a.height / 2, &x1, &y1, &child);
        MoveTo(x0, y0);
        XTestFakeButtonEvent(display_, Button2, True, CurrentTime);
        XSync(display_, False);
        for (int i = 1; i <= kDragSteps; ++i) {
            usleep(kMotionPause);
            MoveTo(x0 + (x1 - x0) * i / kDragSteps, y0 + (y1 - y0) * i / kDragSteps);
        }
        usleep(kMotionPause);
        XTestFakeButtonEvent(display_, Button2, False, CurrentTime);
        XSync(display_, False);
    }

    xtest::App app_;
    Display* display_ = nullptr;
    std::string report_;
    Window dropWindow_ = 0;
    Rows rows_;
};

// One transfer as the drop site reported it.
struct Received {
    std::string target, type;
    int format = 0;
    std::string bytes;
};

// Reads the drop site's report: the offered targets and each transfer.
bool ParseReport(const std::string& text, std::set<std::string>* offered,
                 std::vector<Received>* received) {
    size_t at = 0;
    auto line = [&]() {
        size_t end = text.find('\n', at);
        std::string l = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        return l;
    };
    std::istringstream first(line());
    std::string word;
    if (!(first >> word) || word != "offered") return false;
    while (first >> word) offered->insert(word);
    while (at < text.size()) {
        std::istringstream head(line());
        Received r;
        std::string typeWord, formatWord, lengthWord;
        size_t length = 0;
        if (!(head >> word >> r.target >> typeWord >> r.type >> formatWord >> r.format >>
              lengthWord >> length) ||
            word != "received" || at + length + 1 > text.size())
            return false;
        r.bytes = text.substr(at, length);
        at += length + 1;  // the bytes and the line feed after them
        received->push_back(r);
    }
    return true;
}

std::string Block(const char* kind, std::initializer_list<const char*> lines) {
    // Stored property lines keep their own line end; the writer adds one.
    std::string text = std::string("BEGIN:") + kind + "\r\n";
    for (const char* l : lines) text += std::string(l) + "\r\n\r\n";
    return text + "END:" + kind + "\r\n";
}

TEST_F(DragOutTest, ButtonTwoDragsExactlyTheSelectedItems) {
    testprog::Program dropSite("dropsite",
                               Args({kDropSite, report_, "--request", "TARGETS,VCAL,STRING",
                                     "--geometry", "300x200+700+100"}));
    dropWindow_ = testprog::WaitForHexAfter(dropSite.out, "window 0x");
    ASSERT_NE(dropWindow_, 0u) << dropSite.Output();

    testprog::Program viewer("vcal-view", Args({kViewer, "--verbose", "--plugin", kPlugin,
                                                "--geometry", "640x480", kCalendar}));
    Window top = testprog::WaitForHexAfter(viewer.err, "vcal-view: window 0x");
    ASSERT_NE(top, 0u) << viewer.Output();
    ASSERT_TRUE(WaitForText(viewer.err, "NPP_DestroyStream")) << viewer.Output();
    // Measured again until the rows drawn agree with the measure: a grid
    // read while it is still being drawn would give a wrong row height.
    bool measured = false;
    for (int i = 0; i < kWaitRounds && !measured; ++i) {
        Window grid = FindItemGrid(display_, top);
        measured = grid && MeasureRows(display_, grid, &rows_) && ShowsSelection({kFirst});
        if (!measured) usleep(kWaitStep);
    }
    ASSERT_TRUE(measured) << "the item grid with its first row selected is not on screen";

    // No row selected: button 2 starts no drag, so nothing is dropped.
    CtrlClickRow(kFirst);
    ASSERT_TRUE(WaitForSelection({}));
    DragRowToDropSite(kSecond);
    usleep(kSettle);
    EXPECT_FALSE(Exists(report_)) << "a drop arrived without a selected row:\n"
                                  << ReadFile(report_);
    ASSERT_TRUE(dropSite.Running());

    CtrlClickRow(kFirst);
    CtrlClickRow(kThird);
    CtrlClickRow(kTodo);
    ASSERT_TRUE(WaitForSelection({kFirst, kThird, kTodo}));
    DragRowToDropSite(kThird);
    ASSERT_TRUE(WaitForText(report_, "received")) << "no drop arrived\n" << dropSite.Output();
    ASSERT_TRUE(dropSite.Reap(true));
    EXPECT_EQ(dropSite.status, 0) << dropSite.Output();

    std::set<std::string> offered;
    std::vector<Received> received;
    ASSERT_TRUE(ParseReport(ReadFile(report_), &offered, &received)) << ReadFile(report_);
    EXPECT_EQ(offered, (std::set<std::string>{"VCAL", "STRING"}));

    // One calendar (the later one is not shown, so it is not handed over),
    // the product line first, the items of rows 1, 3 and 4 in stream order,
    // quoted-printable text as it came.
    const std::string expected =
        "BEGIN:VCALENDAR\r\n"
        "PRODID:-//VK&R\r\n"
        "PRODID:-//vcal tests//drag-out//EN\r\n\r\n"
        "VERSION:1.0\r\n\r\n"
        "VERSION:1.0\r\n" +
        Block("VEVENT",
              {"DTSTART:19970402T080000Z", "DTEND:19970402T093000Z", "SUMMARY:First meeting"}) +
        Block("VEVENT",
              {"DTSTART:19970404T080000Z", "DTEND:19970404T093000Z", "SUMMARY:Third meeting",
               "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Agenda:=0D=0Aitem one"}) +
        Block("VTODO", {"DUE:19970405T160000Z", "SUMMARY:Write the minutes"}) + "END:VCALENDAR\r\n";
    // A receiver that first asks which targets there are gets their list.
    ASSERT_EQ(received.size(), 3u) << ReadFile(report_);
    EXPECT_EQ(received[0].target, "TARGETS");
    EXPECT_EQ(received[0].type, "ATOM");
    EXPECT_EQ(received[0].format, 32);
    EXPECT_EQ(received[0].bytes, "TARGETS VCAL STRING");
    for (size_t i = 1; i < received.size(); ++i) {
        const Received& r = received[i];
        SCOPED_TRACE(r.target);
        EXPECT_EQ(r.target, i == 1 ? "VCAL" : "STRING");
        EXPECT_EQ(r.type, r.target);
        EXPECT_EQ(r.format, 8);
        EXPECT_EQ(r.bytes, expected);
    }
    EXPECT_TRUE(viewer.Running()) << "vcal-view goes on after the drop\n" << viewer.Output();
}

}  // namespace
