// xtest_env.cpp: see xtest_env.h. The helpers wait on the server with
// XSync and drain Xt's queue after every synthetic event, so a test reads
// the state that the event produced, without sleeps of guessed length.
#include "viewer/support/xtest_env.h"

#include "host/rgb.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace xtest {
namespace {

constexpr int kMaxPumpRounds = 200;
constexpr int kMapWaitRounds = 1000;
constexpr useconds_t kMapWaitStep = 10000;  // microseconds: 10 s in all, for a loaded machine
constexpr int kConnectAttempts = 100;
constexpr useconds_t kConnectWait = 20000;  // microseconds

void Modifiers(App& app, unsigned modifiers, bool press) {
    const struct {
        unsigned mask;
        KeySym key;
    } kKeys[] = {{ShiftMask, XK_Shift_L}, {ControlMask, XK_Control_L}};
    for (const auto& k : kKeys) {
        if (!(modifiers & k.mask)) continue;
        XTestFakeKeyEvent(app.display, XKeysymToKeycode(app.display, k.key), press, CurrentTime);
    }
}

// The pointer, the keyboard focus and the screen are shared by every client
// of the server, and test programs run in parallel: a process that shows
// windows holds this lock (one per display) until it exits, so no other
// test's window covers its own or takes its synthetic input.
void LockDisplay() {
    static int fd = -1;
    if (fd >= 0) return;
    std::string path = "/tmp/.vcal-xtest-";
    for (const char* p = std::getenv("DISPLAY"); p && *p; ++p)
        path += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) flock(fd, LOCK_EX);
}

}  // namespace

std::string UnavailableReason() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "DISPLAY is not set";
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::string("cannot open display ") + name;
    int event, error, major, minor;
    bool xtest = XTestQueryExtension(d, &event, &error, &major, &minor);
    XCloseDisplay(d);
    return xtest ? "" : "the X server has no XTest extension";
}

App OpenApp(int width, int height) {
    LockDisplay();
    App app;
    XtToolkitInitialize();
    app.context = XtCreateApplicationContext();
    // A server that has just started may refuse a burst of parallel
    // connections for a moment; try again briefly before giving up.
    for (int i = 0; i < kConnectAttempts && !app.display; ++i) {
        app.display = XOpenDisplay(nullptr);
        if (!app.display) usleep(kConnectWait);
    }
    if (!app.display) {
        std::fprintf(stderr, "xtest: cannot open the display\n");
        std::abort();
    }
    int argc = 0;
    XtDisplayInitialize(app.context, app.display, "vcaltest", "VcalTest", nullptr, 0, &argc,
                        nullptr);
    app.shell = XtVaAppCreateShell("vcaltest", "VcalTest", applicationShellWidgetClass, app.display,
                                   XtNwidth, width, XtNheight, height, nullptr);
    return app;
}

void Pump(App& app) {
    for (int round = 0; round < kMaxPumpRounds; ++round) {
        XSync(app.display, False);
        bool any = false;
        while (XtAppPending(app.context)) {
            XtAppProcessEvent(app.context, XtIMAll);
            any = true;
        }
        if (!any) return;
    }
}

void Realize(App& app) {
    XtRealizeWidget(app.shell);
    Window win = XtWindow(app.shell);
    bool viewable = false;
    for (int i = 0; i < kMapWaitRounds && !viewable; ++i) {
        Pump(app);
        XWindowAttributes a;
        viewable = XGetWindowAttributes(app.display, win, &a) && a.map_state == IsViewable;
        if (!viewable) usleep(kMapWaitStep);
    }
    // The focus cannot go to a window that is not viewable: the server
    // would answer with an error, which ends the program.
    if (viewable) XSetInputFocus(app.display, win, RevertToParent, CurrentTime);
    Pump(app);
}

void MovePointer(App& app, Widget w, int x, int y) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(app.display, XtWindow(w), DefaultRootWindow(app.display), x, y, &rx, &ry,
                          &child);
    XTestFakeMotionEvent(app.display, DefaultScreen(app.display), rx, ry, CurrentTime);
    Pump(app);
}

void Click(App& app, Widget w, int x, int y, unsigned modifiers, unsigned button) {
    MovePointer(app, w, x, y);
    Modifiers(app, modifiers, true);
    XTestFakeButtonEvent(app.display, button, True, CurrentTime);
    XTestFakeButtonEvent(app.display, button, False, CurrentTime);
    Modifiers(app, modifiers, false);
    Pump(app);
}

void Drag(App& app, Widget w, int x0, int y0, int x1, int y1) {
    MovePointer(app, w, x0, y0);
    XTestFakeButtonEvent(app.display, 1, True, CurrentTime);
    Pump(app);
    MovePointer(app, w, x1, y1);
    XTestFakeButtonEvent(app.display, 1, False, CurrentTime);
    Pump(app);
}

void PressKey(App& app, KeySym key, unsigned modifiers) {
    KeyCode code = XKeysymToKeycode(app.display, key);
    Modifiers(app, modifiers, true);
    XTestFakeKeyEvent(app.display, code, True, CurrentTime);
    XTestFakeKeyEvent(app.display, code, False, CurrentTime);
    Modifiers(app, modifiers, false);
    Pump(app);
}

unsigned long PixelAt(App& app, Widget w, int x, int y) {
    XImage* image = XGetImage(app.display, XtWindow(w), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

bool SaveScreenshot(App& app, Widget w, const std::string& path) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(app.display, XtWindow(w), &a)) return false;
    XImage* image =
        XGetImage(app.display, XtWindow(w), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return false;
    const std::vector<unsigned char> pixels =
        rgb::FromImage(app.display, a.visual, a.colormap, image);
    XDestroyImage(image);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    bool ok = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    return std::fclose(f) == 0 && ok;
}

unsigned long NamedPixel(App& app, const char* name) {
    XColor exact, screen;
    Colormap map = DefaultColormap(app.display, DefaultScreen(app.display));
    if (!XAllocNamedColor(app.display, map, name, &screen, &exact)) return 0;
    return screen.pixel;
}

}  // namespace xtest
