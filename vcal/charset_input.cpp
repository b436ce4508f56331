// Whole inputs to plain UTF-8: byte-order marks and UTF-16.
//
// UTF-16 is a transform of code points, not a character set with a table,
// so it is decoded here directly: the same decoder serves the input held
// in memory and the byte source that converts as the reader pulls, and
// both give the same bytes for the same input. A surrogate without its
// partner and an odd last byte each give one U+FFFD; U+0000 gives U+FFFD
// as well, because the reader takes a 0 byte for the end of a line.
#include <algorithm>
#include <cstring>
#include <new>

#include "kvlib/alloc.h"
#include "vcal/charset_internal.h"
#include "vcal/fail.h"

namespace vcal_charset {

namespace {

constexpr unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kLittleEndianMark[] = {0xFF, 0xFE};
constexpr unsigned char kBigEndianMark[] = {0xFE, 0xFF};
constexpr size_t kUtf16MarkLength = sizeof kLittleEndianMark;
constexpr size_t kUnitBytes = 2;
constexpr int kByteBits = 8;
// UTF-8 bytes of one UTF-16 code unit at most: three for a unit of the
// basic plane, four for a pair of two units.
constexpr size_t kUtf8PerUnit = 3;
// Units converted between two checks of the room left.
constexpr size_t kBlockUnits = 4096;
// Bytes looked at to recognise the encoding.
constexpr size_t kSniffBytes = sizeof kUtf8Mark;

// A first character of a text file without a mark: printable ASCII or a
// line or tab character. Anything else with a 0 beside it is not taken
// for UTF-16.
bool TextByte(unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWith(const unsigned char* data, size_t size, const unsigned char* mark, size_t length) {
    return size >= length && std::memcmp(data, mark, length) == 0;
}

// UTF-16 code units to code points, for a sink with CodePoint(uint32_t).
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    template <typename Sink>
    void Unit(unsigned char first, unsigned char second, Sink& sink) {
        const uint32_t unit = bigEndian_ ? (uint32_t{first} << kByteBits) | second
                                         : (uint32_t{second} << kByteBits) | first;
        if (high_ != 0) {
            const uint32_t high = high_;
            high_ = 0;
            if (unit >= kLowSurrogateFirst && unit < kSurrogateEnd) {
                sink.CodePoint(kSupplementaryFirst +
                               ((high - kHighSurrogateFirst) << kSurrogateBits) +
                               (unit - kLowSurrogateFirst));
                return;
            }
            sink.Replacement();  // the high surrogate had no partner
        }
        if (unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst) {
            high_ = unit;
        } else if (unit == 0 || (unit >= kLowSurrogateFirst && unit < kSurrogateEnd)) {
            sink.Replacement();
        } else {
            sink.CodePoint(unit);
        }
    }

    // The input ended; oddByte: one byte was left over.
    template <typename Sink>
    void Finish(bool oddByte, Sink& sink) {
        if (high_ != 0) sink.Replacement();
        high_ = 0;
        if (oddByte) sink.Replacement();
    }

private:
    bool bigEndian_;
    uint32_t high_ = 0;  // a high surrogate waiting for its partner
};

// The bytes of the stream that are ready to be delivered.
struct Pending {
    char bytes[2 * kUtf8Longest + kReplacementLength];
    size_t count = 0;
    size_t at = 0;
    void Append(const char* text, size_t length) {
        std::memcpy(bytes + count, text, length);
        count += length;
    }
    void Replacement() { Append(kReplacement, kReplacementLength); }
    void CodePoint(uint32_t code) {
        char utf8[kUtf8Longest];
        const size_t length = EncodeUtf8(code, utf8);
        if (length == 0) {
            Replacement();
        } else {
            Append(utf8, length);
        }
    }
};

// Appends code points to a buffer sized beforehand.
struct BufferSink {
    char* at;
    void Replacement() {
        std::memcpy(at, kReplacement, kReplacementLength);
        at += kReplacementLength;
    }
    void CodePoint(uint32_t code) {
        const size_t length = EncodeUtf8(code, at);
        if (length == 0) {
            Replacement();
        } else {
            at += length;
        }
    }
};

// What a vCal_Utf8Stream keeps between calls.
struct StreamState {
    explicit StreamState(bool bigEndian) : decoder(bigEndian) {}
    Utf16Decoder decoder;
    Pending pending;
    bool sniffed = false;
    // Bytes read while recognising the encoding, not yet handed on.
    unsigned char held[kSniffBytes];
    size_t heldCount = 0;
    size_t heldAt = 0;
};

}  // namespace

}  // namespace vcal_charset

