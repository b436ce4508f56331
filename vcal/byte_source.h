/*
 * byte_source.h - the byte sources the content-line reader reads from:
 * a caller's callback, pulled once per byte, and the engine's memory
 * sources (vCal_MemoryStream, vCal_ChunkStream), read in place.
 *
 * The reader is one template over the source, so the per-byte loop of a
 * callback stays a call and a store, while a memory source hands over a
 * whole run of ordinary text, or a whole common line, in one step. Both
 * must deliver exactly the same bytes in the same order: the memory
 * sources are an optimisation of their own callbacks, never a different
 * reading.
 */
#ifndef VCAL_BYTE_SOURCE_H
#define VCAL_BYTE_SOURCE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The 16-byte scans use SSE2 where the compiler targets it; a build with
// VCAL_SCALAR defined takes the byte-by-byte path everywhere, so that path
// is built and tested on x86-64 too.
#if VCAL_VECTOR_SCAN && !defined(VCAL_SCALAR)
#define VCAL_VECTOR_SCAN 1
#include <emmintrin.h>
#else
#define VCAL_VECTOR_SCAN 0
#endif

#include "vcal/chars.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_reader.h"

namespace vcal_source {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kEndByte = 0xFF;  // a 0xFF byte ends the stream
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

using vcal_chars::IsBlankOrTab;

// Bytes that need more than being stored: line ends and stream ends.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t{};
    t[kNul] = t[kEndByte] = t[kCr] = t[kLf] = true;
    return t;
}();

// Only 0x00, 0x0A, 0x0D and 0xFF among the bytes whose c + 1 wraps below
// 15 are special, so one comparison clears nearly every byte before the
// table is consulted.
constexpr bool IsSpecial(unsigned char c) {
    return static_cast<unsigned char>(c + 1) <= 14 && kSpecial[c];
}

// A caller's callback, called once per byte.
struct CallbackSource {
    void* stream;
    vCal_NextByteGetFunc next;
    uint32_t* lineCounter;

    int32_t Pull(unsigned char* byte) {
        char c;  // written by the callback on success; 0 is stored otherwise
        const int32_t rc = next(stream, &c);
        if (rc != VCAL_OK) {
            *byte = 0;
            return rc;
        }
        *byte = static_cast<unsigned char>(c);
        return rc;
    }
    // A callback hands over one byte at a time: no runs.
    static std::size_t Run(char* /*out*/, std::size_t /*room*/) { return 0; }
    void Finish() {}
};

#if VCAL_VECTOR_SCAN
// Bit i set when byte i of the 16 at p is not ordinary text.
inline unsigned SpecialBits(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kLf)))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCr))),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kEndByte)))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

constexpr std::size_t kBlock = sizeof(__m128i);
constexpr std::size_t kWindow = 4 * kBlock;

// The same for the kWindow bytes at p.
inline uint64_t SpecialMask(const char* p) {
    uint64_t mask = 0;
    for (std::size_t k = 0; k < kWindow / kBlock; ++k)
        mask |= uint64_t{SpecialBits(p + k * kBlock)} << (k * kBlock);
    return mask;
}
#endif

// The first byte in [at, stop) that is not ordinary text, or stop.
inline const char* FindSpecial(const char* at, const char* stop) {
#if VCAL_VECTOR_SCAN
    while (stop - at >= static_cast<std::ptrdiff_t>(kBlock)) {
        const unsigned bits = SpecialBits(at);
        if (bits != 0) return at + __builtin_ctz(bits);
        at += kBlock;
    }
#endif
    while (at < stop && !IsSpecial(static_cast<unsigned char>(*at))) ++at;
    return at;
}

// Asks refill for the next run of a vCal_ChunkStream and stores it in
// *at / *end. A run that is empty or reversed counts as the end; a
// non-zero code of the refill is passed up as it is.
inline int32_t NextRun(vCal_RefillFunc refill, void* context, const char** at, const char** end) {
    if (refill == nullptr) return VCAL_ERR_END_OF_STREAM;
    const char* next = nullptr;
    const char* last = nullptr;
    const int32_t rc = refill(context, &next, &last);
    if (rc != VCAL_OK) return rc;
    if (next == nullptr || last == nullptr || next >= last) return VCAL_ERR_END_OF_STREAM;
    *at = next;
    *end = last;
    return VCAL_OK;
}

// vCal_MemoryNextByte over a vCal_MemoryStream (or vCal_ChunkNextByte
// over a vCal_ChunkStream), read in place: the same bytes in the same
// order, but a run of ordinary text is found and copied in one go. The
// position lives in a register while a line is read and is written back
// to the caller's record when the line is done.
struct MemorySource {
    vCal_MemoryStream* stream;
    uint32_t* lineCounter;
    const char* at;
    const char* end;
    vCal_RefillFunc refill = nullptr;  // null: the memory is the whole input
    void* context = nullptr;

