/*
 * words.cpp - the table and word functions shared by the reader, the
 * parser and the value checks, and the small string builders.
 *
 * Property lines are scanned in place: these functions take a line and a
 * position and never copy more than one word. Every write into a caller's
 * buffer is bounded by a size the caller states or the fixed size of the
 * date token; the string builders compute lengths in size_t, so results
 * of 65,536 bytes or more are built whole instead of wrapping a 16-bit
 * length.
 */
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/chars.h"
#include "vcal/fail.h"
#include "vcal/reader_internal.h"
#include "vcal/vcal_tree.h"

namespace {

// Date tokens hold at most YYYYMMDDThhmmssZ.
constexpr int32_t kDateTokenMax = 16;

using vcal_fail::Fail;

using vcal_chars::IsAlnum;
using vcal_chars::IsBlankOrTab;
using vcal_chars::IsLetter;
using vcal_chars::Upper;

// Date tokens are scanned through a table: one look per character
// instead of six comparisons.
constexpr std::array<bool, 256> kAlnumTable = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = IsAlnum(static_cast<char>(c));
    return t;
}();

constexpr bool IsAlnumFast(char c) { return kAlnumTable[static_cast<unsigned char>(c)]; }

// A word character upper-cased, or 0 for the characters that end a word
// (";", CR, LF and the 0 byte): one look decides both.
constexpr std::array<char, 256> kWordUpper = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = Upper(static_cast<char>(c));
    t[';'] = t['\r'] = t['\n'] = '\0';
    return t;
}();

// Compares word with text from its start, case-insensitively; the text
// must hold the whole word. Returns the position after it or null.
const char* MatchWord(const char* text, const char* word) {
    for (; *word != '\0'; ++word, ++text) {
        // Equal characters settle most positions in one comparison; else
        // only a letter against its other case matches. A 0 byte in the
        // text never matches, as no word character is 0.
        const char t = *text;
        const char w = *word;
        if (t != w && ((t ^ w) != 0x20 || static_cast<unsigned char>((t | 0x20) - 'a') >= 26u))
            return nullptr;
    }
    return text;
}

// The first kKeyBytes characters of a word, upper-cased, packed into one
// integer; bytes past the word's end (or a 0 byte) stay 0, which no name
// holds, so a packed comparison can never match across the end of a line.
constexpr int kKeyBytes = 8;

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHigh = 0x80 * kOnes;

// The upper-cased form of a packed key.
uint64_t UpperKey(uint64_t key) {
    // Upper() on all eight bytes at once. Within each byte, the low seven
    // bits plus 0x1F (or 0x05) stay below 0x100, so no carry crosses into
    // the next byte; the high bit of the sum then tells t >= 'a' (t > 'z').
    // Bytes of 0x80 and above are left as they are, as Upper() does.
    const uint64_t low7 = key & ~kHigh;
    const uint64_t fromA = low7 + (0x80 - 'a') * kOnes;
    const uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = fromA & ~pastZ & ~key & kHigh;
    return key - (lower >> 2);
}

uint64_t PackKey(const char* text) {
    uint64_t key = 0;
    for (int i = 0; i < kKeyBytes && text[i] != '\0'; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return UpperKey(key);
}

// PackKey on text with at least kKeyBytes readable bytes: one load, and
// the bytes from the first 0 byte on cleared. (The lowest byte flagged
// by the zero-byte test is always a true 0 byte; only bytes above one
// can be flagged wrongly, and those are cleared anyway.)
uint64_t PackKeyWide(const char* text) {
    uint64_t key = 0;
    std::memcpy(&key, text, sizeof key);
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) return PackKey(text);
    const uint64_t zero = (key - kOnes) & ~key & kHigh;
    if (zero != 0) {
        const int firstZero = __builtin_ctzll(zero) / 8;
        key &= firstZero == 0 ? 0 : ~uint64_t{0} >> (8 * (kKeyBytes - firstZero));
    }
    return UpperKey(key);
}

// The standard property table by its first two letters (the second may
// be any other character, as in "X-"), at most three names to a pair, in
// id order. Every name is at most 16 characters, so two packed keys hold
// it whole and a line is tested against the names of its pair by masked
// comparisons alone: no loop that stops early and no branch that depends
// on which name the line has, which the processor would mispredict on
// nearly every line.
constexpr std::size_t kNameBytes = 2 * kKeyBytes;

struct NameIndex {
    static constexpr int kLetters = 26;
    static constexpr int kSeconds = kLetters + 1;  // a letter, or anything else
    static constexpr int kPerPair = 3;
    struct Name {
        uint64_t key[2];
        uint64_t mask[2];  // an unused slot has a key no masked text can meet
        uint8_t id;
    };
    Name names[kLetters * kSeconds][kPerPair] = {};
    uint8_t count[kLetters * kSeconds] = {};

    static int SecondOf(char c) {
        const int second = Upper(c) - 'A';
        return second >= 0 && second < kLetters ? second : kLetters;
    }
};

uint64_t MaskOf(std::size_t bytes) {
    return bytes >= kKeyBytes ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
}

