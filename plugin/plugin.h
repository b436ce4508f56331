/*
 * plugin.h - private header of the plug-in layer: the process-wide state
 * shared by the entry points, the stream buffer and the load driver.
 *
 * One instance lives at a time. The browser may create further instances
 * while one lives; they are refused (NPP_New returns NPERR_GENERIC_ERROR)
 * so that destroying any instance can never free the buffer, the tree or
 * the widgets the living one shows.
 *
 * The stream buffer always holds the received bytes followed by one 0
 * byte; GiveAChar hands them to the parser, then the 0 byte, then
 * VCAL_ERR_END_OF_STREAM on every further call.
 */
#ifndef VCAL_PLUGIN_PLUGIN_H
#define VCAL_PLUGIN_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "npapi/npapi.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes offered on every NPP_WriteReady (0x0FFFFFFF). Exported. */
extern int32_t STREAMBUFSIZE;
enum { VCAL_STREAM_READY_BYTES = 268435455 };

/* Longest stream kept: the buffer (bytes plus the 0 byte) must stay within
   a signed 32-bit length. A chunk that would pass it is refused. */
enum { VCAL_STREAM_MAX_LENGTH = INT32_MAX - 1 };

/* Size of the instance data block NPP_New allocates with NPN_MemAlloc. */
enum { VCAL_INSTANCE_DATA_SIZE = 4 };

/* Size of the version text buffer, "1.0" and its 0 byte fit easily. */
enum { VCAL_VERSION_TEXT_SIZE = 8 };

/* Results of VcalReadData. */
enum {
    VCAL_READ_STORED = 0, /* chunk appended (or empty chunk ignored) */
    VCAL_READ_REFUSED = 1 /* no memory, or the stream would grow too long */
};

typedef struct VcalPluginState {
    NPP instance;           /* the live instance, null when none lives */
    uint16_t mode;          /* display mode of the last NPP_New; kept only */
    char* streamBuffer;     /* owned: received bytes + one 0 byte; null while empty */
    int32_t streamLength;   /* received bytes, the 0 byte not counted */
    int32_t readPosition;   /* next byte GiveAChar delivers */
    int32_t streamFinished; /* 1 once the stream ended */
    int32_t streamCut;      /* 1 when a chunk was refused: the buffer holds only
                              what came before it, later chunks are refused too */
    NPStream* stream;       /* the stream the instance accepted */
    int32_t streamOpen;     /* 1 between its NPP_NewStream and NPP_DestroyStream */
    int32_t streamSeen;     /* 1 once this instance accepted a stream: a second
                              stream is refused, the first one stays shown */
    size_t streamCapacity;  /* bytes allocated for streamBuffer */
    PTreeHandle parseTree;  /* owned: the tree the load driver built, or null */
    int32_t versionKnown;   /* set by each parse, survives VcalInitializePlugin */
    char versionText[VCAL_VERSION_TEXT_SIZE];
    int32_t lenient;          /* 1 when the page asked for lenient reading (VCAL_EMBED_LENIENT) */
    int32_t transferBroken;   /* 1 when the browser ended the stream with a reason other than
                               NPRES_DONE, or before the length it announced */
    uint32_t announcedLength; /* the stream's end field: its length when known, else 0 */
} VcalPluginState;

/* The <embed> attribute (NPP_New argn/argv) that switches lenient reading
   on: the stream is repaired before it is parsed, the items the parser
   kept are shown even when it reported errors, and every calendar of the
   document is shown. Without it (or with a value VCAL_EMBED_OFF_VALUES
   lists) the plug-in reads strictly: a failed parse shows no rows and only
   the first calendar is shown. The name is matched without regard to case,
   as browsers match attribute names. */
#define VCAL_EMBED_LENIENT "lenient"

/* The one plug-in state of the process, zeroed at load time. */
extern VcalPluginState gVcalPlugin;

/* Resets the stream and tree part of the state for a new instance (the
   version fields stay) and clears the viewer (InitializeGUI); returns its
   result, 0. Does not free a buffer or tree still held: NPP_New makes sure
   none is. */
int16_t VcalInitializePlugin(NPP instance, uint16_t mode);

/* Destroys the parse tree and frees the stream buffer, if present. */
void VcalShutdownPlugin(void);

/* Appends length bytes at data to the stream buffer. A null pointer or a
   length of 0 or less is ignored (VCAL_READ_STORED). VCAL_READ_REFUSED when
   memory ran out or the stream would pass VCAL_STREAM_MAX_LENGTH, and for
   every chunk after such a refusal: the bytes stored before stay, and
   streamCut is set. */
int32_t VcalReadData(const void* data, int32_t length);
/* Gives back the buffer's room beyond the received bytes and their 0 byte
   (the capacity grew by doubling) once no more bytes come: the load that
   follows holds the tree and the rows beside it. Nothing changes when the
   allocator cannot shrink the block. */
void VcalTrimStreamBuffer(void);
/* Frees the received bytes once the load no longer reads them;
   streamLength still counts them, and VcalReadData refuses to append
   behind bytes that are gone. */
void VcalReleaseStreamBuffer(void);

/* The parser's byte source over the stream buffer; the stream pointer is not
   used. 0 with *c set, or VCAL_ERR_END_OF_STREAM once the received
   bytes and the 0 byte behind them were delivered, or when nothing was
   received; VCAL_ERR_NULL_ARG for a null c. Exported. */
int32_t GiveAChar(void* stream, char* c);

/* The load driver: parses the finished stream and fills the viewer. */
void VcalStreamFinished(void);

/* Keeps a copy of the browser's service table for the NPN_ forwarders:
   the entries within its declared size, the others cleared (a forwarder
   whose entry is missing answers "not supported"). Null forgets the table. */
void VcalSetBrowserFuncs(const NPNetscapeFuncs* funcs);

/* Test hook: the allocator the stream buffer grows with (realloc by
   default). Tests set it to simulate exhaustion; null restores realloc. */
typedef void* (*VcalReallocFunc)(void* block, size_t size);
void VcalSetStreamAllocator(VcalReallocFunc allocator);

#ifdef __cplusplus
}
#endif

#endif /* VCAL_PLUGIN_PLUGIN_H */
