// main.cpp - vcal-view: opens a vCalendar document in the viewer plug-in.
//
// No current browser loads plug-ins of this kind, so vcal-view plays the
// browser: it loads the plug-in, checks that it handles text/x-vCalendar,
// initialises it with a browser service table, creates one embedded
// instance in a window of its own, streams the document to it and runs
// the event loop until the window is closed. With --screenshot it writes
// the window as a PNG once the document is shown, and exits.
//
// The user's locale is taken from the environment (dates and times are
// shown in its formats); the character type is made UTF-8 where the
// environment's is not, since the viewer draws the texts as UTF-8.
#include "host/host.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef VCAL_VIEW_VERSION
#define VCAL_VIEW_VERSION "1.0.0"
#endif

namespace {

constexpr unsigned kDefaultWidth = 640;
constexpr unsigned kDefaultHeight = 480;
constexpr unsigned kMaxSide = 16384;  // larger than any screen

constexpr const char kUsage[] =
    "usage: vcal-view [OPTION]... FILE\n"
    "Shows the vCalendar document FILE (\"-\" for standard input) in the vCal\n"
    "viewer plug-in, loaded the way a browser loads it.\n"
    "\n"
    "  --plugin FILE          load this plug-in file instead of the installed one\n"
    "  --screenshot FILE.png  write the window as a PNG once the document is\n"
    "                         shown, then exit\n"
    "  --geometry WxH         size of the window in pixels (default 640x480)\n"
    "  --strict               read the document strictly: no repair, a document\n"
    "                         with errors shows no items, only its first calendar\n"
    "  --verbose              report what the plug-in publishes and each call\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "In the window: File -> Open (Ctrl+O) or a file dropped onto it shows\n"
    "another document; Escape or Ctrl+Q closes it.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 bad usage, 3 the file is missing or\n"
    "unreadable, 4 the plug-in cannot be loaded.\n";

struct Options {
    const char* file = nullptr;
    const char* plugin = nullptr;
    const char* screenshot = nullptr;
    unsigned width = kDefaultWidth;
    unsigned height = kDefaultHeight;
    bool strict = false;
};

constexpr const char kUtf8[] = "UTF-8";
constexpr const char kUtf8Locale[] = "C.UTF-8";

// The user's locale for everything; a character type that is not UTF-8
// becomes C.UTF-8.
void UseTheUsersLocale() {
    if (!setlocale(LC_ALL, "")) setlocale(LC_ALL, "C");
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || strcmp(codeset, kUtf8) != 0) setlocale(LC_CTYPE, kUtf8Locale);
}

bool ParseSide(const char* text, const char* end, unsigned* side) {
    if (text == end) return false;
    unsigned long value = 0;
    for (const char* p = text; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > kMaxSide) return false;
    }
    *side = static_cast<unsigned>(value);
    return value > 0;
}

bool ParseGeometry(const char* text, Options* options) {
    const char* x = strchr(text, 'x');
    return x && ParseSide(text, x, &options->width) &&
           ParseSide(x + 1, x + strlen(x), &options->height);
}

int Usage(const char* problem) {
    HostError("%s", problem);
    fputs("Try 'vcal-view --help' for more information.\n", stderr);
    return kExitUsage;
}

// 0 when the options are good (options filled), else the exit status;
// --help and --version are answered here (*done set).
int ParseOptions(int argc, char** argv, Options* options, bool* done) {
    *done = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (optionsEnd || arg[0] != '-' || strcmp(arg, "-") == 0) {
            if (options->file) return Usage("only one FILE can be shown");
            options->file = arg;
        } else if (strcmp(arg, "--") == 0) {
            optionsEnd = true;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(kUsage, stdout);
            *done = true;
            return kExitOk;
        } else if (strcmp(arg, "--version") == 0) {
            printf("vcal-view %s\n", VCAL_VIEW_VERSION);
            *done = true;
            return kExitOk;
        } else if (strcmp(arg, "--strict") == 0) {
            options->strict = true;
        } else if (strcmp(arg, "--verbose") == 0 || strcmp(arg, "-v") == 0) {
            gHostVerbose = true;
        } else if (strcmp(arg, "--plugin") == 0) {
            if (!(options->plugin = value())) return Usage("--plugin needs a FILE");
        } else if (strcmp(arg, "--screenshot") == 0) {
            if (!(options->screenshot = value())) return Usage("--screenshot needs a FILE.png");
        } else if (strcmp(arg, "--geometry") == 0) {
            const char* geometry = value();
            if (!geometry || !ParseGeometry(geometry, options))
                return Usage("--geometry needs WxH, e.g. 640x480");
        } else {
            std::string problem = std::string("unknown option ") + arg;
            return Usage(problem.c_str());
        }
    }
    if (!options->file) return Usage("no FILE given");
    return kExitOk;
}

