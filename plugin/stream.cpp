// stream.cpp - the process-wide plug-in state and the stream buffer.
//
// The browser pushes a document in chunks of any size; the parser later
// pulls it back one byte at a time through GiveAChar. The buffer grows by
// doubling its capacity, so a large stream in small chunks costs linear
// time, while what the parser sees stays exactly "received bytes, one 0
// byte, then end of stream". A chunk that cannot be stored (no memory, or
// the length would leave 32 bits) cuts the stream there: everything before
// it is kept and the cut is remembered for the load driver to show.
#include "plugin/plugin.h"

#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "plugin/driver.h"
#include "viewer/viewer.h"

extern "C" {
int32_t STREAMBUFSIZE = VCAL_STREAM_READY_BYTES;
VcalPluginState gVcalPlugin;
}

namespace {

// First allocation; small calendars fit in it without a second one.
constexpr size_t kInitialCapacity = 4096;
// The buffer, 0 byte included, never passes a signed 32-bit size.
constexpr size_t kMaxCapacity = static_cast<size_t>(VCAL_STREAM_MAX_LENGTH) + 1;

VcalReallocFunc gRealloc = kv_alloc::Realloc;

// Makes room for needed bytes; false (buffer untouched) when none is left.
bool Reserve(size_t needed) {
    VcalPluginState& s = gVcalPlugin;
    if (needed <= s.streamCapacity) return true;
    size_t capacity = s.streamCapacity ? s.streamCapacity : kInitialCapacity;
    while (capacity < needed) capacity = capacity > kMaxCapacity / 2 ? kMaxCapacity : capacity * 2;
    void* block = gRealloc(s.streamBuffer, capacity);
    if (!block && capacity > needed) {
        // The doubled size may be what the heap cannot give; the exact
        // size may still fit.
        capacity = needed;
        block = gRealloc(s.streamBuffer, capacity);
    }
    if (!block) return false;
    s.streamBuffer = static_cast<char*>(block);
    s.streamCapacity = capacity;
    return true;
}

}  // namespace

extern "C" int16_t VcalInitializePlugin(NPP instance, uint16_t mode) {
    VcalPluginState& s = gVcalPlugin;
    s.instance = instance;
    s.mode = mode;
    s.streamBuffer = nullptr;
    s.streamLength = 0;
    s.readPosition = 0;
    s.streamFinished = 0;
    s.streamCut = 0;
    s.stream = nullptr;
    s.streamOpen = 0;
    s.streamSeen = 0;
    s.streamCapacity = 0;
    s.parseTree = nullptr;
    s.lenient = 0;
    s.transferBroken = 0;
    s.announcedLength = 0;
    // versionKnown and versionText belong to the last parse and stay.
    return InitializeGUI();
}

extern "C" void VcalShutdownPlugin(void) {
    VcalPluginState& s = gVcalPlugin;
    // The rows and the tree published for drag-out point into the tree:
    // they go first.
    VcalReleaseLoad();
    if (s.parseTree) DestroyParseTree(&s.parseTree);
    s.parseTree = nullptr;
    kv_alloc::Free(s.streamBuffer);
    s.streamBuffer = nullptr;
    s.streamCapacity = 0;
    s.streamLength = 0;
    s.readPosition = 0;
}

extern "C" int32_t VcalReadData(const void* data, int32_t length) {
    VcalPluginState& s = gVcalPlugin;
    if (!data || length <= 0) return VCAL_READ_STORED;
    // After a refused chunk nothing more is appended: bytes behind a hole
    // would make a document that was never sent.
    if (s.streamCut) return VCAL_READ_REFUSED;
    if (!s.streamBuffer && s.streamLength > 0) return VCAL_READ_REFUSED;  // released
    if (length > VCAL_STREAM_MAX_LENGTH - s.streamLength ||
        !Reserve(static_cast<size_t>(s.streamLength) + static_cast<size_t>(length) + 1)) {
        s.streamCut = 1;
        return VCAL_READ_REFUSED;
    }
    memcpy(s.streamBuffer + s.streamLength, data, static_cast<size_t>(length));
    s.streamLength += length;
    s.streamBuffer[s.streamLength] = '\0';
    return VCAL_READ_STORED;
}

extern "C" void VcalTrimStreamBuffer(void) {
    VcalPluginState& s = gVcalPlugin;
    if (!s.streamBuffer || s.streamLength < 0) return;
    size_t used = static_cast<size_t>(s.streamLength) + 1;
    if (used >= s.streamCapacity) return;
    void* block = gRealloc(s.streamBuffer, used);
    if (!block) return;
    s.streamBuffer = static_cast<char*>(block);
    s.streamCapacity = used;
}

extern "C" void VcalReleaseStreamBuffer(void) {
    VcalPluginState& s = gVcalPlugin;
    kv_alloc::Free(s.streamBuffer);
    s.streamBuffer = nullptr;
    s.streamCapacity = 0;
}

extern "C" int32_t GiveAChar(void* /*stream*/, char* c) {
    VcalPluginState& s = gVcalPlugin;
    // Index streamLength is the 0 byte behind the data, delivered once so
    // that the reader also sees the end as a 0 byte.
    if (!c) return VCAL_ERR_NULL_ARG;
    if (!s.streamBuffer || s.readPosition < 0 || s.readPosition > s.streamLength)
        return VCAL_ERR_END_OF_STREAM;
    *c = s.streamBuffer[s.readPosition++];
    return 0;
}

extern "C" void VcalSetStreamAllocator(VcalReallocFunc allocator) {
    gRealloc = allocator ? allocator : kv_alloc::Realloc;
}