using namespace vcal_charset;

extern "C" int32_t vCal_InputEncoding(const char* data, size_t size, size_t* markLength) {
    if (markLength != nullptr) *markLength = 0;
    if (data == nullptr) return VCAL_INPUT_PLAIN;
    const auto* d = reinterpret_cast<const unsigned char*>(data);
    if (StartsWith(d, size, kUtf8Mark, sizeof kUtf8Mark)) {
        if (markLength != nullptr) *markLength = sizeof kUtf8Mark;
        return VCAL_INPUT_UTF8_BOM;
    }
    if (StartsWith(d, size, kLittleEndianMark, kUtf16MarkLength)) {
        if (markLength != nullptr) *markLength = kUtf16MarkLength;
        return VCAL_INPUT_UTF16LE;
    }
    if (StartsWith(d, size, kBigEndianMark, kUtf16MarkLength)) {
        if (markLength != nullptr) *markLength = kUtf16MarkLength;
        return VCAL_INPUT_UTF16BE;
    }
    if (size >= kUnitBytes && TextByte(d[0]) && d[1] == 0) return VCAL_INPUT_UTF16LE;
    if (size >= kUnitBytes && d[0] == 0 && TextByte(d[1])) return VCAL_INPUT_UTF16BE;
    return VCAL_INPUT_PLAIN;
}

extern "C" int32_t vCal_InputToUtf8(const char* data, size_t size, char** out, size_t* outSize,
                                    int32_t* encodingFound) {
    if (out == nullptr || (data == nullptr && size > 0))
        return vcal_fail::FailArg(VCAL_ERR_NULL_ARG, "vCal_InputToUtf8", "null pointer");
    *out = nullptr;
    if (outSize != nullptr) *outSize = 0;
    size_t mark = 0;
    const int32_t encoding = vCal_InputEncoding(data, size, &mark);
    if (encodingFound != nullptr) *encodingFound = encoding;
    if (encoding == VCAL_INPUT_PLAIN) return VCAL_OK;

    const auto* d = reinterpret_cast<const unsigned char*>(data) + mark;
    const size_t left = size - mark;
    // Sized for text that is mostly ASCII (one byte per unit); the text
    // grows by doubling where it is not, so room stays within twice what
    // is written.
    Output text(encoding == VCAL_INPUT_UTF8_BOM ? left : left / kUnitBytes + 1);
    if (encoding == VCAL_INPUT_UTF8_BOM) {
        text.Append(data + mark, left);
    } else {
        Utf16Decoder decoder(encoding == VCAL_INPUT_UTF16BE);
        size_t i = 0;
        while (i + 1 < left) {
            // A block of units written straight into room reserved for
            // the most they can make (three bytes a unit, and what a
            // surrogate left from the block before adds).
            const size_t units = std::min((left - i) / kUnitBytes, kBlockUnits);
            char* at = text.Reserve(units * kUtf8PerUnit + kUtf8Longest + kReplacementLength);
            if (at == nullptr) break;
            BufferSink sink{at};
            for (size_t k = 0; k < units; ++k, i += kUnitBytes) decoder.Unit(d[i], d[i + 1], sink);
            text.Wrote(static_cast<size_t>(sink.at - at));
        }
        decoder.Finish(i < left, text);
    }
    size_t length = 0;
    char* result = text.Release(&length);
    if (result == nullptr) return vcal_fail::Fail(VCAL_ERR_NO_MEMORY, "vCal_InputToUtf8 (malloc)");
    *out = result;
    if (outSize != nullptr) *outSize = length;
    return VCAL_OK;
}

