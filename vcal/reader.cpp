/*
 * reader.cpp - the content-line reader: logical lines out of a byte
 * stream pulled one byte per callback call.
 *
 * The callback interface pulls single bytes by design, so everything
 * around the call is kept cheap: one allocation per line, the buffer
 * grows geometrically (amortised O(1) per byte, where the classic fixed
 * 76-byte steps would copy a long line over and over), and the ENCODING
 * test behind a soft line break is resumed rather than rerun, so no line
 * costs more than linear time. There is no line-length limit below the
 * memory the line needs: a long line is read whole, never cut.
 */
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errlog/errlog.h"
#include "vcal/reader_internal.h"
#include "vcal/vcal_reader.h"

namespace {

using vcal_reader::EncodingScan;
using vcal_reader::LineBuffer;

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kEndByte = 0xFF;  // a 0xFF byte ends the stream
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';
// A line longer than this is refused as memory exhaustion: positions in
// the value checks are signed 32-bit.
constexpr std::size_t kLineMax = std::size_t{1} << 30;

constexpr bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int32_t Fail(int32_t code, const char* text) {
    WriteErrLog(ERRLOG_ID_VCAL, code, text);
    return code;
}

// Result of comparing a word with text that may still grow.
enum class Match { Yes, No, Undecided };

Match MatchPrefix(const char* text, const char* word) {
    for (; *word != '\0'; ++word, ++text) {
        if (*text == '\0') return Match::Undecided;
        if (Upper(*text) != Upper(*word)) return Match::No;
    }
    return Match::Yes;
}

struct EncodingName {
    const char* name;
    uint16_t code;
};
constexpr EncodingName kEncodings[] = {
    {"QUOTED-PRINTABLE", VCAL_ENCODING_QUOTED_PRINTABLE},
    {"BASE64", VCAL_ENCODING_BASE64},
    {"8-bit", VCAL_ENCODING_8BIT},
};

// State of one line being assembled by the filling passes.
struct Line {
    char* text;
    std::size_t length;
    std::size_t limit;  // ordinary characters are stored while length < limit
    EncodingScan encoding;
};

// Bytes that need more than being stored: line ends and stream ends.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t{};
    t[kNul] = t[kEndByte] = t[kCr] = t[kLf] = true;
    return t;
}();

// Only 0x00, 0x0A, 0x0D and 0xFF among the bytes whose c + 1 wraps below
// 15 are special, so one comparison clears nearly every byte before the
// table is consulted.
constexpr bool IsSpecial(unsigned char c) { return static_cast<unsigned char>(c + 1) <= 14 && kSpecial[c]; }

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

// The first byte in [at, stop) that is not ordinary text, or stop.
const char* FindSpecial(const char* at, const char* stop) {
#if defined(__SSE2__)
    const __m128i nul = _mm_setzero_si128();
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i ff = _mm_set1_epi8(static_cast<char>(kEndByte));
    constexpr std::ptrdiff_t kBlock = sizeof(__m128i);
    while (stop - at >= kBlock) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ff)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return at + __builtin_ctz(static_cast<unsigned>(mask));
        at += kBlock;
    }
#endif
    while (at < stop && !IsSpecial(static_cast<unsigned char>(*at))) ++at;
    return at;
}

#if defined(__SSE2__)
constexpr std::size_t kWindow = 64;

// Bit i set when byte i of the kWindow bytes at p is not ordinary text.
uint64_t SpecialMask(const char* p) {
    const __m128i nul = _mm_setzero_si128();
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i ff = _mm_set1_epi8(static_cast<char>(kEndByte));
    uint64_t mask = 0;
    for (std::size_t k = 0; k < kWindow / sizeof(__m128i); ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * sizeof(__m128i)));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ff)));
        mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (k * sizeof(__m128i));
    }
    return mask;
}
#endif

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
    int32_t Refill() {
        if (refill == nullptr) return VCAL_ERR_END_OF_STREAM;
        const char* next = nullptr;
        const char* last = nullptr;
        const int32_t rc = refill(context, &next, &last);
        if (rc != VCAL_OK) return rc;
        if (next == nullptr || last == nullptr || next >= last) return VCAL_ERR_END_OF_STREAM;
        at = next;
        end = last;
        return VCAL_OK;
    }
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
#if defined(__SSE2__)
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
bool FastLine(Source* /*src*/, unsigned char* /*c*/, char* /*text*/, std::size_t /*limit*/, std::size_t* /*length*/) {
    return false;
}
template <>
bool FastLine(MemorySource* src, unsigned char* c, char* text, std::size_t limit, std::size_t* length) {
    return src->FastLine(c, text, limit, length);
}

