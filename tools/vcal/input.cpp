/*
 * input.cpp - reading an input and parsing it.
 *
 * A tree is parsed from the input read in pieces into one reused buffer,
 * which the parser reads in place through the engine's chunked memory
 * source: no copy of the input stands beside the tree, and reading ends
 * where the parser stops pulling. Only a progress line on a terminal needs
 * the line total first, so that input is read whole. The progress callback
 * of the parser carries no user pointer, hence the one file-local progress
 * state.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kvlib/kv_date.h"
#include "tools/vcal/cli.h"
#include "tools/vcal/parallel.h"
#include "tools/vcal/repair.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_parser.h"

namespace vcalcli {
namespace {

constexpr size_t kReadChunk = 1 << 16;
/* The parser reports progress as 0 to 30 (the first of three job steps). */
constexpr uint32_t kParserProgressScale = 30;
constexpr uint32_t kPercent = 100;

struct ProgressState {
    const std::string* name = nullptr;
    int shown = -1;
};
ProgressState g_progress;

int32_t ShowProgress(int32_t /*task*/, int32_t /*steps*/, int32_t /*step*/, uint32_t value) {
    int percent =
        static_cast<int>(std::min(value, kParserProgressScale) * kPercent / kParserProgressScale);
    if (percent != g_progress.shown) {
        g_progress.shown = percent;
        std::fprintf(stderr, "\r%s: %s: reading %3d%%", kProgram, g_progress.name->c_str(),
                     percent);
        std::fflush(stderr);
    }
    return 0;
}

void ClearProgress() {
    if (g_progress.shown < 0) return;
    /* Overwrite the progress line with blanks so later messages start clean. */
    size_t width = std::strlen(kProgram) + g_progress.name->size() + sizeof(": : reading 100%");
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(width), "");
    std::fflush(stderr);
    g_progress = ProgressState{};
}

bool ReadAll(int fd, std::string* bytes, std::string* error) {
    // A regular file is read straight into a string of its size; a pipe,
    // or a file that grows meanwhile, in chunks behind what is there.
    struct stat info {};
    size_t expected = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        expected = static_cast<size_t>(info.st_size);
    bytes->resize(expected);
    size_t have = 0;
    char probe[kReadChunk];
    for (;;) {
        // Past the expected size, a chunk of its own tells whether more is
        // coming, so a file read to its end is never copied again.
        const bool room = have < bytes->size();
        ssize_t got =
            room ? read(fd, &(*bytes)[have], bytes->size() - have) : read(fd, probe, sizeof probe);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = std::strerror(errno);
            bytes->clear();
            return false;
        }
        if (!room) bytes->append(probe, static_cast<size_t>(got));
        have += static_cast<size_t>(got);
    }
    bytes->resize(have);
    return true;
}

struct CodeName {
    int32_t code;
    const char* text;
};
constexpr CodeName kCodeTexts[] = {
    {VCAL_ERR_BROKEN_BLOCK, "broken block structure, reading stopped there"},
    {VCAL_ERR_UNCLOSED_CALENDAR, "the input ends inside a VCALENDAR (no END:VCALENDAR)"},
    {VCAL_ERR_NO_BEGIN_VCALENDAR, "no BEGIN:VCALENDAR line"},
    {VCAL_ERR_NO_KEPT_CALENDAR, "no VCALENDAR block was closed and kept"},
    {VCAL_ERR_BAD_VERSION, "VERSION is not 1.0"},
    {VCAL_ERR_PARSE_ERRORS, "errors in the data"},
    {VCAL_ERR_NO_MEMORY, "out of memory"},
    {VCAL_ERR_NO_LINE, "the reader delivered no line"},
    {VCAL_ERR_BAD_PROPERTY_STR, "a property without a usable value"},
    {VCAL_ERR_BAD_CLASS, "CLASS value not known"},
    {VCAL_ERR_BAD_DATETIME, "malformed date-time"},
    {VCAL_ERR_BAD_DAY, "day out of range"},
    {VCAL_ERR_BAD_HOUR, "hour above 23"},
    {VCAL_ERR_BAD_MINUTE, "minute above 59"},
    {VCAL_ERR_BAD_MONTH, "month out of range"},
    {VCAL_ERR_YEAR_OUT_OF_RANGE, "year outside 1991-2099"},
    {VCAL_ERR_NO_CALENDAR, "no calendar to write"},
    {KV_DATE_ERR_DAY_PAST_MONTH, "a date past the end of its month"},
};

}  // namespace

