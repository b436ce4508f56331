// host.h - vcal-view, the host program: it plays a Unix browser's part for
// the plug-in, so the plug-in runs exactly as it would inside a page.
//
// The stages are one module each: options (main.cpp), loading the plug-in
// and the browser's services (loader.cpp), the top-level window with the
// embedded plug-in window (window.cpp), streaming a document to the
// instance (stream.cpp) and the screenshot (screenshot.cpp).
#ifndef VCAL_HOST_HOST_H
#define VCAL_HOST_HOST_H

#include <X11/Intrinsic.h>

#include "npapi/npapi.h"

// Exit statuses of vcal-view.
enum HostExit {
    kExitOk = 0,
    kExitFailure = 1,   // anything not listed below
    kExitUsage = 2,     // bad command line
    kExitNoFile = 3,    // the document is missing or unreadable
    kExitBadPlugin = 4  // the plug-in cannot be loaded or lacks entry points
};

// The MIME type vcal-view hands its documents over as.
constexpr const char kVcalMimeType[] = "text/x-vCalendar";

// The plug-in's exported entry points, as found with dlsym.
struct PluginModule {
    void* handle = nullptr;
    NP_GetMIMEDescriptionFunc getMimeDescription = nullptr;
    NP_GetValueFunc getValue = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    NPPluginFuncs funcs{};  // filled by NP_Initialize
};

// Prints "vcal-view: " and the message to standard error.
void HostError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, only when --verbose was given.
void HostNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
extern bool gHostVerbose;

// Loads the plug-in at path and finds its entry points; false (with a
// message) when it cannot be loaded or lacks one.
bool LoadPlugin(const char* path, PluginModule* module);

// Fills the browser's service table vcal-view hands to NP_Initialize.
// NPN_GetValue answers with the display and application context given.
void InitBrowserFuncs(NPNetscapeFuncs* funcs, Display* display, XtAppContext app);

// The top-level window: a shell with a drawing area whose X window is the
// plug-in's window.
struct HostWindow {
    XtAppContext app = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
    Widget area = nullptr;  // the plug-in's window
    NPWindow npWindow{};
    NPSetWindowCallbackStruct wsInfo{};
    NPP instance = nullptr;
    NPP_SetWindowProcPtr setWindow = nullptr;
    bool closed = false;  // the user closed the window
};

// Opens the display; false (with a message) when there is none.
bool OpenDisplay(HostWindow* window);
// Creates and shows the top-level window of width x height pixels with the
// given title.
void CreateHostWindow(HostWindow* window, unsigned width, unsigned height, const char* title);
// Hands the current window to the instance with NPP_SetWindow; called once
// when the window is up and again on every resize.
void GiveWindowToPlugin(HostWindow* window);
// Processes events until none is pending (and the window is mapped).
void ProcessUntilIdle(HostWindow* window);
// Runs the event loop until the window is closed.
void RunUntilClosed(HostWindow* window);

// Streams the bytes read from fd to the instance through NPP_NewStream,
// NPP_WriteReady, NPP_Write and NPP_DestroyStream; url names the source.
// false when the plug-in refused the stream.
bool StreamDocument(HostWindow* window, const NPPluginFuncs& funcs, int fd, const char* url);

// Writes the top-level window as a PNG file; false (with a message) on
// failure.
bool WriteScreenshot(HostWindow* window, const char* path);

#endif  // VCAL_HOST_HOST_H
