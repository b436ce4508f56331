// window.cpp - vcal-view's top-level window and its event loop.
//
// The plug-in gets what a browser page gives it: the X window of a widget
// that belongs to the host's own widget tree, on the host's display, in
// the host's Xt application context. The plug-in finds that widget with
// XtWindowToWidget and builds its viewer under it, so both must share one
// application; this is why vcal-view is an Xt/Motif program itself. The
// widget is a drawing area that fills the shell; whenever its size
// changes, the plug-in is told with NPP_SetWindow, as a browser does when
// a page is laid out again.
#include "host/host.h"

#include <Xm/DrawingA.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <cstdint>

namespace {

constexpr const char kAppClass[] = "VcalView";
// How long to wait for the window to appear before a screenshot is taken
// anyway, in rounds of kMapWaitMicroseconds.
constexpr int kMapWaitRounds = 500;
constexpr useconds_t kMapWaitMicroseconds = 10000;
// Idle means: this many consecutive rounds found no event after a sync.
constexpr int kIdleRounds = 3;

extern "C" void CloseCallback(Widget, XtPointer client, XtPointer) {
    static_cast<HostWindow*>(client)->closed = true;
}

extern "C" void ResizeCallback(Widget, XtPointer client, XtPointer) {
    HostWindow* window = static_cast<HostWindow*>(client);
    if (window->setWindow) GiveWindowToPlugin(window);
}

bool IsMapped(HostWindow* window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(window->display, XtWindow(window->shell), &attributes) &&
           attributes.map_state == IsViewable;
}

// Handles every event (and due timer) that is there now; true when any was.
bool DrainEvents(HostWindow* window) {
    XSync(window->display, False);
    bool any = false;
    while (XtAppPending(window->app)) {
        XtAppProcessEvent(window->app, XtIMAll);
        any = true;
    }
    return any;
}

}  // namespace

bool OpenDisplay(HostWindow* window) {
    XtToolkitInitialize();
    window->app = XtCreateApplicationContext();
    // The toolkit's own command-line options are not offered: vcal-view
    // reads its own, so a file called "-display" stays a file.
    int argc = 0;
    window->display =
        XtOpenDisplay(window->app, nullptr, "vcal-view", kAppClass, nullptr, 0, &argc, nullptr);
    if (!window->display) {
        const char* name = XDisplayName(nullptr);
        HostError("cannot open the X display \"%s\" (is DISPLAY set?)", name ? name : "");
        return false;
    }
    return true;
}

void CreateHostWindow(HostWindow* window, unsigned width, unsigned height, const char* title) {
    window->shell =
        XtVaAppCreateShell("vcal-view", kAppClass, applicationShellWidgetClass, window->display,
                           XmNtitle, title, XmNiconName, "vcal-view", XmNwidth, width, XmNheight,
                           height, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    // The plug-in decides what is inside; the area keeps the size the
    // window manager (or --geometry) gives it.
    window->area = XtVaCreateManagedWidget(
        "plugin", xmDrawingAreaWidgetClass, window->shell, XmNwidth, width, XmNheight, height,
        XmNmarginWidth, 0, XmNmarginHeight, 0, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    XtAddCallback(window->area, XmNresizeCallback, ResizeCallback, window);
    Atom deleteWindow = XmInternAtom(window->display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(window->shell, deleteWindow, CloseCallback, window);
    XtRealizeWidget(window->shell);
    HostNote("window 0x%lx", static_cast<unsigned long>(XtWindow(window->shell)));
}

void GiveWindowToPlugin(HostWindow* window) {
    Dimension width = 0, height = 0;
    Colormap colormap = 0;
    Cardinal depth = 0;
    XtVaGetValues(window->area, XmNwidth, &width, XmNheight, &height, XmNcolormap, &colormap,
                  XmNdepth, &depth, nullptr);
    NPSetWindowCallbackStruct& ws = window->wsInfo;
    ws.type = NP_SETWINDOW;
    ws.display = window->display;
    ws.visual = DefaultVisualOfScreen(XtScreen(window->area));
    ws.colormap = colormap;
    ws.depth = depth;

    NPWindow& np = window->npWindow;
    np.window = reinterpret_cast<void*>(static_cast<uintptr_t>(XtWindow(window->area)));
    // The plug-in's area starts at the page's origin.
    np.x = 0;
    np.y = 0;
    np.width = width;
    np.height = height;
    np.clipRect.top = 0;
    np.clipRect.left = 0;
    np.clipRect.bottom = height;
    np.clipRect.right = width;
    np.ws_info = &ws;
    NPError err = window->setWindow(window->instance, &np);
    HostNote("NPP_SetWindow %ux%u: %d", width, height, err);
}

void ProcessUntilIdle(HostWindow* window) {
    for (int round = 0; round < kMapWaitRounds && !IsMapped(window); ++round) {
        if (!DrainEvents(window)) usleep(kMapWaitMicroseconds);
    }
    for (int quiet = 0; quiet < kIdleRounds;) {
        if (DrainEvents(window))
            quiet = 0;
        else
            ++quiet;
    }
}

void RunUntilClosed(HostWindow* window) {
    while (!window->closed) XtAppProcessEvent(window->app, XtIMAll);
}