Parsed::~Parsed() {
    if (tree != nullptr) DestroyParseTree(&tree);
}

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    bytes->clear();
    if (path == kStdinName) return ReadAll(STDIN_FILENO, bytes, error);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = ReadAll(fd, bytes, error);
    close(fd);
    return ok;
}

namespace {

/* The line total the progress values are scaled by: counted only when a
   progress line is shown, as it costs a pass over the input. */
bool StartProgress(const std::string& name, std::string_view bytes, bool quiet,
                   uint32_t* lineTotal) {
    bool progress = !quiet && bytes.size() >= kProgressMinBytes && isatty(STDERR_FILENO);
    *lineTotal = 0;
    if (!progress) return false;
    size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (!bytes.empty() && bytes.back() != '\n') ++lines;
    *lineTotal = static_cast<uint32_t>(std::min<size_t>(lines, UINT32_MAX));
    g_progress = ProgressState{&name, -1};
    return true;
}

}  // namespace

void TakeTexts(char* errors, char* warnings, int32_t versionFound, const char* version,
               Parsed* out) {
    out->errors = errors != nullptr ? errors : "";
    out->warnings = warnings != nullptr ? warnings : "";
    std::free(errors);
    std::free(warnings);
    out->versionFound = versionFound != 0;
    out->version.assign(version, strnlen(version, VCAL_PARSER_VERSION_SIZE));
}

namespace {

enum class Keep { kTree, kCountsOnly };

/* The parse of bytes from memory, into a tree or (for a check) into
   counts only; the progress line, texts and version are handled alike. */
void RunParser(const std::string& name, std::string_view input, bool quiet, Keep keep,
               Parsed* out) {
    // A file written in UTF-16 or with a UTF-8 byte-order mark is read as
    // the plain UTF-8 it stands for; plain input is read where it lies.
    std::string utf8;
    char* converted = nullptr;
    size_t convertedSize = 0;
    if (vCal_InputToUtf8(input.data(), input.size(), &converted, &convertedSize, nullptr) == 0 &&
        converted != nullptr) {
        utf8.assign(converted, convertedSize);
    }
    std::free(converted);
    const std::string_view bytes = converted != nullptr ? std::string_view(utf8) : input;
    vCal_MemoryStream source{bytes.data(), bytes.data() + bytes.size()};
    uint32_t lineTotal = 0;
    const bool progress = StartProgress(name, bytes, quiet, &lineTotal);
    const vCal_ProgressFunc report = progress ? ShowProgress : nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    if (keep == Keep::kTree && report == nullptr) {
        out->code =
            vCal_ParseTreeFromMemory(&out->tree, bytes.data(), bytes.size(), &errors, &warnings,
                                     &versionFound, version, WorkerCount(), nullptr);
        out->delivered = out->tree != nullptr;
    } else if (keep == Keep::kTree) {
        out->code =
            vCal_ParseTreeFromStreamGet(&out->tree, &source, vCal_MemoryNextByte, &errors,
                                        &warnings, report, &lineTotal, &versionFound, version, 0);
        out->delivered = out->tree != nullptr;
    } else {
        out->code = vCal_CheckStream(&source, vCal_MemoryNextByte, &errors, &warnings, report,
                                     &lineTotal, &versionFound, version, &out->counts);
        out->delivered = out->counts.treeDelivered != 0;
    }
    if (progress) ClearProgress();
    TakeTexts(errors, warnings, versionFound, version, out);
}

}  // namespace

