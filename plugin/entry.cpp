// entry.cpp - the plug-in's face to the browser: the Unix load-time entry
// points (NP_*) and the instance calls (NPP_*).
//
// All state is process-wide (plugin.h), so only one instance may live at a
// time. A further NPP_New while one lives is refused, and every call made
// for an instance other than the live one leaves the shared state alone;
// destroying such an instance frees only its own instance data. This way
// no instance can free the buffer, tree or widgets another one shows, and
// after the live instance is destroyed a new one can start.
#include "plugin/plugin.h"

#include <algorithm>
#include <cstddef>

#include <strings.h>

#include "viewer/viewer.h"

namespace {

constexpr const char kMimeDescription[] = "text/x-vCalendar:vcs:VCal Viewer";
constexpr const char kPluginName[] = "vCal plugin";
constexpr const char kPluginDescription[] = "This plugins displays vCal";

// The smallest tables accepted: on the 32-bit systems the API was made for
// these are the browser's table up to getvalue and the plug-in's table up
// to javaClass. Tables report their size in their first field.
constexpr uint16_t kMinBrowserTableSize = 72;
constexpr uint16_t kMinPluginTableSize = 52;
constexpr uint16_t kPluginVersion = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
constexpr int kVersionMajorShift = 8;

// The part of the plug-in table NP_Initialize fills.
constexpr size_t kPluginTableFilled = offsetof(NPPluginFuncs, javaClass) + sizeof(void*);

static_assert(offsetof(NPPluginFuncs, size) == 0 && offsetof(NPNetscapeFuncs, size) == 0,
              "both tables begin with their size");
static_assert(offsetof(NPPluginFuncs, version) == 2 && offsetof(NPNetscapeFuncs, version) == 2,
              "the version word follows the size");
static_assert(sizeof(void*) != 4 || kPluginTableFilled == kMinPluginTableSize,
              "on 32-bit systems the filled plug-in table is the classic 52 bytes");
static_assert(sizeof(void*) != 4 ||
                  offsetof(NPNetscapeFuncs, getvalue) + sizeof(void*) == kMinBrowserTableSize,
              "on 32-bit systems the browser table up to getvalue is the classic 72 bytes");
static_assert(sizeof(NPNetscapeFuncs) >= kMinBrowserTableSize &&
                  sizeof(NPPluginFuncs) >= kMinPluginTableSize,
              "our tables hold at least what is checked for");

bool IsLive(NPP instance) { return instance && instance == gVcalPlugin.instance; }

// Values of the lenient attribute that leave it off; any other value, the
// empty one included (<embed lenient>), turns it on.
constexpr const char* kOffValues[] = {"false", "no", "off", "0", "strict"};

bool SameWord(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Whether the page's attributes ask for lenient reading. argc comes from
// the browser: a negative count, or null lists, mean no attributes.
bool AsksForLenient(int16_t argc, char* argn[], char* argv[]) {
    if (argc <= 0 || !argn) return false;
    bool lenient = false;
    for (int16_t i = 0; i < argc; ++i) {
        if (!argn[i] || !SameWord(argn[i], VCAL_EMBED_LENIENT)) continue;
        const char* value = argv ? argv[i] : nullptr;
        lenient = true;
        if (value)
            for (const char* off : kOffValues)
                if (SameWord(value, off)) lenient = false;
    }
    return lenient;
}

// Fills the entries of the browser's plug-in table that lie within the size
// the browser declared; a short table is never written past its end.
void FillPluginTable(NPPluginFuncs* table) {
    const size_t limit = std::min<size_t>(table->size, kPluginTableFilled);
    size_t filled = offsetof(NPPluginFuncs, newp);
#define VCAL_PUT(field, value)                                           \
    if (offsetof(NPPluginFuncs, field) + sizeof table->field <= limit) { \
        table->field = value;                                            \
        filled = offsetof(NPPluginFuncs, field) + sizeof table->field;   \
    }
    VCAL_PUT(newp, NPP_New)
    VCAL_PUT(destroy, NPP_Destroy)
    VCAL_PUT(setwindow, NPP_SetWindow)
    VCAL_PUT(newstream, NPP_NewStream)
    VCAL_PUT(destroystream, NPP_DestroyStream)
    VCAL_PUT(asfile, NPP_StreamAsFile)
    VCAL_PUT(writeready, NPP_WriteReady)
    VCAL_PUT(write, NPP_Write)
    VCAL_PUT(print, NPP_Print)
    VCAL_PUT(event, nullptr)  // events reach the widgets through Xt
    VCAL_PUT(urlnotify, nullptr)
    VCAL_PUT(javaClass, NPP_GetJavaClass())
#undef VCAL_PUT
    table->size = static_cast<uint16_t>(filled);
    table->version = kPluginVersion;
}

}  // namespace

// ------------------------------------------------------------------ load time

extern "C" const char* NP_GetMIMEDescription(void) { return NPP_GetMIMEDescription(); }

extern "C" NPError NP_GetValue(void* /*future*/, NPPVariable variable, void* value) {
    return NPP_GetValue(nullptr, variable, value);
}

extern "C" NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs) {
    if (!browserFuncs || !pluginFuncs || browserFuncs->size < kMinBrowserTableSize ||
        pluginFuncs->size < kMinPluginTableSize)
        return NPERR_INVALID_FUNCTABLE_ERROR;
    if ((browserFuncs->version >> kVersionMajorShift) > NP_VERSION_MAJOR)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    VcalSetBrowserFuncs(browserFuncs);
    FillPluginTable(pluginFuncs);
    return NPP_Initialize();
}

