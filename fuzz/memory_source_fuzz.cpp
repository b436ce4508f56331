// memory_source_fuzz.cpp - the reader's in-place path for
// vCal_MemoryNextByte against the one-byte-per-call path it replaces.
//
// The input is copied into a heap block of exactly its size (so the
// sanitizers see any read behind it) and read twice: through a plain
// callback of this file that delivers one byte per call, and through a
// vCal_MemoryStream. Line by line, by filling passes, by a mixture of
// both with bytes pulled by hand in between, by a whole parse and by the
// tree-less parse, every result must be the same on both sides: codes,
// lines, look-ahead bytes, line counts, texts, version, the tree down to
// each property line and flag, and the position the source is left at.
// The same readings also go through a vCal_ChunkStream that hands the
// input over in runs of sizes picked by its first byte. Any difference
// stops the process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"

namespace {

constexpr size_t kMostSteps = 1 << 14;
constexpr size_t kFillRoomExtra = VCAL_LINE_FILL_PASS + VCAL_LINE_FILL_SLACK;

struct CallFeed {
    const char* data;
    size_t size;
    size_t position;
};

int32_t PullOne(void* stream, char* byte) {
    auto* feed = static_cast<CallFeed*>(stream);
    if (feed->position >= feed->size) return VCAL_ERR_END_OF_STREAM;
    *byte = feed->data[feed->position++];
    return VCAL_OK;
}

// Runs of the input for the chunked source: sizes taken in turn from a
// short list picked by the input's first byte, each run copied into a heap
// block of exactly its size, so that a read past a run is caught.
struct ChunkFeed {
    const char* data;
    size_t size;
    size_t handedOut = 0;
    size_t turn = 0;
    const size_t* sizes = nullptr;
    size_t sizeCount = 0;
    std::vector<char*> runs;

    ChunkFeed(const char* d, size_t n) : data(d), size(n) {}
    ChunkFeed(const ChunkFeed&) = delete;
    ChunkFeed& operator=(const ChunkFeed&) = delete;
    ~ChunkFeed() {
        for (char* run : runs) free(run);
    }
};

constexpr size_t kSplits[][4] = {
    {1, 1, 1, 1}, {1, 2, 3, 5}, {7, 16, 17, 64}, {64, 1, 100, 3}, {4096, 4096, 4096, 4096}};

int32_t Refill(void* context, const char** next, const char** end) {
    auto* feed = static_cast<ChunkFeed*>(context);
    if (feed->handedOut >= feed->size) return VCAL_ERR_END_OF_STREAM;
    size_t n = feed->sizes[feed->turn++ % feed->sizeCount];
    if (n > feed->size - feed->handedOut) n = feed->size - feed->handedOut;
    char* run = static_cast<char*>(malloc(n));
    fuzz::Require(run != nullptr, "out of memory");
    memcpy(run, feed->data + feed->handedOut, n);
    feed->runs.push_back(run);
    feed->handedOut += n;
    *next = run;
    *end = run + n;
    return VCAL_OK;
}

enum class Kind { kCallback, kMemory, kChunks };

// One side: a stream, its callback, and where it stands.
struct Side {
    CallFeed call;
    vCal_MemoryStream memory;
    ChunkFeed feed;
    vCal_ChunkStream chunks;
    const char* start;
    Kind kind;