    MemorySource(vCal_MemoryStream* s, uint32_t* counter)
        : stream(s), lineCounter(counter), at(s->next), end(s->end) {}
    MemorySource(vCal_ChunkStream* s, uint32_t* counter)
        : stream(&s->memory), lineCounter(counter), at(s->memory.next), end(s->memory.end),
          refill(s->refill), context(s->context) {}

    int32_t Pull(unsigned char* byte) {
        if (at >= end) {
            const int32_t rc = Refill();
            if (rc != VCAL_OK) {
                *byte = 0;
                return rc;
            }
        }
        *byte = static_cast<unsigned char>(*at++);
        return VCAL_OK;
    }
    int32_t Refill() { return NextRun(refill, context, &at, &end); }
    std::size_t Run(char* out, std::size_t room) {
        const std::size_t have = static_cast<std::size_t>(end - at);
        const char* stop = FindSpecial(at, at + (room < have ? room : have));
        const std::size_t n = static_cast<std::size_t>(stop - at);
        if (n == 0) return 0;  // at may be null before the first run
        std::memcpy(out, at, n);
        at = stop;
        return n;
    }
    void Finish() {
        stream->next = at;
        // Only a refill moves the end. Stored unconditionally, the pair was
        // copied as one 16-byte move right behind the 8-byte stores that
        // set it, which the processor cannot forward: a stall on every line.
        if (end != stream->end) stream->end = end;
    }

    // The common line in one step: first byte c (already taken), a run of
    // ordinary text, CR LF, and a next byte that is neither a blank nor a
    // tab, with no "=" before the CR (which may be a soft break). Anything
    // else returns false with nothing taken, and the byte-wise fill reads
    // the line instead; for the lines taken here it would store exactly
    // the same text, count the same line and stop on the same byte.
    bool FastLine(unsigned char* c, char* text, std::size_t limit, std::size_t* length) {
        if (IsSpecial(*c) || limit == 0) return false;
        const std::size_t have = static_cast<std::size_t>(end - at);
        const std::size_t room = limit - 1;
        const std::size_t span = room < have ? room : have;
        const char* stop = nullptr;
        bool copied = false;
#if VCAL_VECTOR_SCAN
        // Most lines end within 64 bytes: one look at a 64-byte window and
        // one copy of fixed size, so neither the scan nor the copy takes a
        // branch that depends on the length of the line.
        if (span >= kWindow) {
            const uint64_t mask = SpecialMask(at);
            if (mask != 0) {
                stop = at + __builtin_ctzll(mask);
                std::memcpy(text + 1, at, kWindow);  // the text has room for it: limit > kWindow
                copied = true;
            } else {
                stop = FindSpecial(at + kWindow, at + span);
            }
        }
#endif
        if (stop == nullptr) stop = FindSpecial(at, at + span);
        // CR, LF and the byte after them must be there.
        if (end - stop < 3 || stop[0] != '\r' || stop[1] != '\n') return false;
        const char after = stop[2];
        const char last = stop > at ? stop[-1] : static_cast<char>(*c);
        if (IsBlankOrTab(after) || last == '=') return false;
        const std::size_t n = static_cast<std::size_t>(stop - at);
        text[0] = static_cast<char>(*c);
        if (!copied) std::memcpy(text + 1, at, n);
        std::memcpy(text + 1 + n, "\r\n", 3);
        *length = n + 3;
        ++*lineCounter;
        *c = static_cast<unsigned char>(after);
        at = stop + 3;
        return true;
    }
};

// Only a memory source has a one-step path.
template <typename Source>
inline bool FastLine(Source* /*src*/, unsigned char* /*c*/, char* /*text*/, std::size_t /*limit*/,
                     std::size_t* /*length*/) {
    return false;
}
template <>
inline bool FastLine(MemorySource* src, unsigned char* c, char* text, std::size_t limit,
                     std::size_t* length) {
    return src->FastLine(c, text, limit, length);
}

// Which of the engine's memory sources a stream is, if any. A record the
// callback itself could not read is left to the callback.
enum class Memory { None, Whole, Chunks };

inline bool Readable(const vCal_MemoryStream& m, bool mayBeEmpty) {
    if (m.next == nullptr && m.end == nullptr) return mayBeEmpty;
    return m.next != nullptr && m.end != nullptr && m.next <= m.end;
}

inline Memory MemoryKind(void* stream, vCal_NextByteGetFunc next) {
    if (stream == nullptr) return Memory::None;
    if (next == vCal_MemoryNextByte)
        return Readable(*static_cast<const vCal_MemoryStream*>(stream), false) ? Memory::Whole
                                                                               : Memory::None;
    if (next == vCal_ChunkNextByte) {
        const auto* chunks = static_cast<const vCal_ChunkStream*>(stream);
        return chunks->refill != nullptr && Readable(chunks->memory, true) ? Memory::Chunks
                                                                           : Memory::None;
    }
    return Memory::None;
}

}  // namespace vcal_source

#endif