void ParseBytes(const std::string& name, const std::string& bytes, bool quiet, Parsed* out) {
    RunParser(name, bytes, quiet, Keep::kTree, out);
}

void CheckBytes(const std::string& name, const std::string& bytes, bool quiet, Parsed* out) {
    RunParser(name, bytes, quiet, Keep::kCountsOnly, out);
}

namespace {

/* Big enough that a call to read() costs nothing per byte, small enough
   to stay in the second-level cache. */
constexpr size_t kPieceSize = 256u << 10;
/* What the piece source reports to the parser when read() fails: no code
   of the engine's, so the parse ends with it. */
constexpr int32_t kReadFailed = -1;
/* Enough of the start of an input to tell its encoding. */
constexpr size_t kEncodingProbe = 4;

std::string g_currentInput = "-";

struct Pieces {
    int fd = -1;
    std::string* copy = nullptr; /* what passed, up to kRepairCopyBytes */
    std::vector<char> piece;
    size_t firstSize = 0; /* the first piece, read ahead to tell the encoding */
    bool firstPending = false;
    int readErrno = 0;

    ssize_t ReadPiece() {
        for (;;) {
            const ssize_t got = read(fd, piece.data(), piece.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) readErrno = errno;
            return got;
        }
    }
};

int32_t NextPiece(void* context, const char** next, const char** end) {
    auto* input = static_cast<Pieces*>(context);
    ssize_t got = 0;
    if (input->firstPending) {
        input->firstPending = false;
        got = static_cast<ssize_t>(input->firstSize);
    } else {
        got = input->ReadPiece();
    }
    if (got < 0) return kReadFailed;
    if (got == 0) return VCAL_ERR_END_OF_STREAM;
    if (input->copy != nullptr && input->copy->size() <= kRepairCopyBytes)
        input->copy->append(input->piece.data(), static_cast<size_t>(got));
    *next = input->piece.data();
    *end = input->piece.data() + got;
    return VCAL_OK;
}

/* An input whose start is 0x00 bytes to a good part (a binary file, or
   zeros from a device) is refused before it is read any further. A stray
   0x00 in a text file is no such sign: the repair reads past it and keeps
   the items around it, so the file is read. */
constexpr size_t kTextProbe = 4096;
constexpr size_t kMostZerosPerByte = 64;  // at most one 0x00 in 64 bytes

bool LooksLikeText(const char* data, size_t size) {
    const size_t probe = std::min(size, kTextProbe);
    if (probe > 0 && data[0] == '\0') return false;
    const size_t zeros = static_cast<size_t>(std::count(data, data + probe, '\0'));
    return zeros <= probe / kMostZerosPerByte;
}

bool WantsProgress(int fd, bool quiet) {
    struct stat info {};
    return !quiet && isatty(STDERR_FILENO) && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<uint64_t>(info.st_size) >= kProgressMinBytes;
}

/* A file this large is read whole, on several threads, and its blocks
   parsed side by side (vCal_ParseTreeFromMemory); below it, one piece
   after the other on the calling thread is as fast. */
constexpr uint64_t kWholeReadBytes = 4u << 20;
/* Beyond this the parse's line numbers could wrap, and it reads on one
   thread anyway. */
constexpr uint64_t kMostWholeReadBytes = UINT32_MAX;

void Reset(Parsed* parsed);

/* The parse of a large regular file mapped whole, its blocks read side by
   side; false (nothing kept, the file offset unmoved) when that way does
   not apply: a small file, one thread, input that is not plain text, a
   file that cannot be mapped, or one that changed while it was read. */
bool ParseWhole(int fd, Parsed* out) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) < kWholeReadBytes ||
        static_cast<uint64_t>(info.st_size) > kMostWholeReadBytes)
        return false;
    const unsigned threads = WorkerCount();
    if (threads < 2) return false;
    // What the start says (another encoding, or no text at all) is for the
    // piece-by-piece read to act on, before the rest is read.
    char start[kTextProbe];
    const ssize_t probed = pread(fd, start, sizeof start, 0);
    if (probed <= 0 ||
        vCal_InputEncoding(start, std::min(static_cast<size_t>(probed), kEncodingProbe), nullptr) !=
            VCAL_INPUT_PLAIN ||
        !LooksLikeText(start, static_cast<size_t>(probed)))
        return false;
    const size_t size = static_cast<size_t>(info.st_size);
    const MappedFile mapped(fd, size);
    if (mapped.Data() == nullptr) return false;
    RunParser(CurrentInput(), std::string_view(mapped.Data(), size), true, Keep::kTree, out);
    // A file cut short or grown while it was read is read again, in pieces.
    struct stat after {};
    if (mapped.Cut() || fstat(fd, &after) != 0 || after.st_size != info.st_size) {
        Reset(out);
        return false;
    }
    return true;
}

