// session.cpp - the document on show: creating the instance with the
// page's attributes, streaming a document into it, and replacing it by
// another (File -> Open, a dropped file).
//
// A browser that shows another page destroys the instance and creates a
// new one, often in the same widget; vcal-view does exactly that, so the
// plug-in sees nothing a browser would not do. vcal-view passes the
// lenient attribute unless --strict was given: the plug-in then repairs
// what it can and shows every item of every calendar it could read.
#include "host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <Xm/Xm.h>

namespace {

constexpr const char kTitleSuffix[] = " - vcal-view";
constexpr const char kStdinName[] = "standard input";

extern "C" void OpenPending(XtPointer client, XtIntervalId*) {
    HostSession* session = static_cast<HostSession*>(client);
    std::string path;
    path.swap(session->pending);
    if (!path.empty()) OpenAnother(session, path.c_str());
}

}  // namespace

std::string WindowTitle(const char* file) {
    if (!file || strcmp(file, "-") == 0) return std::string(kStdinName) + kTitleSuffix;
    const char* slash = strrchr(file, '/');
    const char* name = slash && slash[1] ? slash + 1 : file;
    return std::string(name) + kTitleSuffix;
}

int OpenDocument(const char* file, std::string* url) {
    if (strcmp(file, "-") == 0) {
        *url = "file:///dev/stdin";
        return STDIN_FILENO;
    }
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        HostError("cannot open %s: %s", file, strerror(errno));
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        HostError("cannot show %s: it is a directory", file);
        close(fd);
        return -1;
    }
    char resolved[PATH_MAX];
    *url = std::string("file://") + (realpath(file, resolved) ? resolved : file);
    return fd;
}

bool StartInstance(HostSession* session) {
    session->instance = NPP_t{};
    char name[sizeof kLenientAttribute];
    char value[sizeof kLenientValue];
    memcpy(name, kLenientAttribute, sizeof name);
    memcpy(value, kLenientValue, sizeof value);
    char* argn[] = {name};
    char* argv[] = {value};
    int16_t argc = session->strict ? 0 : 1;
    NPError err =
        session->funcs->newp(const_cast<char*>(kVcalMimeType), &session->instance, NP_EMBED, argc,
                             argc ? argn : nullptr, argc ? argv : nullptr, nullptr);
    HostNote("NPP_New (%s): %d", argc ? "lenient=true" : "strict", err);
    if (err != NPERR_NO_ERROR) {
        HostError("the plug-in could not create an instance (code %d)", err);
        return false;
    }
    session->live = true;
    return true;
}

void EndInstance(HostSession* session) {
    if (!session->live) return;
    HostWindow* window = session->window;
    if (window) window->setWindow = nullptr;
    NPError err = session->funcs->destroy(&session->instance, nullptr);
    HostNote("NPP_Destroy: %d", err);
    session->live = false;
}

bool ShowDocument(HostSession* session, int fd, const std::string& url, const char* file) {
    HostWindow* window = session->window;
    window->instance = &session->instance;
    window->setWindow = session->funcs->setwindow;
    std::string title = WindowTitle(file);
    XtVaSetValues(window->shell, XmNtitle, title.c_str(), nullptr);
    GiveWindowToPlugin(window);
    return StreamDocument(window, *session->funcs, fd, url.c_str());
}

bool OpenAnother(HostSession* session, const char* path) {
    std::string url;
    int fd = OpenDocument(path, &url);
    if (fd < 0) return false;
    EndInstance(session);
    bool shown = StartInstance(session) && ShowDocument(session, fd, url, path);
    if (fd != STDIN_FILENO) close(fd);
    HostNote("opened %s", path);
    return shown;
}

void OpenLater(HostSession* session, const char* path) {
    if (!session || !path || !*path) return;
    session->pending = path;
    XtAppAddTimeOut(session->window->app, 0, OpenPending, session);
}
