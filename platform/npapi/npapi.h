/*
 * npapi.h - our declarations of the browser plug-in API, Unix flavour,
 * version 0.9: the records the browser and a plug-in exchange, the codes
 * they return, and the two function tables through which they call each
 * other.
 *
 * The browser hands the plug-in a table of its services (NPNetscapeFuncs)
 * and the plug-in fills a table of its entry points (NPPluginFuncs). Both
 * tables begin with their size in bytes and a version word (major << 8 |
 * minor), so either side can tell how much of the other's table it may
 * read; entries are only ever added at the end.
 *
 * Plain C: shared by the plug-in (C++) and by the host program vcal-view,
 * which plays the browser's part.
 */
#ifndef VCAL_NPAPI_H
#define VCAL_NPAPI_H

#include <stdint.h>
#include <stdio.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ version */

#define NP_VERSION_MAJOR 0
#define NP_VERSION_MINOR 9

/* ------------------------------------------------------------------ basic types */

typedef unsigned char NPBool;
typedef int16_t NPError;  /* result of most calls: one of the NPERR_ codes */
typedef int16_t NPReason; /* why a stream or URL request ended: NPRES_ codes */
typedef char* NPMIMEType; /* a MIME type text such as "text/x-vCalendar" */

/* Result codes of the entry points and services. */
enum {
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INVALID_PLUGIN_ERROR = 6,
    NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8
};

/* Reasons handed to NPP_DestroyStream. */
enum {
    NPRES_DONE = 0,        /* the whole stream was delivered */
    NPRES_NETWORK_ERR = 1, /* the transfer failed part way */
    NPRES_USER_BREAK = 2   /* the user stopped the transfer */
};

/* Display modes of NPP_New: inside a page, or as the whole window. */
enum { NP_EMBED = 1, NP_FULL = 2 };

/* Stream types a plug-in may choose in NPP_NewStream. */
enum {
    NP_NORMAL = 1,    /* bytes pushed through NPP_WriteReady / NPP_Write */
    NP_SEEK = 2,      /* the plug-in pulls byte ranges with NPN_RequestRead */
    NP_ASFILE = 3,    /* pushed, and also stored in a file (NPP_StreamAsFile) */
    NP_ASFILEONLY = 4 /* only the file */
};

/* Values a browser asks a plug-in for (NPP_GetValue / NP_GetValue). */
typedef enum {
    NPPVpluginNameString = 1,       /* value: const char** receiving the name */
    NPPVpluginDescriptionString = 2 /* value: const char** receiving the description */
} NPPVariable;

/* Values a plug-in asks the browser for (NPN_GetValue). */
typedef enum {
    NPNVxDisplay = 1,    /* value: Display** receiving the browser's X display */
    NPNVxtAppContext = 2 /* value: XtAppContext* receiving its Xt application context */
} NPNVariable;

/* ------------------------------------------------------------------ records */

/* One plug-in instance. The browser owns the record; each side keeps its
   own data behind one pointer and never touches the other's. */
typedef struct NPP_t {
    void* pdata; /* the plug-in's private data */
    void* ndata; /* the browser's private data */
} NPP_t;
typedef NPP_t* NPP;

/* A stream of bytes from the browser to the plug-in (or back). */
typedef struct NPStream {
    void* pdata;           /* the plug-in's private data */
    void* ndata;           /* the browser's private data */
    const char* url;       /* where the bytes come from */
    uint32_t end;          /* total length in bytes, 0 when unknown */
    uint32_t lastmodified; /* seconds since 1 January 1970, 0 when unknown */
    void* notifyData;      /* what the plug-in passed to NPN_GetURLNotify */
} NPStream;

/* A list of byte ranges requested from a seekable stream. */
typedef struct NPByteRange {
    int32_t offset; /* negative: counted back from the end */
    uint32_t length;
    struct NPByteRange* next;
} NPByteRange;

/* Data a plug-in hands the browser on NPP_Destroy for a later NPP_New of
   the same page; allocated with NPN_MemAlloc. */
typedef struct NPSavedData {
    int32_t len;
    void* buf;
} NPSavedData;

/* A rectangle in window pixels (edges, not width and height). */
typedef struct NPRect {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
} NPRect;