void ParsePieces(int fd, Parsed* out, int* readErrno, bool* notText, std::string* copy) {
    Pieces input;
    input.fd = fd;
    input.copy = copy;
    input.piece.resize(kPieceSize);
    const ssize_t first = input.ReadPiece();
    input.firstSize = first > 0 ? static_cast<size_t>(first) : 0;
    input.firstPending = first >= 0;
    vCal_ChunkStream pieces{{nullptr, nullptr}, NextPiece, &input};
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    // A file written in UTF-16 or with a UTF-8 byte-order mark is read
    // through the converting source; plain input from the pieces in place.
    const bool plain =
        vCal_InputEncoding(input.piece.data(), std::min(input.firstSize, kEncodingProbe),
                           nullptr) == VCAL_INPUT_PLAIN;
    if (plain && !LooksLikeText(input.piece.data(), input.firstSize)) {
        *notText = true;
        return;
    }
    if (plain) {
        out->code =
            vCal_ParseTreeFromStreamGet(&out->tree, &pieces, vCal_ChunkNextByte, &errors, &warnings,
                                        nullptr, nullptr, &versionFound, version, 0);
    } else {
        vCal_Utf8Stream utf8{};
        vCal_Utf8StreamOpen(&utf8, &pieces, vCal_ChunkNextByte);
        out->code =
            vCal_ParseTreeFromStreamGet(&out->tree, &utf8, vCal_Utf8NextByte, &errors, &warnings,
                                        nullptr, nullptr, &versionFound, version, 0);
        vCal_Utf8StreamClose(&utf8);
    }
    out->delivered = out->tree != nullptr;
    TakeTexts(errors, warnings, versionFound, version, out);
    *readErrno = input.readErrno;
}

}  // namespace

void SetCurrentInput(const std::string& name) { g_currentInput = name; }
const std::string& CurrentInput() { return g_currentInput; }

namespace {

/* The strict read; *copy (may be null) receives the start of the input,
   up to a little more than kRepairCopyBytes. */
bool ReadStrict(const std::string& path, const ReadOptions& options, Parsed* out,
                std::string* copy) {
    int fd = STDIN_FILENO;
    if (path != kStdinName) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            out->readError = std::strerror(errno);
            Complain(path, "cannot read: " + out->readError);
            return false;
        }
    }
    const bool owned = fd != STDIN_FILENO;
    if (WantsProgress(fd, options.quiet)) {
        std::string bytes;
        std::string error;
        const bool read = ReadAll(fd, &bytes, &error);
        if (owned) close(fd);
        if (!read) {
            out->readError = error;
            Complain(path, "cannot read: " + error);
            return false;
        }
        ParseBytes(path, bytes, options.quiet, out);
        if (copy != nullptr) *copy = std::move(bytes);
        return true;
    }
    int readErrno = 0;
    bool notText = false;
    // Standard input may stand anywhere in its file and is kept for a
    // repair as it passes: it is read in pieces whatever it is.
    if (!owned || copy != nullptr || !ParseWhole(fd, out))
        ParsePieces(fd, out, &readErrno, &notText, copy);
    if (owned) close(fd);
    if (notText) {
        out->readError = "not a text file (0x00 bytes near its start)";
        Complain(path, "cannot read: " + out->readError);
        return false;
    }
    if (readErrno != 0) {
        if (out->tree != nullptr) DestroyParseTree(&out->tree);
        out->readError = std::strerror(readErrno);
        Complain(path, "cannot read: " + out->readError);
        return false;
    }
    return true;
}

