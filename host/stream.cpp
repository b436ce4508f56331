// stream.cpp - handing a document to the plug-in as a browser stream.
//
// A browser pushes what arrives from the network: it asks the plug-in how
// much it can take (NPP_WriteReady), hands over at most that (NPP_Write)
// and offers again later whatever the plug-in did not take. vcal-view does
// the same with the bytes it reads from a file or a pipe, in chunks of at
// most kMaxChunk bytes, and ends the stream with NPRES_DONE, or with
// NPRES_NETWORK_ERR when reading failed or the plug-in gave up.
#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kMaxChunk = 64 * 1024;
// A plug-in that is not ready is offered the data again after the events
// are handled; after this many offers without progress the stream ends.
constexpr int kMaxNotReadyRounds = 1000;
constexpr useconds_t kNotReadyPauseMicroseconds = 1000;

// Reads up to size bytes; the count, 0 at the end, -1 on an error.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
    for (;;) {
        ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

bool StreamDocument(HostWindow* window, const NPPluginFuncs& funcs, int fd, const char* url) {
    NPStream stream{};
    stream.url = url;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        stream.end = static_cast<uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
        stream.lastmodified = static_cast<uint32_t>(info.st_mtime);
    }
    uint16_t type = NP_NORMAL;
    NPError err =
        funcs.newstream(window->instance, const_cast<char*>(kVcalMimeType), &stream, 0, &type);
    HostNote("NPP_NewStream: %d", err);
    if (err != NPERR_NO_ERROR) {
        HostError("the plug-in refused the document (code %d)", err);
        return false;
    }
    if (type != NP_NORMAL)
        HostNote("the plug-in asked for stream type %u; the bytes are pushed all the same", type);

    std::unique_ptr<char[]> buffer(new char[kMaxChunk]);
    int32_t offset = 0;   // bytes the plug-in took so far
    int32_t pending = 0;  // bytes read but not yet taken, at buffer[taken..]
    int32_t taken = 0;
    bool atEnd = false;
    NPReason reason = NPRES_DONE;
    int notReady = 0;
    int writes = 0;
    // Lets the plug-in catch up; false (stream to be ended) when it never does.
    auto waitForPlugin = [&]() {
        if (++notReady > kMaxNotReadyRounds) {
            HostError("the plug-in takes no more data; the document is cut at %d bytes", offset);
            reason = NPRES_NETWORK_ERR;
            return false;
        }
        while (XtAppPending(window->app)) XtAppProcessEvent(window->app, XtIMAll);
        usleep(kNotReadyPauseMicroseconds);
        return true;
    };
    while (!atEnd || pending > 0) {
        int32_t ready = funcs.writeready(window->instance, &stream);
        if (ready <= 0) {
            if (!waitForPlugin()) break;
            continue;
        }
        if (pending == 0 && !atEnd) {
            ssize_t n = ReadSome(fd, buffer.get(), static_cast<size_t>(std::min(ready, kMaxChunk)));
            if (n < 0) {
                HostError("error reading %s: %s", url, strerror(errno));
                reason = NPRES_NETWORK_ERR;
                break;
            }
            if (n == 0) {
                atEnd = true;
                continue;
            }
            pending = static_cast<int32_t>(n);
            taken = 0;
        }
        int32_t len = std::min(pending, ready);
        int32_t written = funcs.write(window->instance, &stream, offset, len, buffer.get() + taken);
        ++writes;
        if (written < 0) {
            HostNote("NPP_Write: the plug-in ended the stream at %d bytes", offset);
            reason = NPRES_NETWORK_ERR;
            break;
        }
        written = std::min(written, len);
        if (written == 0) {
            // Took nothing although it said it was ready: offer again later.
            if (!waitForPlugin()) break;
            continue;
        }
        notReady = 0;
        if (written > INT32_MAX - offset) {
            HostError("%s is too large for a stream (over %d bytes)", url, INT32_MAX);
            reason = NPRES_NETWORK_ERR;
            break;
        }
        offset += written;
        taken += written;
        pending -= written;
    }
    err = funcs.destroystream(window->instance, &stream, reason);
    HostNote("NPP_DestroyStream after %d bytes in %d writes (reason %d): %d", offset, writes,
             reason, err);
    return true;
}
