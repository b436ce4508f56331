// npn.cpp - the browser's services as the plug-in calls them.
//
// NP_Initialize hands over the browser's table; we keep a copy of the
// entries that lie within the size the browser declared and clear the
// rest, so an older or smaller table is never read past its end. Each
// NPN_ function forwards to its entry, and answers "not supported" (or
// nothing) when the browser did not provide one. The plug-in itself only
// uses NPN_MemAlloc and NPN_MemFree.
#include "plugin/plugin.h"

#include <algorithm>
#include <cstring>

namespace {

NPNetscapeFuncs gBrowser;

}  // namespace

extern "C" void VcalSetBrowserFuncs(const NPNetscapeFuncs* funcs) {
    memset(&gBrowser, 0, sizeof gBrowser);
    if (!funcs) return;
    // Copy only whole entries that the browser's declared size covers.
    const size_t limit = std::min<size_t>(funcs->size, sizeof gBrowser);
    gBrowser.size = funcs->size;
    gBrowser.version = funcs->version;
#define VCAL_KEEP(field)                                                   \
    if (offsetof(NPNetscapeFuncs, field) + sizeof gBrowser.field <= limit) \
        gBrowser.field = funcs->field;
    VCAL_KEEP(geturl)
    VCAL_KEEP(posturl)
    VCAL_KEEP(requestread)
    VCAL_KEEP(newstream)
    VCAL_KEEP(write)
    VCAL_KEEP(destroystream)
    VCAL_KEEP(status)
    VCAL_KEEP(uagent)
    VCAL_KEEP(memalloc)
    VCAL_KEEP(memfree)
    VCAL_KEEP(memflush)
    VCAL_KEEP(reloadplugins)
    VCAL_KEEP(getJavaEnv)
    VCAL_KEEP(getJavaPeer)
    VCAL_KEEP(geturlnotify)
    VCAL_KEEP(posturlnotify)
    VCAL_KEEP(getvalue)
    VCAL_KEEP(setvalue)
    VCAL_KEEP(invalidaterect)
    VCAL_KEEP(invalidateregion)
    VCAL_KEEP(forceredraw)
#undef VCAL_KEEP
}

extern "C" void NPN_Version(int* pluginMajor, int* pluginMinor, int* browserMajor,
                            int* browserMinor) {
    if (pluginMajor) *pluginMajor = NP_VERSION_MAJOR;
    if (pluginMinor) *pluginMinor = NP_VERSION_MINOR;
    if (browserMajor) *browserMajor = gBrowser.version >> 8;
    if (browserMinor) *browserMinor = gBrowser.version & 0xFF;
}

extern "C" NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
    if (!gBrowser.getvalue) return NPERR_GENERIC_ERROR;
    return gBrowser.getvalue(instance, variable, value);
}

extern "C" NPError NPN_GetURL(NPP instance, const char* url, const char* window) {
    if (!gBrowser.geturl) return NPERR_GENERIC_ERROR;
    return gBrowser.geturl(instance, url, window);
}

extern "C" NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32_t len,
                               const char* buf, NPBool file) {
    if (!gBrowser.posturl) return NPERR_GENERIC_ERROR;
    return gBrowser.posturl(instance, url, window, len, buf, file);
}

extern "C" NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList) {
    if (!gBrowser.requestread) return NPERR_GENERIC_ERROR;
    return gBrowser.requestread(stream, rangeList);
}

extern "C" NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* window,
                                 NPStream** stream) {
    if (!gBrowser.newstream) return NPERR_GENERIC_ERROR;
    return gBrowser.newstream(instance, type, window, stream);
}

extern "C" int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer) {
    if (!gBrowser.write) return -1;
    return gBrowser.write(instance, stream, len, buffer);
}

extern "C" NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    if (!gBrowser.destroystream) return NPERR_GENERIC_ERROR;
    return gBrowser.destroystream(instance, stream, reason);
}

extern "C" void NPN_Status(NPP instance, const char* message) {
    if (gBrowser.status) gBrowser.status(instance, message);
}

extern "C" const char* NPN_UserAgent(NPP instance) {
    return gBrowser.uagent ? gBrowser.uagent(instance) : nullptr;
}

extern "C" void* NPN_MemAlloc(uint32_t size) {
    return gBrowser.memalloc ? gBrowser.memalloc(size) : nullptr;
}

extern "C" void NPN_MemFree(void* ptr) {
    if (gBrowser.memfree) gBrowser.memfree(ptr);
}

extern "C" uint32_t NPN_MemFlush(uint32_t size) {
    return gBrowser.memflush ? gBrowser.memflush(size) : 0;
}

extern "C" void NPN_ReloadPlugins(NPBool reloadPages) {
    if (gBrowser.reloadplugins) gBrowser.reloadplugins(reloadPages);
}

extern "C" void* NPN_GetJavaEnv(void) {
    return gBrowser.getJavaEnv ? gBrowser.getJavaEnv() : nullptr;
}

extern "C" void* NPN_GetJavaPeer(NPP instance) {
    return gBrowser.getJavaPeer ? gBrowser.getJavaPeer(instance) : nullptr;
}
