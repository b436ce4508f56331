/*
 * reader.cpp - the content-line reader: logical lines out of a byte
 * stream pulled one byte per callback call (or, for the engine's own
 * memory sources of byte_source.h, read in place).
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

#include "kvlib/alloc.h"
#include "vcal/chars.h"
#include "vcal/fail.h"
#include "vcal/byte_source.h"
#include "vcal/reader_internal.h"
#include "vcal/vcal_reader.h"

namespace {

using vcal_reader::EncodingScan;
using vcal_reader::LineBuffer;

using vcal_source::CallbackSource;
using vcal_source::IsSpecial;
using vcal_source::kCr;
using vcal_source::kEndByte;
using vcal_source::kLf;
using vcal_source::kNul;
using vcal_source::Memory;
using vcal_source::MemoryKind;
using vcal_source::MemorySource;
// A line longer than this is refused as memory exhaustion: positions in
// the value checks are signed 32-bit.
constexpr std::size_t kLineMax = std::size_t{1} << 30;

using vcal_chars::IsBlankOrTab;
using vcal_chars::Upper;

using vcal_fail::Fail;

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
                continue;  // with the byte just read, whatever it is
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
            if (rc == VCAL_ERR_END_OF_STREAM)
                *lookAhead = static_cast<char>(kEndByte);
            else
                Fail(rc, "vCal_GetALineFromStream: vCalStreamNextByteGet");
            return rc;
        }
    }
    if (c == kNul || c == kEndByte) {
        *lookAhead = static_cast<char>(kEndByte);
        return VCAL_ERR_END_OF_STREAM;
    }
    if (buffer->text == nullptr) {
        buffer->text = static_cast<char*>(kv_alloc::Malloc(VCAL_LINE_BUFFER_START));
        if (buffer->text == nullptr)
            return Fail(VCAL_ERR_NO_MEMORY, "vCal_GetALineFromStream (malloc) 1");
        buffer->size = VCAL_LINE_BUFFER_START;
    }

    Line text{buffer->text, 0, buffer->size - VCAL_LINE_FILL_SLACK, {}};
    if (vcal_source::FastLine(&src, &c, text.text, text.limit, &buffer->length)) {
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
                          ? static_cast<char*>(kv_alloc::Realloc(buffer->text, buffer->size * 2))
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

// Runs read (a callable taking the source) on the source that fits the
// stream: the engine's own memory streams are read in place, anything
// else through its callback. Where a memory source stopped is written
// back to the stream afterwards.
template <typename Read>
int32_t WithSource(void* streamptr, vCal_NextByteGetFunc next, uint32_t* lineCounter, Read read) {
    switch (MemoryKind(streamptr, next)) {
    case Memory::Whole: {
        MemorySource src(static_cast<vCal_MemoryStream*>(streamptr), lineCounter);
        const int32_t rc = read(src);
        src.Finish();
        return rc;
    }
    case Memory::Chunks: {
        MemorySource src(static_cast<vCal_ChunkStream*>(streamptr), lineCounter);
        const int32_t rc = read(src);
        src.Finish();
        return rc;
    }
    case Memory::None: break;
    }
    CallbackSource src{streamptr, next, lineCounter};
    return read(src);
}

}  // namespace

int32_t ReadLine(void* streamptr, vCal_NextByteGetFunc next, LineBuffer* buffer, char* lookAhead,
                 uint32_t* lineCounter) {
    return WithSource(streamptr, next, lineCounter,
                      [&](auto& src) { return ReadLineFrom(src, buffer, lookAhead); });
}

}  // namespace vcal_reader

extern "C" {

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
    const int32_t rc =
        vcal_reader::ReadLine(streamptr, NextByteGet, &buffer, lookAhead, lineCounter);
    if (buffer.length == 0) {
        kv_alloc::Free(buffer.text);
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
    const int32_t rc = vcal_reader::WithSource(streamptr, NextByteGet, lineCounter, [&](auto& src) {
        return Fill(&src, &text, &c, &done);
    });
    *length = static_cast<uint16_t>(text.length);
    *current = static_cast<char>(c);
    *complete = done ? 1 : 0;
    return rc;
}

int32_t vCal_GetPropertyFromLine(PropertyNode** node, char** line, const char* const* table) {
    if (node == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_GetPropertyFromLine (nullptr)");
    *node = nullptr;
    const int32_t id = vCal_GetToken(table, *line);
    if (id == VCAL_PROP_NONE) return VCAL_OK;
    PropertyNode* made = static_cast<PropertyNode*>(kv_alloc::Malloc(sizeof(PropertyNode)));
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
    const auto classOf = [line](int32_t at) {
        return kNameClass[static_cast<unsigned char>(line[at])];
    };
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