// Which of the engine's memory sources a stream is, if any. A record the
// callback itself could not read is left to the callback.
enum class Memory { None, Whole, Chunks };

bool Readable(const vCal_MemoryStream& m, bool mayBeEmpty) {
    if (m.next == nullptr && m.end == nullptr) return mayBeEmpty;
    return m.next != nullptr && m.end != nullptr && m.next <= m.end;
}

Memory MemoryKind(void* stream, vCal_NextByteGetFunc next) {
    if (stream == nullptr) return Memory::None;
    if (next == vCal_MemoryNextByte)
        return Readable(*static_cast<const vCal_MemoryStream*>(stream), false) ? Memory::Whole : Memory::None;
    if (next == vCal_ChunkNextByte) {
        const auto* chunks = static_cast<const vCal_ChunkStream*>(stream);
        return chunks->refill != nullptr && Readable(chunks->memory, true) ? Memory::Chunks : Memory::None;
    }
    return Memory::None;
}

// What the byte after a complete line end means for the line.
bool JoinsSoftBreak(Line* line) {
    if (line->length <= 2 || line->text[line->length - 3] != '=') return false;
    line->text[line->length] = '\0';
    return vcal_reader::ScanEncoding(line->text, line->length, &line->encoding) ==
           VCAL_ENCODING_QUOTED_PRINTABLE;
}

// Fill runs once per line: inlined into ReadLine it saves the call and
// the setup of its state, which a 30-byte line pays for in full.
#if defined(__GNUC__)
#define VCAL_FILL_INLINE __attribute__((always_inline)) inline
#else
#define VCAL_FILL_INLINE inline
#endif

// One filling pass. Stores ordinary characters while the length is below
// the limit (the text needs limit + 3 bytes: a CR LF and the 0 byte may
// follow) and leaves with *current on the byte that stopped it.
template <typename Source>
VCAL_FILL_INLINE int32_t Fill(Source* src, Line* line, unsigned char* current, bool* complete) {
    // Locals, so the stores into the text need not reload them.
    char* const text = line->text;
    const std::size_t limit = line->limit;
    std::size_t length = line->length;
    unsigned char c = *current;
    bool crSeen = false;
    bool endSeen = false;
    int32_t rc = VCAL_OK;
    *complete = false;

    const auto pull = [&]() {
        rc = src->Pull(&c);
        return rc == VCAL_OK;
    };

    for (;;) {
        if (crSeen && endSeen) {
            crSeen = endSeen = false;
            line->length = length;
            if (JoinsSoftBreak(line)) {
                length -= 3;  // "=" CR LF
                if (line->encoding.resume > length) line->encoding.resume = length;
                continue;     // with the byte just read, whatever it is
            }
            if (!IsBlankOrTab(static_cast<char>(c))) {
                *complete = true;
                break;
            }
            length -= 2;  // CR LF of a folded line; the blank stays
            if (line->encoding.resume > length) line->encoding.resume = length;
        }
        // The common case: ordinary text up to the next line end. A pointer
        // pair keeps the loop's state in registers across the callback; a
        // source in memory hands over the rest of the run at once.
        bool stopped = false;
        char* out = text + length;
        char* const end = text + limit;
        while (!IsSpecial(c)) {
            if (out >= end) {
                stopped = true;
                break;
            }
            *out++ = static_cast<char>(c);
            out += src->Run(out, static_cast<std::size_t>(end - out));
            if (!pull()) {
                stopped = true;
                break;
            }
        }
        length = static_cast<std::size_t>(out - text);
        if (stopped) break;
        if (c == kNul) break;  // ends the line without a line end; dropped
        if (c == kEndByte) {
            rc = VCAL_ERR_END_OF_STREAM;
            break;
        }
        if (c == kCr) {
            text[length++] = '\r';
            crSeen = true;
            if (!pull()) break;
            if (c != kLf) {
                text[length++] = '\n';  // a lone CR ends a line, uncounted
                endSeen = true;
            }
            continue;
        }
        // A line feed, with or without its CR.
        ++*src->lineCounter;
        if (!crSeen) {
            text[length++] = '\r';
            crSeen = true;
        }
        text[length++] = '\n';
        endSeen = true;
        if (!pull()) break;
    }
    // A lone CR at the very end of the stream still closes its line.
    if (rc != VCAL_OK && crSeen && !endSeen) text[length++] = '\n';
    text[length] = '\0';
    line->length = length;
    *current = c;
    return rc;
}