extern "C" int32_t vCal_Utf8StreamOpen(vCal_Utf8Stream* stream, void* source,
                                       vCal_NextByteGetFunc next) {
    if (stream == nullptr || next == nullptr)
        return vcal_fail::FailArg(VCAL_ERR_NULL_ARG, "vCal_Utf8StreamOpen", "null pointer");
    stream->source = source;
    stream->sourceNext = next;
    stream->encoding = VCAL_INPUT_PLAIN;
    stream->sourceCode = 0;
    stream->state = nullptr;
    return VCAL_OK;
}

extern "C" void vCal_Utf8StreamClose(vCal_Utf8Stream* stream) {
    if (stream == nullptr || stream->state == nullptr) return;
    auto* state = static_cast<StreamState*>(stream->state);
    state->~StreamState();
    kv_alloc::Free(state);
    stream->state = nullptr;
}

namespace {

// One byte of the inner source; false (with the code kept) at its end.
bool Pull(vCal_Utf8Stream* stream, unsigned char* byte) {
    if (stream->sourceCode != 0) return false;
    char c = 0;
    const int32_t rc = stream->sourceNext(stream->source, &c);
    if (rc != 0) {
        stream->sourceCode = rc;
        return false;
    }
    *byte = static_cast<unsigned char>(c);
    return true;
}

// Reads the first bytes and decides the encoding.
void Sniff(vCal_Utf8Stream* stream, StreamState* state) {
    state->sniffed = true;
    while (state->heldCount < kSniffBytes && Pull(stream, &state->held[state->heldCount]))
        ++state->heldCount;
    size_t mark = 0;
    stream->encoding =
        vCal_InputEncoding(reinterpret_cast<const char*>(state->held), state->heldCount, &mark);
    state->heldAt = mark;
    state->decoder = Utf16Decoder(stream->encoding == VCAL_INPUT_UTF16BE);
}

// The next byte the UTF-16 input is read from: held ones first.
bool NextRaw(vCal_Utf8Stream* stream, StreamState* state, unsigned char* byte) {
    if (state->heldAt < state->heldCount) {
        *byte = state->held[state->heldAt++];
        return true;
    }
    return Pull(stream, byte);
}

// Fills the pending bytes from the UTF-16 input; false when it has ended
// and nothing is left.
bool DecodeMore(vCal_Utf8Stream* stream, StreamState* state) {
    Pending& pending = state->pending;
    pending.count = pending.at = 0;
    while (pending.count == 0) {
        unsigned char first = 0;
        unsigned char second = 0;
        if (!NextRaw(stream, state, &first)) {
            state->decoder.Finish(false, pending);
            return pending.count != 0;
        }
        if (!NextRaw(stream, state, &second)) {
            state->decoder.Finish(true, pending);
            return pending.count != 0;
        }
        state->decoder.Unit(first, second, pending);
    }
    return true;
}

}  // namespace