// The plug-in to load: the one asked for, else the installed one, else the
// one in the build tree this program was built in.
const char* ChoosePlugin(const Options& options) {
    if (options.plugin) return options.plugin;
#ifdef VCAL_VIEW_INSTALLED_PLUGIN
    if (access(VCAL_VIEW_INSTALLED_PLUGIN, R_OK) == 0) return VCAL_VIEW_INSTALLED_PLUGIN;
#endif
#ifdef VCAL_VIEW_BUILD_PLUGIN
    if (access(VCAL_VIEW_BUILD_PLUGIN, R_OK) == 0) return VCAL_VIEW_BUILD_PLUGIN;
#endif
#ifdef VCAL_VIEW_INSTALLED_PLUGIN
    return VCAL_VIEW_INSTALLED_PLUGIN;  // reported as missing by the loader
#else
    return "npvcal.so";
#endif
}

// Loads the plug-in and checks what it publishes; 0 or kExitBadPlugin.
int PreparePlugin(const char* path, PluginModule* module) {
    if (!LoadPlugin(path, module)) return kExitBadPlugin;
    const char* mime = module->getMimeDescription();
    const char* name = nullptr;
    const char* description = nullptr;
    module->getValue(nullptr, NPPVpluginNameString, &name);
    module->getValue(nullptr, NPPVpluginDescriptionString, &description);
    HostNote("plug-in %s", path);
    HostNote("MIME description: %s", mime ? mime : "(none)");
    HostNote("name: %s", name ? name : "(none)");
    HostNote("description: %s", description ? description : "(none)");
    if (!mime || !strstr(mime, kVcalMimeType)) {
        HostError("the plug-in %s does not show %s documents", path, kVcalMimeType);
        return kExitBadPlugin;
    }
    return kExitOk;
}

// Everything after the display is open; the exit status.
int Show(const Options& options, PluginModule* module, HostWindow* window, int fd,
         const std::string& url) {
    NPNetscapeFuncs browser;
    InitBrowserFuncs(&browser, window->display, window->app);
    module->funcs.size = sizeof module->funcs;
    NPError err = module->initialize(&browser, &module->funcs);
    HostNote("NP_Initialize: %d", err);
    if (err != NPERR_NO_ERROR) {
        HostError("the plug-in failed to start (NP_Initialize code %d)", err);
        return kExitBadPlugin;
    }
    const NPPluginFuncs& funcs = module->funcs;
    if (!funcs.newp || !funcs.destroy || !funcs.setwindow || !funcs.newstream ||
        !funcs.destroystream || !funcs.writeready || !funcs.write) {
        HostError("the plug-in lacks instance entry points");
        module->shutdown();
        return kExitBadPlugin;
    }

    HostSession session;
    session.funcs = &funcs;
    session.window = window;
    session.strict = options.strict;
    if (!StartInstance(&session)) {
        module->shutdown();
        return kExitFailure;
    }
    std::string title = WindowTitle(options.file);
    CreateHostWindow(window, options.width, options.height, title.c_str());
    window->session = &session;
    AcceptFileDrops(window);

    int status = kExitOk;
    if (!ShowDocument(&session, fd, url, options.file)) status = kExitFailure;
    if (status == kExitOk && options.screenshot) {
        ProcessUntilIdle(window);
        if (!WriteScreenshot(window, options.screenshot)) status = kExitFailure;
    } else if (status == kExitOk) {
        RunUntilClosed(window);
    }

    // As a browser leaving the page: the instance goes first, then its
    // window. The plug-in stays loaded: Xt keeps the widget classes and
    // actions it registered for the life of the application.
    EndInstance(&session);
    window->session = nullptr;
    XtDestroyWidget(window->shell);
    while (XtAppPending(window->app)) XtAppProcessEvent(window->app, XtIMAll);
    module->shutdown();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool done = false;
    int status = ParseOptions(argc, argv, &options, &done);
    if (status != kExitOk || done) return status;

    UseTheUsersLocale();
    HostNote("locale: %s, character type %s", setlocale(LC_TIME, nullptr),
             setlocale(LC_CTYPE, nullptr));
    std::string url;
    int fd = OpenDocument(options.file, &url);
    if (fd < 0) return kExitNoFile;

    PluginModule module;
    status = PreparePlugin(ChoosePlugin(options), &module);
    if (status == kExitOk) {
        HostWindow window;
        status = OpenDisplay(&window) ? Show(options, &module, &window, fd, url) : kExitFailure;
    }
    if (fd != STDIN_FILENO) close(fd);
    return status;
}