extern "C" NPError NP_Shutdown(void) {
    NPP_Shutdown();
    VcalSetBrowserFuncs(nullptr);
    return NPERR_NO_ERROR;
}

// ------------------------------------------------------------------ plug-in calls

extern "C" const char* NPP_GetMIMEDescription(void) { return kMimeDescription; }

extern "C" NPError NPP_GetValue(NPP /*instance*/, NPPVariable variable, void* value) {
    if (!value) return NPERR_GENERIC_ERROR;
    switch (variable) {
    case NPPVpluginNameString:
        *static_cast<const char**>(value) = kPluginName;
        return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
        *static_cast<const char**>(value) = kPluginDescription;
        return NPERR_NO_ERROR;
    }
    return NPERR_GENERIC_ERROR;
}

extern "C" NPError NPP_Initialize(void) { return NPERR_NO_ERROR; }

extern "C" void* NPP_GetJavaClass(void) { return nullptr; }

extern "C" void NPP_Shutdown(void) {
    // The plug-in is being unloaded: its icons go back to the X server, or
    // every load would leave another set there. A viewer the browser has
    // not taken down yet still draws them, so then they stay.
    if (!gVcalViewer.rootFrame) DestroyIcons();
}

extern "C" NPError NPP_New(NPMIMEType /*pluginType*/, NPP instance, uint16_t mode, int16_t argc,
                           char* argn[], char* argv[], NPSavedData* /*saved*/) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (gVcalPlugin.instance) return NPERR_GENERIC_ERROR;  // one live instance at a time
    // No instance lives, so whatever is still held is nobody's; releasing
    // it keeps the reset below from dropping it.
    VcalShutdownPlugin();
    void* data = NPN_MemAlloc(VCAL_INSTANCE_DATA_SIZE);
    instance->pdata = data;
    VcalInitializePlugin(instance, mode);
    gVcalPlugin.lenient = AsksForLenient(argc, argn, argv) ? 1 : 0;
    if (!data) {
        // The browser treats the instance as never created and will not
        // destroy it: it must not block the next one.
        gVcalPlugin.instance = nullptr;
        return NPERR_OUT_OF_MEMORY_ERROR;
    }
    return NPERR_NO_ERROR;
}

extern "C" NPError NPP_Destroy(NPP instance, NPSavedData** /*save*/) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (instance->pdata) {
        NPN_MemFree(instance->pdata);
        instance->pdata = nullptr;
    }
    if (!IsLive(instance)) return NPERR_NO_ERROR;
    // The widgets belong to the browser's window, which it may hand to the
    // next instance: the viewer this instance built goes with it.
    VcalDestroyViewer();
    VcalShutdownPlugin();
    gVcalPlugin.instance = nullptr;
    gVcalPlugin.stream = nullptr;
    gVcalPlugin.streamOpen = 0;
    return NPERR_NO_ERROR;
}

extern "C" NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (!IsLive(instance)) return NPERR_GENERIC_ERROR;
    // Browsers also report a window going away with an empty description;
    // without a window and its display there is nothing to build in.
    if (window && window->window && window->ws_info) VcalSetWindow(window);
    return NPERR_NO_ERROR;
}

extern "C" NPError NPP_NewStream(NPP instance, NPMIMEType /*type*/, NPStream* stream,
                                 NPBool /*seekable*/, uint16_t* /*stype*/) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (!IsLive(instance)) return NPERR_GENERIC_ERROR;
    // One document per instance: a second stream would be parsed from where
    // the first parse stopped and mix into the tree on show. It is refused;
    // the first document stays on show.
    if (gVcalPlugin.streamSeen) return NPERR_GENERIC_ERROR;
    gVcalPlugin.streamSeen = 1;
    gVcalPlugin.streamOpen = 1;
    gVcalPlugin.stream = stream;
    gVcalPlugin.announcedLength = stream ? stream->end : 0;
    // The stream type stays the browser's default: bytes pushed to NPP_Write.
    return NPERR_NO_ERROR;
}

extern "C" int32_t NPP_WriteReady(NPP /*instance*/, NPStream* /*stream*/) { return STREAMBUFSIZE; }

extern "C" int32_t NPP_Write(NPP instance, NPStream* stream, int32_t /*offset*/, int32_t len,
                             void* buffer) {
    // -1 makes the browser end the stream; what was stored so far is kept
    // and parsed when it does.
    if (!IsLive(instance) || !gVcalPlugin.streamOpen || stream != gVcalPlugin.stream || len < 0)
        return -1;
    if (VcalReadData(buffer, len) != VCAL_READ_STORED) return -1;
    return len;
}

extern "C" NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (!IsLive(instance) || !gVcalPlugin.streamOpen || stream != gVcalPlugin.stream)
        return NPERR_GENERIC_ERROR;
    gVcalPlugin.streamOpen = 0;
    // Whatever the reason, a broken transfer included, what arrived is
    // shown; the viewer says when it is not the whole document.
    uint32_t received = static_cast<uint32_t>(gVcalPlugin.streamLength);
    if (reason != NPRES_DONE ||
        (gVcalPlugin.announcedLength && received < gVcalPlugin.announcedLength))
        gVcalPlugin.transferBroken = 1;
    VcalStreamFinished();
    return NPERR_NO_ERROR;
}

extern "C" void NPP_StreamAsFile(NPP /*instance*/, NPStream* /*stream*/, const char* /*fname*/) {}

extern "C" void NPP_Print(NPP /*instance*/, NPPrint* /*platformPrint*/) {}