    Side(const char* data, size_t size, Kind how)
        : call{data, size, 0}, memory{data, data + size},
          feed(data, size), chunks{{nullptr, nullptr}, Refill, &feed}, start(data), kind(how) {
        const size_t pick =
            size == 0 ? 0
                      : static_cast<unsigned char>(data[0]) % (sizeof kSplits / sizeof kSplits[0]);
        feed.sizes = kSplits[pick];
        feed.sizeCount = sizeof kSplits[0] / sizeof kSplits[0][0];
    }
    void* stream() {
        switch (kind) {
        case Kind::kMemory: return &memory;
        case Kind::kChunks: return &chunks;
        case Kind::kCallback: break;
        }
        return &call;
    }
    vCal_NextByteGetFunc pull() const {
        switch (kind) {
        case Kind::kMemory: return vCal_MemoryNextByte;
        case Kind::kChunks: return vCal_ChunkNextByte;
        case Kind::kCallback: break;
        }
        return PullOne;
    }
    size_t position() const {
        switch (kind) {
        case Kind::kMemory: return static_cast<size_t>(memory.next - start);
        case Kind::kChunks:
            return feed.handedOut - static_cast<size_t>(chunks.memory.end - chunks.memory.next);
        case Kind::kCallback: break;
        }
        return call.position;
    }
};

using fuzz::Put;
using fuzz::PutBytes;
using fuzz::PutTree;

// Lines until the reader stops, and one call more (the end must stick).
void ReadLines(Side* side, std::string* log) {
    char lookAhead = 0;
    uint32_t counter = 0;
    int ends = 0;
    for (size_t n = 0; n < kMostSteps && ends < 2; ++n) {
        char* line = nullptr;
        const int32_t code =
            vCal_GetALineFromStream(side->stream(), side->pull(), &line, &lookAhead, &counter);
        Put(log, static_cast<uint32_t>(code));
        Put(log, line);
        Put(log, static_cast<unsigned char>(lookAhead));
        Put(log, counter);
        Put(log, side->position());
        free(line);
        if (code != VCAL_OK) ++ends;
    }
}

// One filling pass into an exact-size buffer holding `kept`; the text,
// the byte and the flags it leaves are logged. Returns the code.
int32_t Pass(Side* side, std::string* kept, char* current, uint32_t* counter, int32_t* complete,
             std::string* log) {
    uint16_t length = static_cast<uint16_t>(kept->size());
    const size_t room = length + kFillRoomExtra;
    char* buffer = static_cast<char*>(malloc(room));
    fuzz::Require(buffer != nullptr, "out of memory");
    memcpy(buffer, kept->data(), kept->size());
    const int32_t code = vCal_FillLineBuffer(side->stream(), side->pull(), buffer, current, counter,
                                             &length, complete);
    fuzz::Require(length < room && buffer[length] == '\0', "filling pass left its buffer");
    kept->assign(buffer, length);
    free(buffer);
    Put(log, static_cast<uint32_t>(code));
    PutBytes(log, kept->data(), kept->size());
    Put(log, static_cast<unsigned char>(*current));
    Put(log, static_cast<uint32_t>(*complete));
    Put(log, *counter);
    Put(log, side->position());
    return code;
}

// The classic filling loop: per line 77 bytes grown by 76 until whole; a
// 0 byte that cut a line is replaced by a fresh byte.
void FillLines(Side* side, std::string* log) {
    uint32_t counter = 0;
    char current = 0;
    int32_t code = side->pull()(side->stream(), &current);
    Put(log, static_cast<uint32_t>(code));
    Put(log, static_cast<unsigned char>(current));
    for (size_t steps = 0; code == VCAL_OK && steps < kMostSteps;) {
        if (current == '\0') {
            code = side->pull()(side->stream(), &current);
            Put(log, static_cast<uint32_t>(code));
            Put(log, static_cast<unsigned char>(current));
            if (code != VCAL_OK) break;
        }
        if (current == '\0' || current == '\xFF') break;
        std::string kept;
        int32_t complete = 0;
        while (complete == 0 && steps++ < kMostSteps) {
            const size_t before = kept.size();
            code = Pass(side, &kept, &current, &counter, &complete, log);
            if (code != VCAL_OK || kept.size() == before) return;
            if (complete == 0 && (current == '\0' || current == '\xFF')) break;
        }
    }
}

// Lines, filling passes and bytes pulled by hand, in an order drawn from
// the input itself, sharing one look-ahead byte and one line counter.
void Mixed(Side* side, const uint8_t* data, size_t size, std::string* log) {
    char lookAhead = 0;
    uint32_t counter = 0;
    int ends = 0;
    for (size_t n = 0; n < kMostSteps && ends < 2; ++n) {
        const unsigned op = size == 0 ? 0 : (data[n % size] ^ static_cast<unsigned>(n)) % 4;
        int32_t code = VCAL_OK;
        if (op == 0 || op == 1) {
            char* line = nullptr;
            code =
                vCal_GetALineFromStream(side->stream(), side->pull(), &line, &lookAhead, &counter);
            Put(log, line);
            free(line);
        } else if (op == 2) {
            if (lookAhead == '\0') code = side->pull()(side->stream(), &lookAhead);
            if (code == VCAL_OK) {
                std::string kept;
                int32_t complete = 0;
                code = Pass(side, &kept, &lookAhead, &counter, &complete, log);
            }
        } else {
            char byte = 0;
            code = side->pull()(side->stream(), &byte);
            if (code == VCAL_OK) lookAhead = byte;
        }
        Put(log, op);
        Put(log, static_cast<uint32_t>(code));
        Put(log, static_cast<unsigned char>(lookAhead));
        Put(log, counter);
        Put(log, side->position());
        if (code != VCAL_OK) ++ends;
    }
}

void Parse(Side* side, std::string* log) {
    fuzz::TreeParse parse;
    const int32_t code = vCal_ParseTreeFromStreamGet(
        &parse.tree, side->stream(), side->pull(), &parse.errors, &parse.warnings, nullptr, nullptr,
        &parse.versionFound, parse.version, 0);
    Put(log, side->position());
    parse.Log(code, log);
}

void Check(Side* side, std::string* log) {
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = -1;
    char version[VCAL_PARSER_VERSION_SIZE];
    memset(version, 'v', sizeof version);
    vCal_StreamCounts counts{};
    const int32_t code = vCal_CheckStream(side->stream(), side->pull(), &errors, &warnings, nullptr,
                                          nullptr, &versionFound, version, &counts);
    Put(log, static_cast<uint32_t>(code));
    Put(log, errors);
    Put(log, warnings);
    Put(log, static_cast<uint32_t>(versionFound));
    PutBytes(log, version, strnlen(version, sizeof version));
    Put(log, side->position());
    for (uint64_t n : {counts.calendarsRead, counts.calendarsKept, counts.eventsRead,
                       counts.eventsKept, counts.todosRead, counts.todosKept})
        Put(log, n);
    Put(log, static_cast<uint32_t>(counts.treeDelivered));
    free(errors);
    free(warnings);
}

template <typename Reading>
void Compare(const char* bytes, size_t size, const char* what, Reading reading) {
    Side call(bytes, size, Kind::kCallback);
    Side memory(bytes, size, Kind::kMemory);
    Side chunks(bytes, size, Kind::kChunks);
    std::string callLog;
    std::string memoryLog;
    std::string chunkLog;
    reading(&call, &callLog);
    reading(&memory, &memoryLog);
    reading(&chunks, &chunkLog);
    fuzz::Require(memory.memory.end == bytes + size, "the memory record's end moved");
    fuzz::Require(callLog == memoryLog, what);
    fuzz::Require(callLog == chunkLog, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* bytes = static_cast<char*>(malloc(size == 0 ? 1 : size));
    if (bytes == nullptr) return 0;
    memcpy(bytes, data, size);
    Compare(bytes, size, "lines differ between the sources", ReadLines);
    Compare(bytes, size, "filling passes differ between the sources", FillLines);
    Compare(bytes, size, "mixed reading differs between the sources",
            [data, size](Side* side, std::string* log) { Mixed(side, data, size, log); });
    Compare(bytes, size, "parses differ between the sources", Parse);
    Compare(bytes, size, "tree-less parses differ between the sources", Check);
    free(bytes);
    return 0;
}