NameIndex BuildIndex() {
    NameIndex index;
    for (auto& pair : index.names)
        for (auto& name : pair) name = {{~uint64_t{0}, ~uint64_t{0}}, {0, 0}, 0};  // (k & 0) != ~0
    for (int i = 0; i < VCAL_PROP_COUNT; ++i) {
        const char* name = vCal_PropertyNames[i];
        const int first = Upper(name[0]) - 'A';
        const std::size_t length = std::strlen(name);
        if (first < 0 || first >= NameIndex::kLetters || length < 2 || length > kNameBytes)
            continue;
        const int pair = first * NameIndex::kSeconds + NameIndex::SecondOf(name[1]);
        if (index.count[pair] == NameIndex::kPerPair)
            continue;  // never the case for the standard names
        const uint64_t second = length > kKeyBytes ? PackKey(name + kKeyBytes) : 0;
        index.names[pair][index.count[pair]++] = {
            {PackKey(name), second},
            {MaskOf(length), length > kKeyBytes ? MaskOf(length - kKeyBytes) : 0},
            static_cast<uint8_t>(i + 1)};
    }
    return index;
}

// The two packed keys of the line's first 16 characters; readable is
// what may be read from text on. The second key is 0 when the text ends
// within the first eight characters.
void PackName(const char* text, std::size_t readable, uint64_t key[2]) {
    key[0] = readable >= kKeyBytes ? PackKeyWide(text) : PackKey(text);
    // A name character is never 0, so the 0 byte ending a short text
    // shows as a 0 byte in the key (bytes past it are cleared).
    const bool ended = ((key[0] - kOnes) & ~key[0] & kHigh) != 0;
    if (ended)
        key[1] = 0;
    else
        key[1] = readable >= kNameBytes ? PackKeyWide(text + kKeyBytes) : PackKey(text + kKeyBytes);
}

}  // namespace

namespace vcal_words {

constexpr const char* kNoValueText = "vCal_mallocCopy2ndStrValueInFirst (property str)";

int32_t StandardToken(const char* line, std::size_t readable) {
    static const NameIndex index = BuildIndex();
    if (line == nullptr) return 0;
    const char* const start = line;
    while (IsBlankOrTab(*line)) ++line;
    const int first = Upper(*line) - 'A';
    if (first < 0 || first >= NameIndex::kLetters) return 0;
    const std::size_t offset = static_cast<std::size_t>(line - start);
    uint64_t key[2];
    PackName(line, readable > offset ? readable - offset : 0, key);
    // One bit per name of the pair, in id order; the lowest set bit is the
    // first name in id order, as vCal_GetToken takes it.
    const NameIndex::Name* names =
        index.names[first * NameIndex::kSeconds + NameIndex::SecondOf(line[1])];
    unsigned hits = 0;
    for (int k = 0; k < NameIndex::kPerPair; ++k) {
        const bool hit = ((key[0] & names[k].mask[0]) == names[k].key[0]) &
                         ((key[1] & names[k].mask[1]) == names[k].key[1]);
        hits |= static_cast<unsigned>(hit) << k;
    }
    return hits == 0 ? 0 : names[__builtin_ctz(hits)].id;
}

GrowingText OpenGrowingText(char** text) {
    GrowingText grow{text, 0, 0};
    if (text != nullptr && *text != nullptr) {
        grow.length = std::strlen(*text);
        grow.room = grow.length + 1;
    }
    return grow;
}

int32_t AppendLineValue(GrowingText* text, const char* line, std::size_t* start) {
    std::size_t i = 0;
    while (line[i] != ':' && line[i] != '\r' && line[i] != '\n' && line[i] != '\0') ++i;
    if (line[i] != ':') return Fail(VCAL_ERR_BAD_PROPERTY_STR, kNoValueText);
    ++i;
    while (IsBlankOrTab(line[i])) ++i;
    const char* value = line + i;
    // The value ends at the line end, whichever form it takes.
    const std::size_t valueLength = std::strcspn(value, "\r\n");

    // An empty earlier text takes the value without a separating line feed.
    const std::size_t separator = text->length > 0 ? 1 : 0;
    const std::size_t need = text->length + separator + valueLength + 1;
    if (need > text->room) {
        std::size_t room = text->room == 0 ? need : text->room;
        while (room < need) room = room > SIZE_MAX / 2 ? need : room * 2;
        char* grown = static_cast<char*>(kv_alloc::Realloc(*text->text, room));
        if (grown == nullptr)
            return Fail(VCAL_ERR_NO_MEMORY, "vCal_mallocCopy2ndStrValueInFirst (malloc)");
        *text->text = grown;
        text->room = room;
    }
    char* out = *text->text;
    *start = text->length;
    if (separator != 0) out[text->length++] = '\n';
    std::memcpy(out + text->length, value, valueLength);
    text->length += valueLength;
    out[text->length] = '\0';
    return VCAL_OK;
}

}  // namespace vcal_words

