// loader.cpp - loading the plug-in and the browser services vcal-view offers.
//
// A Unix browser loads a plug-in with dlopen, looks up four entry points
// and hands NP_Initialize a table of its own services. vcal-view offers
// the services a viewer needs: memory (malloc/free), the user agent, the
// API version (in the table), status texts (shown with --verbose) and the
// X display and Xt application context through NPN_GetValue. Every other
// service answers that it is not supported, as a browser does for a
// request it cannot serve.
#include "host/host.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char kUserAgent[] = "vcal-view/1.0";
constexpr uint16_t kBrowserVersion = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;

Display* gDisplay = nullptr;
XtAppContext gApp = nullptr;

extern "C" void* HostMemAlloc(uint32_t size) { return malloc(size); }

extern "C" void HostMemFree(void* ptr) { free(ptr); }

extern "C" uint32_t HostMemFlush(uint32_t) {
    return 0;  // nothing cached that could be given back
}

extern "C" const char* HostUserAgent(NPP) { return kUserAgent; }

extern "C" void HostStatus(NPP, const char* message) {
    HostNote("status: %s", message ? message : "");
}

extern "C" NPError HostGetValue(NPP, NPNVariable variable, void* value) {
    if (!value) return NPERR_GENERIC_ERROR;
    switch (variable) {
    case NPNVxDisplay:
        *static_cast<Display**>(value) = gDisplay;
        return gDisplay ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
    case NPNVxtAppContext:
        *static_cast<XtAppContext*>(value) = gApp;
        return gApp ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
    }
    return NPERR_GENERIC_ERROR;
}

// ----- services vcal-view does not offer

extern "C" NPError NoGetURL(NPP, const char*, const char*) { return NPERR_GENERIC_ERROR; }
extern "C" NPError NoPostURL(NPP, const char*, const char*, uint32_t, const char*, NPBool) {
    return NPERR_GENERIC_ERROR;
}
extern "C" NPError NoRequestRead(NPStream*, NPByteRange*) { return NPERR_GENERIC_ERROR; }
extern "C" NPError NoNewStream(NPP, NPMIMEType, const char*, NPStream** stream) {
    if (stream) *stream = nullptr;
    return NPERR_GENERIC_ERROR;
}
extern "C" int32_t NoWrite(NPP, NPStream*, int32_t, void*) { return -1; }
extern "C" NPError NoDestroyStream(NPP, NPStream*, NPReason) { return NPERR_GENERIC_ERROR; }
extern "C" void NoReloadPlugins(NPBool) {}
extern "C" void* NoJavaEnv(void) { return nullptr; }
extern "C" void* NoJavaPeer(NPP) { return nullptr; }
extern "C" NPError NoGetURLNotify(NPP, const char*, const char*, void*) {
    return NPERR_GENERIC_ERROR;
}
extern "C" NPError NoPostURLNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool,
                                   void*) {
    return NPERR_GENERIC_ERROR;
}
extern "C" NPError NoSetValue(NPP, NPPVariable, void*) { return NPERR_GENERIC_ERROR; }
extern "C" void NoInvalidateRect(NPP, NPRect*) {}
extern "C" void NoInvalidateRegion(NPP, void*) {}
extern "C" void NoForceRedraw(NPP) {}

// One line on standard error, in the program's name.
__attribute__((format(printf, 1, 0))) void Report(const char* format, va_list args) {
    fputs("vcal-view: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

template <typename T>
bool FindEntry(void* handle, const char* name, const char* path, T* entry) {
    *entry = reinterpret_cast<T>(dlsym(handle, name));
    if (!*entry) HostError("%s is not a browser plug-in: it lacks %s", path, name);
    return *entry != nullptr;
}

}  // namespace

bool gHostVerbose = false;

void HostError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
}

void HostNote(const char* format, ...) {
    if (!gHostVerbose) return;
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
}

bool LoadPlugin(const char* path, PluginModule* module) {
    // A bare file name means the file here, as for any other file argument;
    // dlopen would instead search the library path for it.
    std::string file = strchr(path, '/') ? path : std::string("./") + path;
    // Symbols are bound at once, so a plug-in with a missing dependency is
    // reported here rather than crashing in the middle of a call.
    module->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle) {
        const char* why = dlerror();
        HostError("cannot load the plug-in %s: %s", path, why ? why : "unknown error");
        return false;
    }
    return FindEntry(module->handle, "NP_GetMIMEDescription", path, &module->getMimeDescription) &&
           FindEntry(module->handle, "NP_GetValue", path, &module->getValue) &&
           FindEntry(module->handle, "NP_Initialize", path, &module->initialize) &&
           FindEntry(module->handle, "NP_Shutdown", path, &module->shutdown);
}

void InitBrowserFuncs(NPNetscapeFuncs* funcs, Display* display, XtAppContext app) {
    gDisplay = display;
    gApp = app;
    memset(funcs, 0, sizeof *funcs);
    funcs->size = sizeof *funcs;
    funcs->version = kBrowserVersion;
    funcs->geturl = NoGetURL;
    funcs->posturl = NoPostURL;
    funcs->requestread = NoRequestRead;
    funcs->newstream = NoNewStream;
    funcs->write = NoWrite;
    funcs->destroystream = NoDestroyStream;
    funcs->status = HostStatus;
    funcs->uagent = HostUserAgent;
    funcs->memalloc = HostMemAlloc;
    funcs->memfree = HostMemFree;
    funcs->memflush = HostMemFlush;
    funcs->reloadplugins = NoReloadPlugins;
    funcs->getJavaEnv = NoJavaEnv;
    funcs->getJavaPeer = NoJavaPeer;
    funcs->geturlnotify = NoGetURLNotify;
    funcs->posturlnotify = NoPostURLNotify;
    funcs->getvalue = HostGetValue;
    funcs->setvalue = NoSetValue;
    funcs->invalidaterect = NoInvalidateRect;
    funcs->invalidateregion = NoInvalidateRegion;
    funcs->forceredraw = NoForceRedraw;
}