/* The platform part of NPWindow on X: what the plug-in needs to create its
   widgets in the browser's window. */
enum { NP_SETWINDOW = 1, NP_PRINT = 2 };

typedef struct NPSetWindowCallbackStruct {
    int32_t type;       /* NP_SETWINDOW */
    Display* display;   /* the browser's X display connection */
    Visual* visual;     /* visual of the window */
    Colormap colormap;  /* colormap of the window */
    unsigned int depth; /* depth of the window in bits */
} NPSetWindowCallbackStruct;

/* The area of the page given to an instance; handed to NPP_SetWindow at
   creation and again whenever it moves or changes size. */
typedef struct NPWindow {
    void* window; /* the X window id (a Window stored in the pointer) */
    int32_t x;    /* position relative to the page, pixels */
    int32_t y;
    uint32_t width; /* size, pixels */
    uint32_t height;
    NPRect clipRect; /* visible part, in page coordinates */
    void* ws_info;   /* NPSetWindowCallbackStruct* on X */
} NPWindow;

/* Printing: either the plug-in prints the whole page (full) or its area of
   a page the browser prints (embed). */
typedef struct NPFullPrint {
    NPBool pluginPrinted; /* set by the plug-in when it printed */
    NPBool printOne;      /* print one copy without a dialog */
    void* platformPrint;  /* NPPrintCallbackStruct* on X */
} NPFullPrint;

typedef struct NPEmbedPrint {
    NPWindow window;     /* the area on the printed page */
    void* platformPrint; /* NPPrintCallbackStruct* on X */
} NPEmbedPrint;

typedef struct NPPrint {
    uint16_t mode; /* NP_FULL or NP_EMBED */
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
} NPPrint;

typedef struct NPPrintCallbackStruct {
    int32_t type; /* NP_PRINT */
    FILE* fp;     /* PostScript goes here */
} NPPrintCallbackStruct;

/* ------------------------------------------------------------------ plug-in calls */

/* What the plug-in offers; the browser finds these in NPPluginFuncs. */
typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
                                  char* argn[], char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream,
                                        NPBool seekable, uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                                    void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason,
                                     void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void* value);

/* The plug-in's table, filled by NP_Initialize. */
typedef struct NPPluginFuncs {
    uint16_t size;    /* bytes of the table the plug-in filled */
    uint16_t version; /* (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR */
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event; /* null: the plug-in takes no events */
    NPP_URLNotifyProcPtr urlnotify;
    void* javaClass; /* the plug-in's Java class, or null */
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
} NPPluginFuncs;

/* ------------------------------------------------------------------ browser services */

/* What the browser offers; the plug-in finds these in NPNetscapeFuncs. */
typedef NPError (*NPN_GetURLProcPtr)(NPP instance, const char* url, const char* window);
typedef NPError (*NPN_PostURLProcPtr)(NPP instance, const char* url, const char* window,
                                      uint32_t len, const char* buf, NPBool file);
typedef NPError (*NPN_RequestReadProcPtr)(NPStream* stream, NPByteRange* rangeList);
typedef NPError (*NPN_NewStreamProcPtr)(NPP instance, NPMIMEType type, const char* window,
                                        NPStream** stream);