extern "C" {

int32_t vCal_IsWordInTheString(const char* line, const char* w1, const char* w2) {
    if (line == nullptr || w1 == nullptr || *w1 == '\0') return 0;
    while (IsBlankOrTab(*line)) ++line;
    const char* after = MatchWord(line, w1);
    if (after == nullptr) return 0;
    if (w2 == nullptr) return 1;
    while (*after != '\0' && *after != '\r' && !IsLetter(*after)) ++after;
    return MatchWord(after, w2) != nullptr ? 1 : 0;
}

int32_t vCal_GetToken(const char* const* table, const char* line) {
    if (table == nullptr || line == nullptr) return 0;
    const char* start = line;
    while (IsBlankOrTab(*start)) ++start;
    const char first = Upper(*start);
    if (first == '\0') return 0;
    // The same test as vCal_IsWordInTheString(line, entry, null), with the
    // blanks skipped once and a cheap first-letter filter.
    for (int32_t i = 0; i < VCAL_PROP_COUNT && table[i] != nullptr; ++i)
        if (Upper(table[i][0]) == first && MatchWord(start + 1, table[i] + 1) != nullptr)
            return i + 1;
    return 0;
}

int32_t vCal_SearchStrInTable(const char* const* table, const char* str, int32_t count) {
    if (table == nullptr || str == nullptr) return 0;
    for (int32_t i = 0; i < count && table[i] != nullptr; ++i)
        if (std::strcmp(table[i], str) == 0) return 1;
    return 0;
}

int32_t vCal_GetOneWordFromLine(char* out, size_t outSize, const char* line, int32_t* pos) {
    if (out == nullptr || outSize == 0) return VCAL_WORD_TOO_LONG;
    out[0] = '\0';
    if (line == nullptr || pos == nullptr || *pos < 0) return 1;
    int32_t i = *pos;
    while (IsBlankOrTab(line[i])) ++i;
    size_t n = 0;
    bool tooLong = false;
    for (char c = line[i], upper = kWordUpper[static_cast<unsigned char>(c)]; upper != '\0';
         c = line[i], upper = kWordUpper[static_cast<unsigned char>(c)]) {
        ++i;
        if (n + 1 < outSize) {
            out[n++] = upper;
        } else {
            tooLong = true;
        }
        if (c == ' ')
            while (line[i] == ' ') ++i;
    }
    out[n] = '\0';
    *pos = i;
    if (tooLong) return VCAL_WORD_TOO_LONG;
    return line[i] == ';' ? 0 : 1;
}

int32_t vCal_GetOneDateFromLine(char* out, const char* line, int32_t* pos) {
    if (out == nullptr) return 0;
    out[0] = '\0';
    if (line == nullptr || pos == nullptr || *pos < 0) return 0;
    int32_t i = *pos;
    while (IsBlankOrTab(line[i])) ++i;
    int32_t n = 0;
    while (n < kDateTokenMax && IsAlnumFast(line[i])) out[n++] = line[i++];
    out[n] = '\0';
    *pos = i;
    return line[i] == '\r' ? 1 : 0;
}

int32_t vCal_mallocAppend2ndStrInFirst(char** first, const char* second, uint16_t extra) {
    if (first == nullptr || second == nullptr) return Fail(VCAL_ERR_NULL_ARG, "");
    const size_t addLength = std::strlen(second);
    if (addLength == 0 && extra == 0) return VCAL_OK;
    const size_t oldLength = *first != nullptr ? std::strlen(*first) : 0;
    const size_t size = oldLength + addLength + extra + 2;
    char* joined = static_cast<char*>(kv_alloc::Malloc(size));
    if (joined == nullptr)
        return Fail(VCAL_ERR_NO_MEMORY, "vCal_mallocAppend2ndStrInFirst (malloc)");
    if (oldLength != 0) std::memcpy(joined, *first, oldLength);
    std::memcpy(joined + oldLength, second, addLength);
    // The extra room is the caller's to fill later; it starts as zeros.
    std::memset(joined + oldLength + addLength, 0, size - oldLength - addLength);
    kv_alloc::Free(*first);
    *first = joined;
    return VCAL_OK;
}

int32_t vCal_mallocCopy2ndStrValueInFirst(char** dest, const char* line) {
    if (dest == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_mallocCopy2ndStrValueInFirst (nullptr)");
    if (line == nullptr) return Fail(VCAL_ERR_BAD_PROPERTY_STR, vcal_words::kNoValueText);
    vcal_words::GrowingText text = vcal_words::OpenGrowingText(dest);
    std::size_t start = 0;
    return vcal_words::AppendLineValue(&text, line, &start);
}

int32_t vCal_ConvertToVCalString(char* str, char** out) {
    if (str == nullptr)
        return Fail(VCAL_ERR_NULL_BUFFER, "vCal_ConvertToVCalString (null pointer)");
    if (out == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_ConvertToVCalString (out)");
    const size_t length = std::strlen(str);
    char* result = static_cast<char*>(kv_alloc::Malloc(length + 3));
    if (result == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_ConvertToVCalString (malloc)");
    const size_t cut = std::strcspn(str, "\r\n");
    str[cut] = '\0';
    std::memcpy(result, str, cut);
    std::memcpy(result + cut, "\r\n", 3);
    *out = result;
    return VCAL_OK;
}

}  // extern "C"
