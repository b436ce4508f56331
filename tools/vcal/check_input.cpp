/*
 * check_input.cpp - the input of `vcal check`, read piece by piece.
 *
 * A check needs no tree, so it need not hold the input whole either: the
 * file is read in pieces into one reused buffer, which the parser reads
 * in place through the engine's chunked memory source. The buffer stays
 * in the processor's caches and no memory the size of the file is ever
 * touched, so the check runs close to the speed of reading the file. The
 * notes on the bytes that stop the reader are gathered from the pieces as
 * they pass, and from the rest of the input once the parser has stopped.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/vcal/cli.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_parser.h"

namespace vcalcli {
namespace {

/* Big enough that a call to read() costs nothing per byte, small enough
   to stay in the second-level cache. */
constexpr size_t kPieceSize = 256u << 10;
/* What the source reports to the parser when read() fails: any code that
   is not one of the engine's; the parse ends with it and the failure is
   reported as unreadable input. */
constexpr int32_t kReadFailed = -1;

constexpr uint64_t kNone = UINT64_MAX;

struct Piecewise {
    int fd = -1;
    /* A regular file can be read again: the line of a stop byte is then
       counted afterwards, in the rare input that has one, instead of
       counting the line feeds of every piece on the way. */
    bool seekable = false;
    std::vector<char> piece;
    uint64_t offset = 0;    /* bytes in the pieces before the current one */
    uint64_t lineFeeds = 0; /* the same, in line feeds (counted when not seekable) */
    uint64_t endByteAt = kNone;
    uint64_t nulByteAt = kNone;
    bool ended = false;
    int readErrno = 0;
    StopBytes* stops = nullptr;
    std::string* copy = nullptr; /* the start of an input that cannot be read again */

    bool BothFound() const { return endByteAt != kNone && nulByteAt != kNone; }

    void Scan(const char* at, size_t size) {
        for (auto [stop, where, line] : {std::tuple{'\xFF', &endByteAt, &stops->endByteLine},
                                         std::tuple{'\0', &nulByteAt, &stops->nulByteLine}}) {
            if (*where != kNone) continue;
            const void* found = std::memchr(at, stop, size);
            if (found == nullptr) continue;
            const size_t in = static_cast<size_t>(static_cast<const char*>(found) - at);
            *where = offset + in;
            if (!seekable)
                *line = 1 + lineFeeds + static_cast<uint64_t>(std::count(at, at + in, '\n'));
        }
        if (!seekable && !BothFound())
            lineFeeds += static_cast<uint64_t>(std::count(at, at + size, '\n'));
        if (!seekable && copy != nullptr && copy->size() < kPipeCopyBytes)
            copy->append(at, std::min(size, kPipeCopyBytes - copy->size()));
        offset += size;
    }

    /* The next piece: its size, 0 at the end, -1 after a read error. */
    ssize_t Read() {
        if (ended) return readErrno != 0 ? -1 : 0;
        for (;;) {
            const ssize_t got = read(fd, piece.data(), piece.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended = true;
                if (got < 0) readErrno = errno;
                return got;
            }
            Scan(piece.data(), static_cast<size_t>(got));
            return got;
        }
    }

    /* What the parser did not read is still looked through for notes;
       then the lines of the stop bytes found in a regular file. */
    void Finish() {
        while (!BothFound() && Read() > 0) {}
        if (!seekable || readErrno != 0) return;
        if (endByteAt != kNone) stops->endByteLine = LineAt(endByteAt);
        if (nulByteAt != kNone) stops->nulByteLine = LineAt(nulByteAt);
    }

    uint64_t LineAt(uint64_t target) {
        uint64_t line = 1;
        for (uint64_t at = 0; at < target;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), target - at));
            const ssize_t got = pread(fd, piece.data(), want, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            line += static_cast<uint64_t>(std::count(piece.data(), piece.data() + got, '\n'));
            at += static_cast<uint64_t>(got);
        }
        return line;
    }
};

int32_t NextPiece(void* context, const char** next, const char** end) {
    auto* input = static_cast<Piecewise*>(context);
    const ssize_t got = input->Read();
    if (got < 0) return kReadFailed;
    if (got == 0) return VCAL_ERR_END_OF_STREAM;
    *next = input->piece.data();
    *end = input->piece.data() + got;
    return VCAL_OK;
}

bool Open(const std::string& path, int* fd, std::string* error) {
    if (path == kStdinName) {
        *fd = STDIN_FILENO;
        return true;
    }
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (*fd >= 0) return true;
    *error = std::strerror(errno);
    return false;
}

/* Large inputs show a progress line on a terminal, which needs the line
   total in advance: those are read whole. */
bool WantsProgress(int fd) {
    struct stat info {};
    return isatty(STDERR_FILENO) && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<uint64_t>(info.st_size) >= kProgressMinBytes;
}

void NoteStops(const std::string& bytes, StopBytes* stops) {
    for (auto [stop, line] :
         {std::pair{'\xFF', &stops->endByteLine}, std::pair{'\0', &stops->nulByteLine}}) {
        const size_t at = bytes.find(stop);
        if (at != std::string::npos)
            *line = 1 + static_cast<uint64_t>(std::count(
                            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }
}

}  // namespace

bool CheckInput(const std::string& path, bool quiet, Parsed* out, StopBytes* stops,
                std::string* error, std::string* pipeCopy) {
    *stops = StopBytes{};
    pipeCopy->clear();
    int fd = -1;
    if (!Open(path, &fd, error)) return false;
    const bool owned = fd != STDIN_FILENO;
    if (!quiet && WantsProgress(fd)) {
        if (owned) close(fd);
        std::string bytes;
        if (!ReadInput(path, &bytes, error)) return false;
        CheckBytes(path, bytes, quiet, out);
        NoteStops(bytes, stops);
        if (!owned) pipeCopy->assign(bytes, 0, std::min(bytes.size(), kPipeCopyBytes));
        return true;
    }

    Piecewise input;
    input.fd = fd;
    struct stat info {};
    input.seekable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lseek(fd, 0, SEEK_CUR) == 0;
    input.piece.resize(kPieceSize);
    input.stops = stops;
    input.copy = pipeCopy;
    vCal_ChunkStream source{{nullptr, nullptr}, NextPiece, &input};
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    out->code = vCal_CheckStream(&source, vCal_ChunkNextByte, &errors, &warnings, nullptr, nullptr,
                                 &versionFound, version, &out->counts);
    out->delivered = out->counts.treeDelivered != 0;
    TakeTexts(errors, warnings, versionFound, version, out);
    input.Finish();
    if (owned) close(fd);
    if (input.readErrno != 0) {
        *error = std::strerror(input.readErrno);
        return false;
    }
    return true;
}

}  // namespace vcalcli