/* A parse that needs no repair: the repair passes such a text through as
   it is, so its result is the strict one. */
bool Clean(const Parsed& parsed) {
    return parsed.tree != nullptr && parsed.code == 0 && parsed.errors.empty() &&
           parsed.warnings.empty();
}

void Reset(Parsed* parsed) {
    if (parsed->tree != nullptr) DestroyParseTree(&parsed->tree);
    parsed->code = 0;
    parsed->errors.clear();
    parsed->warnings.clear();
    parsed->versionFound = false;
    parsed->version.clear();
    parsed->delivered = false;
    parsed->counts = vCal_StreamCounts{};
    parsed->readError.clear();
    parsed->repairDropped = 0;
}

}  // namespace

/* The lenient read reads strictly first, in pieces: most files parse
   cleanly and need nothing more, and reading them costs no copy and stops
   where the parser stops. Only a file the strict parser finds fault with
   is read again, whole, repaired and parsed; standard input, which cannot
   be read again, is kept for that up to kRepairCopyBytes. */
bool ReadAndParse(const std::string& path, const ReadOptions& options, Parsed* out) {
    SetCurrentInput(path);
    const bool fromStdin = path == kStdinName;
    struct stat info {};
    if (!fromStdin && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        const auto size = static_cast<uint64_t>(info.st_size);
        PrepareHeapFor(size, size >= kWholeReadBytes ? WorkerCount() : 1);
    }
    std::string copy;
    if (!ReadStrict(path, options, out, options.strict || !fromStdin ? nullptr : &copy))
        return false;
    if (options.strict || Clean(*out)) return true;
    // A strict read that ran out of memory stopped early: what it kept is
    // part of the input, and repairing that part would pass for the whole.
    if (out->code == VCAL_ERR_NO_MEMORY) return true;
    if (fromStdin && copy.size() > kRepairCopyBytes) {
        Complain(path, "more than " + std::to_string(kRepairCopyBytes >> 20) +
                           " MiB on standard input: read as it is, without repairs (give it "
                           "as a file to have it repaired)");
        return true;
    }
    Reset(out);
    if (!fromStdin) return ReadRepairAndParse(path, options.quiet, out, &out->repairDropped);
    RepairAndParse(path, std::move(copy), options.quiet, out, &out->repairDropped);
    return true;
}

int ParseStatus(const std::string& name, const Parsed& parsed, bool* usable) {
    if (parsed.code == VCAL_ERR_NO_MEMORY) {
        /* What was read may be kept, but not the whole input. */
        *usable = false;
        Complain(name, CodeText(parsed.code));
        return kExitUnusable;
    }
    *usable = parsed.tree != nullptr;
    if (parsed.tree == nullptr) {
        Complain(name, "nothing usable: " + CodeText(parsed.code));
        return kExitContent;
    }
    if (parsed.repairDropped > 0) {
        Complain(name, std::to_string(parsed.repairDropped) +
                           (parsed.repairDropped == 1 ? " item" : " items") +
                           " could not be kept by the repair (see 'vcal repair')");
        return kExitContent;
    }
    if (parsed.code == 0 && parsed.errors.empty()) return kExitOk;
    std::string what = parsed.code != 0 && parsed.code != VCAL_ERR_PARSE_ERRORS
                           ? CodeText(parsed.code)
                           : std::string("the parser reported errors");
    Complain(name, what + " (see 'vcal check')");
    return kExitContent;
}

std::string CodeText(int32_t code) {
    for (const CodeName& entry : kCodeTexts) {
        if (entry.code == code) return entry.text;
    }
    return "engine code " + std::to_string(code);
}

}  // namespace vcalcli