// How vCal_GetValuePosition sees a character of a property name.
enum class NameClass : unsigned char { Letter, Other, Stop };
constexpr std::array<NameClass, 256> kNameClass = [] {
    std::array<NameClass, 256> t{};
    for (auto& k : t) k = NameClass::Other;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = NameClass::Letter;
    t[kNul] = t[':'] = t[';'] = NameClass::Stop;
    return t;
}();

}  // namespace

namespace vcal_reader {

uint16_t ScanEncoding(const char* text, std::size_t length, EncodingScan* scan) {
    if (scan->final) return scan->code;
    std::size_t i = scan->resume;
    if (i == 0 && (text[0] == ':' || text[0] == '\0')) return 0;  // no parameters
    if (i > length) i = length;
    for (;;) {
        while (text[i] != '\0' && text[i] != ':' && text[i] != ';') ++i;
        if (text[i] != ';') {
            // A colon closes the parameters for good; the end may still grow.
            scan->resume = i;
            scan->final = text[i] == ':';
            scan->code = 0;
            return 0;
        }
        std::size_t j = i + 1;
        while (IsBlankOrTab(text[j])) ++j;
        const Match name = MatchPrefix(text + j, "ENCODING");
        if (name == Match::No) {
            i = j;  // another parameter: skipped
            continue;
        }
        scan->resume = i;
        if (name == Match::Undecided) return 0;
        // Only the first ENCODING parameter counts, whatever its value.
        j += std::strlen("ENCODING");
        while (text[j] != '\0' && text[j] != ':' && text[j] != '=') ++j;
        if (text[j] != '=') {
            scan->final = text[j] == ':';
            scan->code = 0;
            return 0;
        }
        ++j;
        while (IsBlankOrTab(text[j])) ++j;
        bool undecided = false;
        for (const EncodingName& e : kEncodings) {
            const Match value = MatchPrefix(text + j, e.name);
            if (value == Match::Yes) {
                scan->final = true;
                scan->code = e.code;
                return e.code;
            }
            if (value == Match::Undecided) undecided = true;
        }
        scan->final = !undecided;
        scan->code = 0;
        return 0;
    }
}

namespace {

template <typename Source>
int32_t ReadLineFrom(Source& src, LineBuffer* buffer, char* lookAhead) {
    buffer->length = 0;
    unsigned char c = static_cast<unsigned char>(*lookAhead);
    if (c == kNul) {
        int32_t rc = src.Pull(&c);
        if (rc != VCAL_OK) {
            // The end is sticky: later calls do not ask the source again.
            if (rc == VCAL_ERR_END_OF_STREAM) *lookAhead = static_cast<char>(kEndByte);
            else Fail(rc, "vCal_GetALineFromStream: vCalStreamNextByteGet");
            return rc;
        }
    }
    if (c == kNul || c == kEndByte) {
        *lookAhead = static_cast<char>(kEndByte);
        return VCAL_ERR_END_OF_STREAM;
    }
    if (buffer->text == nullptr) {
        buffer->text = static_cast<char*>(std::malloc(VCAL_LINE_BUFFER_START));
        if (buffer->text == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_GetALineFromStream (malloc) 1");
        buffer->size = VCAL_LINE_BUFFER_START;
    }

    Line text{buffer->text, 0, buffer->size - VCAL_LINE_FILL_SLACK, {}};
    if (FastLine(&src, &c, text.text, text.limit, &buffer->length)) {
        *lookAhead = static_cast<char>(c);
        return VCAL_OK;
    }
    int32_t rc = VCAL_OK;
    bool complete = false;
    for (;;) {
        rc = Fill(&src, &text, &c, &complete);
        if (rc != VCAL_OK || complete || c == kNul) break;
        // Full: double the buffer; the limit keeps room for CR LF and 0.
        char* grown = buffer->size < kLineMax
                          ? static_cast<char*>(std::realloc(buffer->text, buffer->size * 2))
                          : nullptr;
        if (grown == nullptr) {
            rc = Fail(VCAL_ERR_NO_MEMORY, "vCal_GetALineFromStream (malloc) 2");
            break;
        }
        buffer->text = text.text = grown;
        buffer->size *= 2;
        text.limit = buffer->size - VCAL_LINE_FILL_SLACK;
    }
    buffer->length = text.length;

    if (rc == VCAL_OK) {
        *lookAhead = static_cast<char>(c);
    } else {
        *lookAhead = static_cast<char>(rc == VCAL_ERR_END_OF_STREAM ? kEndByte : kNul);
        if (rc != VCAL_ERR_END_OF_STREAM && rc != VCAL_ERR_NO_MEMORY)
            Fail(rc, "vCal_GetALineFromStream: vCal_FillLineBuffer");
    }
    return rc;
}

}  // namespace

int32_t ReadLine(void* streamptr, vCal_NextByteGetFunc next, LineBuffer* buffer, char* lookAhead,
                 uint32_t* lineCounter) {
    switch (MemoryKind(streamptr, next)) {
        case Memory::Whole: {
            MemorySource src(static_cast<vCal_MemoryStream*>(streamptr), lineCounter);
            const int32_t rc = ReadLineFrom(src, buffer, lookAhead);
            src.Finish();
            return rc;
        }
        case Memory::Chunks: {
            MemorySource src(static_cast<vCal_ChunkStream*>(streamptr), lineCounter);
            const int32_t rc = ReadLineFrom(src, buffer, lookAhead);
            src.Finish();
            return rc;
        }
        case Memory::None: break;
    }
    CallbackSource src{streamptr, next, lineCounter};
    return ReadLineFrom(src, buffer, lookAhead);
}

}  // namespace vcal_reader

extern "C" {

int32_t vCal_MemoryNextByte(void* streamptr, char* byte) {
    auto* memory = static_cast<vCal_MemoryStream*>(streamptr);
    if (memory == nullptr || byte == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_MemoryNextByte (nullptr)");
    if (memory->next == nullptr || memory->end == nullptr || memory->next >= memory->end)
        return VCAL_ERR_END_OF_STREAM;
    *byte = *memory->next++;
    return VCAL_OK;
}

int32_t vCal_ChunkNextByte(void* streamptr, char* byte) {
    auto* chunks = static_cast<vCal_ChunkStream*>(streamptr);
    if (chunks == nullptr || byte == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_ChunkNextByte (nullptr)");
    vCal_MemoryStream& memory = chunks->memory;
    if (!Readable(memory, true)) return VCAL_ERR_END_OF_STREAM;
    if (memory.next == memory.end) {
        if (chunks->refill == nullptr) return VCAL_ERR_END_OF_STREAM;
        const char* next = nullptr;
        const char* last = nullptr;
        const int32_t rc = chunks->refill(chunks->context, &next, &last);
        if (rc != VCAL_OK) return rc;
        if (next == nullptr || last == nullptr || next >= last) return VCAL_ERR_END_OF_STREAM;
        memory.next = next;
        memory.end = last;
    }
    *byte = *memory.next++;
    return VCAL_OK;
}

void vCal_CheckEncoding(uint16_t* code, const char* line) {
    if (code == nullptr) return;
    *code = VCAL_ENCODING_NONE;
    if (line == nullptr) return;
    vcal_reader::EncodingScan scan;
    *code = vcal_reader::ScanEncoding(line, std::strlen(line), &scan);
}

int32_t vCal_GetALineFromStream(void* streamptr, vCal_NextByteGetFunc NextByteGet, char** line,
                                char* lookAhead, uint32_t* lineCounter) {
    if (line == nullptr || lookAhead == nullptr || lineCounter == nullptr || NextByteGet == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_GetALineFromStream (nullptr)");
    *line = nullptr;
    vcal_reader::LineBuffer buffer;
    const int32_t rc = vcal_reader::ReadLine(streamptr, NextByteGet, &buffer, lookAhead, lineCounter);
    if (buffer.length == 0) {
        std::free(buffer.text);
    } else {
        *line = buffer.text;
    }
    return rc;
}

int32_t vCal_FillLineBuffer(void* streamptr, vCal_NextByteGetFunc NextByteGet, char* buffer,
                            char* current, uint32_t* lineCounter, uint16_t* length,
                            int32_t* complete) {
    if (NextByteGet == nullptr || buffer == nullptr || current == nullptr ||
        lineCounter == nullptr || length == nullptr || complete == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_FillLineBuffer (nullptr)");
    // The pass may store 74 characters beyond its entry length; the limit
    // also keeps the 16-bit length from wrapping.
    constexpr std::size_t kMaxLimit = UINT16_MAX - VCAL_LINE_FILL_SLACK;
    std::size_t limit = (*length <= 1 ? 0 : *length) + VCAL_LINE_FILL_PASS;
    if (limit > kMaxLimit) limit = kMaxLimit;

    Line text{buffer, *length, limit, {}};
    unsigned char c = static_cast<unsigned char>(*current);
    bool done = false;
    int32_t rc = VCAL_OK;
    switch (MemoryKind(streamptr, NextByteGet)) {
        case Memory::Whole: {
            MemorySource src(static_cast<vCal_MemoryStream*>(streamptr), lineCounter);
            rc = Fill(&src, &text, &c, &done);
            src.Finish();
            break;
        }
        case Memory::Chunks: {
            MemorySource src(static_cast<vCal_ChunkStream*>(streamptr), lineCounter);
            rc = Fill(&src, &text, &c, &done);
            src.Finish();
            break;
        }
        case Memory::None: {
            CallbackSource src{streamptr, NextByteGet, lineCounter};
            rc = Fill(&src, &text, &c, &done);
            break;
        }
    }
    *length = static_cast<uint16_t>(text.length);
    *current = static_cast<char>(c);
    *complete = done ? 1 : 0;
    return rc;
}

int32_t vCal_GetPropertyFromLine(PropertyNode** node, char** line, const char* const* table) {
    if (node == nullptr || line == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_GetPropertyFromLine (nullptr)");
    *node = nullptr;
    const int32_t id = vCal_GetToken(table, *line);
    if (id == VCAL_PROP_NONE) return VCAL_OK;
    PropertyNode* made = static_cast<PropertyNode*>(std::malloc(sizeof(PropertyNode)));
    if (made == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_GetPropertyFromLine (malloc)");
    made->id = static_cast<uint16_t>(id);
    made->line = *line;
    made->next = nullptr;
    *line = nullptr;
    *node = made;
    return VCAL_OK;
}

int32_t vCal_GetValuePosition(const char* line, int32_t* position) {
    if (position == nullptr) return 0;
    *position = 0;
    if (line == nullptr) return 0;
    // One table look per character of the name instead of five tests;
    // names are nearly always letters only, so those run in a loop of
    // their own and the rest of a broken name in a second one.
    const auto classOf = [line](int32_t at) { return kNameClass[static_cast<unsigned char>(line[at])]; };
    int32_t i = 0;
    while (classOf(i) == NameClass::Letter) ++i;
    const bool lettersOnly = classOf(i) == NameClass::Stop;
    if (!lettersOnly)
        while (classOf(i) != NameClass::Stop) ++i;
    if (lettersOnly && line[i] == ';')
        while (line[i] != '\0' && line[i] != ':') ++i;
    *position = i;
    if (!lettersOnly || line[i] != ':') return 0;
    *position = i + 1;
    return 1;
}

}  // extern "C"