typedef int32_t (*NPN_WriteProcPtr)(NPP instance, NPStream* stream, int32_t len, void* buffer);
typedef NPError (*NPN_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPN_StatusProcPtr)(NPP instance, const char* message);
typedef const char* (*NPN_UserAgentProcPtr)(NPP instance);
typedef void* (*NPN_MemAllocProcPtr)(uint32_t size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef uint32_t (*NPN_MemFlushProcPtr)(uint32_t size);
typedef void (*NPN_ReloadPluginsProcPtr)(NPBool reloadPages);
typedef void* (*NPN_GetJavaEnvProcPtr)(void);
typedef void* (*NPN_GetJavaPeerProcPtr)(NPP instance);
typedef NPError (*NPN_GetURLNotifyProcPtr)(NPP instance, const char* url, const char* target,
                                           void* notifyData);
typedef NPError (*NPN_PostURLNotifyProcPtr)(NPP instance, const char* url, const char* target,
                                            uint32_t len, const char* buf, NPBool file,
                                            void* notifyData);
typedef NPError (*NPN_GetValueProcPtr)(NPP instance, NPNVariable variable, void* value);
typedef NPError (*NPN_SetValueProcPtr)(NPP instance, NPPVariable variable, void* value);
typedef void (*NPN_InvalidateRectProcPtr)(NPP instance, NPRect* rect);
typedef void (*NPN_InvalidateRegionProcPtr)(NPP instance, void* region);
typedef void (*NPN_ForceRedrawProcPtr)(NPP instance);

/* The browser's table, handed to NP_Initialize. A plug-in reads an entry
   only when it lies within size. */
typedef struct NPNetscapeFuncs {
    uint16_t size;    /* bytes of the table the browser filled */
    uint16_t version; /* (major << 8) | minor of the browser's API */
    NPN_GetURLProcPtr geturl;
    NPN_PostURLProcPtr posturl;
    NPN_RequestReadProcPtr requestread;
    NPN_NewStreamProcPtr newstream;
    NPN_WriteProcPtr write;
    NPN_DestroyStreamProcPtr destroystream;
    NPN_StatusProcPtr status;
    NPN_UserAgentProcPtr uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_MemFlushProcPtr memflush;
    NPN_ReloadPluginsProcPtr reloadplugins;
    NPN_GetJavaEnvProcPtr getJavaEnv;
    NPN_GetJavaPeerProcPtr getJavaPeer;
    NPN_GetURLNotifyProcPtr geturlnotify;
    NPN_PostURLNotifyProcPtr posturlnotify;
    NPN_GetValueProcPtr getvalue;
    NPN_SetValueProcPtr setvalue;
    NPN_InvalidateRectProcPtr invalidaterect;
    NPN_InvalidateRegionProcPtr invalidateregion;
    NPN_ForceRedrawProcPtr forceredraw;
} NPNetscapeFuncs;

/* ------------------------------------------------------------------ exports */

/* The Unix entry points a browser looks up with dlsym after loading the
   plug-in, before any instance exists. */
typedef const char* (*NP_GetMIMEDescriptionFunc)(void);
typedef NPError (*NP_GetValueFunc)(void* future, NPPVariable variable, void* value);
typedef NPError (*NP_InitializeFunc)(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
typedef NPError (*NP_ShutdownFunc)(void);

/* "type:suffixes:description" entries separated by ";". */
const char* NP_GetMIMEDescription(void);
/* Values that exist before any instance: NPPVpluginNameString and
   NPPVpluginDescriptionString. */
NPError NP_GetValue(void* future, NPPVariable variable, void* value);
/* Keeps the browser's services, fills the plug-in's table. */
NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
NPError NP_Shutdown(void);

/* The plug-in's side, reached through NPPluginFuncs. */
const char* NPP_GetMIMEDescription(void);
NPError NPP_Initialize(void);
void NPP_Shutdown(void);
void* NPP_GetJavaClass(void);
NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                char* argv[], NPSavedData* saved);
NPError NPP_Destroy(NPP instance, NPSavedData** save);
NPError NPP_SetWindow(NPP instance, NPWindow* window);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                      uint16_t* stype);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
int32_t NPP_WriteReady(NPP instance, NPStream* stream);
int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
void NPP_Print(NPP instance, NPPrint* platformPrint);
NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value);

/* The browser's services as the plug-in calls them: each forwards to the
   table kept by NP_Initialize. */
void NPN_Version(int* pluginMajor, int* pluginMinor, int* browserMajor, int* browserMinor);
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPError NPN_GetURL(NPP instance, const char* url, const char* window);
NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32_t len,
                    const char* buf, NPBool file);
NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList);
NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer);
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPN_Status(NPP instance, const char* message);
const char* NPN_UserAgent(NPP instance);
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* ptr);
uint32_t NPN_MemFlush(uint32_t size);
void NPN_ReloadPlugins(NPBool reloadPages);
void* NPN_GetJavaEnv(void);
void* NPN_GetJavaPeer(NPP instance);

#ifdef __cplusplus
}
#endif

#endif /* VCAL_NPAPI_H */
