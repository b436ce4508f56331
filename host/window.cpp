// window.cpp - vcal-view's top-level window and its event loop.
//
// The plug-in gets what a browser page gives it: the X window of a widget
// that belongs to the host's own widget tree, on the host's display, in
// the host's Xt application context. The plug-in finds that widget with
// XtWindowToWidget and builds its viewer under it, so both must share one
// application; this is why vcal-view is an Xt/Motif program itself. The
// widget is a drawing area below the menu bar that fills the rest of the
// shell; whenever its size changes, the plug-in is told with
// NPP_SetWindow, as a browser does when a page is laid out again.
//
// The menu's keys work wherever the keyboard focus is in the window:
// Ctrl+O opens another document, Escape and Ctrl+Q close the window.
#include "host/host.h"

#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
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
// Pixels between the menu bar and the plug-in's window.
constexpr int kMenuGap = 2;

extern "C" void CloseCallback(Widget, XtPointer client, XtPointer) {
    static_cast<HostWindow*>(client)->closed = true;
}

extern "C" void OpenCallback(Widget, XtPointer client, XtPointer) {
    ShowOpenDialog(static_cast<HostWindow*>(client));
}

extern "C" void OpenChosenCallback(Widget dialog, XtPointer client, XtPointer call) {
    HostWindow* window = static_cast<HostWindow*>(client);
    const XmFileSelectionBoxCallbackStruct* chosen =
        static_cast<const XmFileSelectionBoxCallbackStruct*>(call);
    XtUnmanageChild(dialog);
    if (!chosen || !chosen->value) return;
    char* path = static_cast<char*>(XmStringUnparse(chosen->value, nullptr, XmCHARSET_TEXT,
                                                    XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    if (path && *path) OpenLater(window->session, path);
    XtFree(path);
}

extern "C" void DialogCancelCallback(Widget dialog, XtPointer, XtPointer) {
    XtUnmanageChild(dialog);
}

// One entry of the File menu with its key.
void AddEntry(Widget menu, const char* name, const char* label, const char* accelerator,
              const char* keyText, XtCallbackProc callback, HostWindow* window) {
    XmString text = XmStringCreateLocalized(const_cast<char*>(label));
    XmString key = XmStringCreateLocalized(const_cast<char*>(keyText));
    Widget entry =
        XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, menu, XmNlabelString, text,
                                XmNaccelerator, accelerator, XmNacceleratorText, key, nullptr);
    XmStringFree(text);
    XmStringFree(key);
    XtAddCallback(entry, XmNactivateCallback, callback, window);
}

Widget CreateMenuBar(HostWindow* window) {
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    Widget bar = XmCreateMenuBar(window->form, const_cast<char*>("menuBar"), args, n);
    Widget menu = XmCreatePulldownMenu(bar, const_cast<char*>("fileMenu"), nullptr, 0);
    AddEntry(menu, "open", "Open...", "Ctrl<Key>o", "Ctrl+O", OpenCallback, window);
    AddEntry(menu, "close", "Close", "<Key>Escape", "Esc", CloseCallback, window);
    AddEntry(menu, "quit", "Quit", "Ctrl<Key>q", "Ctrl+Q", CloseCallback, window);
    XmString file = XmStringCreateLocalized(const_cast<char*>("File"));
    XtVaCreateManagedWidget("file", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, menu,
                            XmNlabelString, file, XmNmnemonic, 'F', nullptr);
    XmStringFree(file);
    XtManageChild(bar);
    return bar;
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
    window->form = XtVaCreateManagedWidget("main", xmFormWidgetClass, window->shell, XmNwidth,
                                           width, XmNheight, height, nullptr);
    window->menuBar = CreateMenuBar(window);
    // The plug-in decides what is inside; the area keeps the size the
    // window manager (or --geometry) leaves below the menu bar.
    window->area = XtVaCreateManagedWidget(
        "plugin", xmDrawingAreaWidgetClass, window->form, XmNmarginWidth, 0, XmNmarginHeight, 0,
        XmNresizePolicy, XmRESIZE_NONE, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
        window->menuBar, XmNtopOffset, kMenuGap, XmNleftAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(window->area, XmNresizeCallback, ResizeCallback, window);
    Atom deleteWindow = XmInternAtom(window->display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(window->shell, deleteWindow, CloseCallback, window);
    XtRealizeWidget(window->shell);
    HostNote("window 0x%lx", static_cast<unsigned long>(XtWindow(window->shell)));
}

void ShowOpenDialog(HostWindow* window) {
    if (!window->openDialog) {
        Arg args[2];
        Cardinal n = 0;
        XmString title = XmStringCreateLocalized(const_cast<char*>("Open a calendar"));
        XtSetArg(args[n], XmNdialogTitle, title), ++n;
        XmString pattern = XmStringCreateLocalized(const_cast<char*>("*.vcs"));
        XtSetArg(args[n], XmNpattern, pattern), ++n;
        window->openDialog =
            XmCreateFileSelectionDialog(window->shell, const_cast<char*>("openDialog"), args, n);
        XmStringFree(title);
        XmStringFree(pattern);
        XtAddCallback(window->openDialog, XmNokCallback, OpenChosenCallback, window);
        XtAddCallback(window->openDialog, XmNcancelCallback, DialogCancelCallback, nullptr);
        XtUnmanageChild(XmFileSelectionBoxGetChild(window->openDialog, XmDIALOG_HELP_BUTTON));
    }
    XtManageChild(window->openDialog);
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
