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

#include <string>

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

struct HostSession;

// The top-level window: a shell with a menu bar above a drawing area whose
// X window is the plug-in's window.
struct HostWindow {
    XtAppContext app = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
    Widget form = nullptr;        // holds the menu bar and the area
    Widget menuBar = nullptr;     // "File": Open..., Close, Quit
    Widget area = nullptr;        // the plug-in's window
    Widget openDialog = nullptr;  // the file selection dialog, made on first use
    NPWindow npWindow{};
    NPSetWindowCallbackStruct wsInfo{};
    NPP instance = nullptr;
    NPP_SetWindowProcPtr setWindow = nullptr;
    HostSession* session = nullptr;  // what File -> Open and a drop open into
    bool closed = false;             // the user closed the window
};

// The document on show and its instance: File -> Open and a dropped file
// end the instance and start a new one in the same window, as a browser
// does when the page changes.
struct HostSession {
    const NPPluginFuncs* funcs = nullptr;
    HostWindow* window = nullptr;
    NPP_t instance{};
    bool live = false;    // the instance was created and not yet destroyed
    bool strict = false;  // --strict: the plug-in reads without the lenient attribute
    std::string pending;  // a file to open once the current event is handled
};

// The <embed> attribute vcal-view passes for lenient reading (the
// plug-in's VCAL_EMBED_LENIENT), and its value.
constexpr const char kLenientAttribute[] = "lenient";
constexpr const char kLenientValue[] = "true";

// Opens a document for reading; -1 (with a message) when it cannot be
// read. *url becomes its file:// URL ("-" is standard input).
int OpenDocument(const char* file, std::string* url);
// Creates the instance (NPP_New with the page's attributes); false with a
// message when the plug-in refuses.
bool StartInstance(HostSession* session);
// Destroys the instance, if one lives.
void EndInstance(HostSession* session);
// Shows the already opened fd in the live instance: the window, then the
// stream. The title names file. false when the plug-in refused the stream.
bool ShowDocument(HostSession* session, int fd, const std::string& url, const char* file);
// Ends the instance on show and shows path in a new one (the title names
// it); a file that cannot be opened leaves the one on show, with a message.
bool OpenAnother(HostSession* session, const char* path);
// Asks for path to be opened once the event being handled is done (menu
// and drop callbacks must not destroy the widgets they run in).
void OpenLater(HostSession* session, const char* path);
// The window title for a file: "NAME - vcal-view".
std::string WindowTitle(const char* file);

// Pops up the file selection dialog of File -> Open.
void ShowOpenDialog(HostWindow* window);
// Makes the window a drop target for files (XDND, text/uri-list); a
// dropped file is opened with OpenLater.
void AcceptFileDrops(HostWindow* window);
// The local path of the first file:// URI of a text/uri-list; "" when none.
std::string FirstFilePath(const std::string& uriList);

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