extern "C" int32_t vCal_Utf8NextByte(void* streamptr, char* byte) {
    auto* stream = static_cast<vCal_Utf8Stream*>(streamptr);
    if (stream == nullptr || byte == nullptr || stream->sourceNext == nullptr)
        return vcal_fail::FailArg(VCAL_ERR_NULL_ARG, "vCal_Utf8NextByte", "null pointer");
    auto* state = static_cast<StreamState*>(stream->state);
    if (state == nullptr) {
        void* block = kv_alloc::Malloc(sizeof(StreamState));
        if (block == nullptr)
            return vcal_fail::Fail(VCAL_ERR_NO_MEMORY, "vCal_Utf8NextByte (malloc)");
        state = new (block) StreamState(false);
        stream->state = state;
    }
    if (!state->sniffed) Sniff(stream, state);

    Pending& pending = state->pending;
    if (pending.at < pending.count) {
        *byte = pending.bytes[pending.at++];
        return VCAL_OK;
    }
    if (stream->encoding == VCAL_INPUT_UTF16LE || stream->encoding == VCAL_INPUT_UTF16BE) {
        if (!DecodeMore(stream, state)) return stream->sourceCode;
        *byte = pending.bytes[pending.at++];
        return VCAL_OK;
    }
    if (state->heldAt < state->heldCount) {
        *byte = static_cast<char>(state->held[state->heldAt++]);
        return VCAL_OK;
    }
    unsigned char next = 0;
    if (!Pull(stream, &next)) return stream->sourceCode;
    *byte = static_cast<char>(next);
    return VCAL_OK;
}

// ------------------------------------------------------------ run by run

