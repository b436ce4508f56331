// sanitize_test.cpp - one whole life of the plug-in in a real window, for
// the sanitizer build: load a document with awkward texts, select rows with
// the mouse, the keyboard and "Select All", start a drag with button 2, let
// the drop side ask for both targets, end the instance and shut down.
//
// The checks here are light; the point is that AddressSanitizer and the
// leak checker see every path of the cycle. Leaks inside the X libraries
// (they keep caches until the process ends) are suppressed by
// tests/lsan.supp; the project's own code is not.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "viewer/drag.h"
#include "viewer/support/plugin_harness.h"
#include "viewer/table_internal.h"
#include "viewer/viewer.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Items with the texts that make the viewer work hardest: a title past the
// row's width, quoted-printable, 8-bit bytes, a folded line, a rule, and a
// to-do; a second calendar that must stay out of the drag.
std::string Document() {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:-05:00\r\n";
    text += "BEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\nDTEND:19970402T093000Z\r\n"
            "SUMMARY:" +
            std::string(300, 'L') +
            "\r\n"
            "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:first=0D=0Asecond=\r\n third=3D\r\n"
            "LOCATION:M\xFCnchen \xC3\xA9\r\nRRULE:W1 MO WE #4\r\nEND:VEVENT\r\n";
    text += "BEGIN:VEVENT\r\nDTSTART:19970403T080000\r\nDTEND:19970403T090000\r\n"
            "SUMMARY:folded\r\n  over two lines\r\nCATEGORIES:HOLIDAY\r\nEND:VEVENT\r\n";
    text += "BEGIN:VTODO\r\nDUE:19970404T160000Z\r\nSUMMARY:todo\r\nEND:VTODO\r\n";
    text += "END:VCALENDAR\r\n";
    text += "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:19970405T080000Z\r\n"
            "DTEND:19970405T090000Z\r\nSUMMARY:hidden\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return text;
}

// What the drop side receives for target.
std::string Convert(Widget grid, Atom target) {
    Atom selection = XA_PRIMARY;
    Atom type = None;
    XtPointer value = nullptr;
    unsigned long length = 0;
    int format = 0;
    EXPECT_TRUE(VCalConvertProc(grid, &selection, &target, &type, &value, &length, &format));
    std::string bytes(static_cast<const char*>(value), length);
    XtFree(static_cast<char*>(value));
    return bytes;
}

TEST(SanitizeCycle, LoadSelectDragAndShutDown) {
    std::string why = xtest::UnavailableReason();
    if (!why.empty()) GTEST_SKIP() << why;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();

    harness::Browser b;
    b.Open(500, 400);
    b.Load(Document(), 13);
    ASSERT_EQ(b.Rows(), 3);

    // Selection by every route the user has.
    b.ClickRow(1);
    b.ClickRow(2, ControlMask);
    b.ClickRow(0, ShiftMask);
    xtest::PressKey(b.app, XK_Down);
    xtest::Click(b.app, b.Button(), 5, 5);
    EXPECT_EQ(HaveRowSelection(), 3);
    b.ClickRow(0);
    b.ClickRow(2, ControlMask);

    // A real drag start: button 2 down on a selected row, away, and up
    // where nothing takes the drop. The whole gesture is queued before the
    // client looks at it, as Motif's drag loop then finds it waiting.
    int x = 0, y = 0;
    b.RowPoint(0, &x, &y);
    xtest::MovePointer(b.app, b.ItemGrid(), x, y);
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates(b.app.display, XtWindow(b.ItemGrid()), DefaultRootWindow(b.app.display),
                          x, y, &rootX, &rootY, &child);
    const int screen = DefaultScreen(b.app.display);
    XTestFakeButtonEvent(b.app.display, 2, True, CurrentTime);
    for (int step = 1; step <= 10; ++step)
        XTestFakeMotionEvent(b.app.display, screen, rootX + 30 * step, rootY + 40 * step, 10);
    XTestFakeButtonEvent(b.app.display, 2, False, 10);
    XFlush(b.app.display);
    xtest::Pump(b.app);

    // The drop side's requests.
    std::string vcal = Convert(b.ItemGrid(), mAtom);
    std::string plain = Convert(b.ItemGrid(), XA_STRING);
    EXPECT_EQ(vcal, plain);
    EXPECT_NE(vcal.find("BEGIN:VTODO"), std::string::npos);
    EXPECT_EQ(vcal.find("hidden"), std::string::npos);
    char* rows = nullptr;
    unsigned long length = 0;
    GetTableTextData(&rows, &length);
    EXPECT_GT(length, 0u);
    free(rows);

    b.Close();
    NP_Shutdown();
}

}  // namespace