namespace {

// What a vCal_Utf8Chunks keeps between runs.
struct ChunkState {
    Utf16Decoder decoder{false};
    bool sniffed = false;
    unsigned char held[kSniffBytes];  // the first bytes, read to recognise the input
    size_t heldCount = 0;
    size_t heldAt = 0;
    const char* rest = nullptr;  // what followed them in the source's run
    const char* restEnd = nullptr;
    int32_t code = 0;  // the source's code once it ended
    bool finished = false;
    bool haveCarry = false;  // an odd byte of UTF-16 waiting for its partner
    unsigned char carry = 0;
    char* buffer = nullptr;  // converted runs
    size_t room = 0;
};

// The next run of the source, or its code.
int32_t SourceRun(vCal_ChunkStream* source, const char** begin, const char** end) {
    vCal_MemoryStream& memory = source->memory;
    if (memory.next != nullptr && memory.next < memory.end) {
        *begin = memory.next;
        *end = memory.end;
        memory.next = memory.end;
        return VCAL_OK;
    }
    if (source->refill == nullptr) return VCAL_ERR_END_OF_STREAM;
    const char* next = nullptr;
    const char* last = nullptr;
    const int32_t rc = source->refill(source->context, &next, &last);
    if (rc != 0) return rc;
    if (next == nullptr || last == nullptr || next >= last) return VCAL_ERR_END_OF_STREAM;
    *begin = next;
    *end = last;
    return VCAL_OK;
}

void SniffRuns(vCal_Utf8Chunks* chunks, ChunkState* state) {
    state->sniffed = true;
    while (state->heldCount < kSniffBytes && state->code == 0) {
        const char* begin = nullptr;
        const char* end = nullptr;
        state->code = SourceRun(chunks->source, &begin, &end);
        if (state->code != 0) break;
        while (begin < end && state->heldCount < kSniffBytes)
            state->held[state->heldCount++] = static_cast<unsigned char>(*begin++);
        state->rest = begin;
        state->restEnd = end;
    }
    size_t mark = 0;
    chunks->encoding =
        vCal_InputEncoding(reinterpret_cast<const char*>(state->held), state->heldCount, &mark);
    state->heldAt = mark;
    state->decoder = Utf16Decoder(chunks->encoding == VCAL_INPUT_UTF16BE);
}

// Converts bytes of UTF-16 into the state's buffer; false without memory.
bool ConvertRun(ChunkState* state, const unsigned char* bytes, size_t size, bool last,
                BufferSink* sink) {
    // At most two bytes out for each byte in (three for a unit of two, a
    // replacement and a code point for a broken pair of two units), the
    // carried byte and what the end adds.
    const size_t need = 2 * (size + 1) + 2 * kReplacementLength;
    if (need > state->room) {
        char* grown = static_cast<char*>(kv_alloc::Realloc(state->buffer, need));
        if (grown == nullptr) return false;
        state->buffer = grown;
        state->room = need;
    }
    sink->at = state->buffer;
    size_t i = 0;
    if (state->haveCarry && size > 0) {
        state->decoder.Unit(state->carry, bytes[0], *sink);
        state->haveCarry = false;
        i = 1;
    }
    for (; i + 1 < size; i += kUnitBytes) state->decoder.Unit(bytes[i], bytes[i + 1], *sink);
    if (i < size) {
        state->carry = bytes[i];
        state->haveCarry = true;
    }
    if (last) {
        state->decoder.Finish(state->haveCarry, *sink);
        state->haveCarry = false;
    }
    return true;
}

int32_t Utf8Refill(void* context, const char** next, const char** end) {
    auto* chunks = static_cast<vCal_Utf8Chunks*>(context);
    auto* state = static_cast<ChunkState*>(chunks->state);
    if (state == nullptr) {
        void* block = kv_alloc::Malloc(sizeof(ChunkState));
        if (block == nullptr)
            return vcal_fail::Fail(VCAL_ERR_NO_MEMORY, "vCal_Utf8ChunksOpen (malloc)");
        state = new (block) ChunkState();
        chunks->state = state;
    }
    if (!state->sniffed) SniffRuns(chunks, state);
    const bool utf16 =
        chunks->encoding == VCAL_INPUT_UTF16LE || chunks->encoding == VCAL_INPUT_UTF16BE;
    for (;;) {
        const unsigned char* begin = nullptr;
        size_t size = 0;
        if (state->heldAt < state->heldCount) {
            begin = state->held + state->heldAt;
            size = state->heldCount - state->heldAt;
            state->heldAt = state->heldCount;
        } else if (state->rest < state->restEnd) {
            begin = reinterpret_cast<const unsigned char*>(state->rest);
            size = static_cast<size_t>(state->restEnd - state->rest);
            state->rest = state->restEnd;
        } else if (state->code == 0) {
            const char* b = nullptr;
            const char* e = nullptr;
            state->code = SourceRun(chunks->source, &b, &e);
            if (state->code == 0) {
                begin = reinterpret_cast<const unsigned char*>(b);
                size = static_cast<size_t>(e - b);
            }
        }
        if (begin == nullptr && (!utf16 || state->finished)) return state->code;
        if (!utf16) {
            *next = reinterpret_cast<const char*>(begin);
            *end = *next + size;
            return VCAL_OK;
        }
        const bool last = begin == nullptr;
        if (last) state->finished = true;
        BufferSink sink{nullptr};
        if (!ConvertRun(state, begin, size, last, &sink))
            return vcal_fail::Fail(VCAL_ERR_NO_MEMORY, "vCal_Utf8ChunksOpen (malloc)");
        if (sink.at != state->buffer) {
            *next = state->buffer;
            *end = sink.at;
            return VCAL_OK;
        }
    }
}

}  // namespace

extern "C" int32_t vCal_Utf8ChunksOpen(vCal_Utf8Chunks* chunks, vCal_ChunkStream* source) {
    if (chunks == nullptr || source == nullptr)
        return vcal_fail::FailArg(VCAL_ERR_NULL_ARG, "vCal_Utf8ChunksOpen", "null pointer");
    chunks->stream.memory.next = nullptr;
    chunks->stream.memory.end = nullptr;
    chunks->stream.refill = Utf8Refill;
    chunks->stream.context = chunks;
    chunks->source = source;
    chunks->encoding = VCAL_INPUT_PLAIN;
    chunks->state = nullptr;
    return VCAL_OK;
}

extern "C" void vCal_Utf8ChunksClose(vCal_Utf8Chunks* chunks) {
    if (chunks == nullptr || chunks->state == nullptr) return;
    auto* state = static_cast<ChunkState*>(chunks->state);
    kv_alloc::Free(state->buffer);
    state->~ChunkState();
    kv_alloc::Free(state);
    chunks->state = nullptr;
}
