// Property values to UTF-8.
//
// The declared label is cleaned (blanks and quotes around it dropped,
// upper-cased) and a few labels are read as the sets their writers really
// used; everything else goes to iconv by name. Opening an iconv descriptor
// loads a conversion module, far too slow for every value of a large
// calendar, so the descriptors of the last few labels are kept, and so is
// the knowledge that a label is unknown. The engine converts on one thread
// at a time in practice; a mutex keeps the kept descriptors safe anyway,
// because an iconv descriptor carries state through a conversion.
//
// UTF-8 itself is only checked, never converted: each well-formed
// sequence is copied and each byte that begins none becomes U+FFFD. That
// is also the quick path of nearly every value, which is plain ASCII.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "kvlib/alloc.h"
#include "vcal/charset_internal.h"
#include "vcal/chars.h"
#include "vcal/fail.h"

namespace vcal_charset {

namespace {

using vcal_fail::Fail;

// Labels longer than this name no character set.
constexpr size_t kLabelSize = 48;
// Descriptors kept open at once.
constexpr size_t kKeptDescriptors = 6;
// iconv writes in pieces of at most this size, so that the output is
// never sized for the worst case of the whole value at once.
constexpr size_t kPieceBytes = 4096;
// What one input byte may become at most in UTF-8 in the sets iconv
// knows (a byte of a single-byte set, a replacement character).
constexpr size_t kBytesPerByte = 3;

const char* const kNoMemoryText = "vCal_TextToUtf8 (malloc)";

// Labels whose writers meant another set than the name says.
struct Alias {
    const char* label;
    const char* name;
};
constexpr Alias kAliases[] = {
    {"ISO-8859-1", VCAL_CHARSET_FALLBACK},
    {"ISO8859-1", VCAL_CHARSET_FALLBACK},
    {"ISO_8859-1", VCAL_CHARSET_FALLBACK},
    {"LATIN1", VCAL_CHARSET_FALLBACK},
    {"LATIN-1", VCAL_CHARSET_FALLBACK},
    {"L1", VCAL_CHARSET_FALLBACK},
    {"US-ASCII", VCAL_CHARSET_FALLBACK},
    {"ASCII", VCAL_CHARSET_FALLBACK},
    {"CP1252", VCAL_CHARSET_FALLBACK},
    {"SHIFT_JIS", "CP932"},
    {"SHIFT-JIS", "CP932"},
    {"SJIS", "CP932"},
    {"X-SJIS", "CP932"},
    {"MS_KANJI", "CP932"},
    {"UTF8", VCAL_CHARSET_UTF8},
};

bool LabelCharacter(char c) {
    return vcal_chars::IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == ':' || c == '(' ||
           c == ')';
}

// The set a label names, cleaned into name; false when the label is empty
// or cannot be a set's name (which also keeps iconv's "//" options out).
bool CleanLabel(const char* label, char (&name)[kLabelSize]) {
    if (label == nullptr) return false;
    while (vcal_chars::IsBlankOrTab(*label) || *label == '"') ++label;
    size_t length = 0;
    for (; label[length] != '\0' && label[length] != '"'; ++length) {
        if (length + 1 >= kLabelSize) return false;
        name[length] = vcal_chars::Upper(label[length]);
    }
    while (length > 0 && vcal_chars::IsBlankOrTab(name[length - 1])) --length;
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i)
        if (!LabelCharacter(name[i])) return false;
    name[length] = '\0';
    for (const Alias& alias : kAliases) {
        if (std::strcmp(name, alias.label) == 0) {
            std::strncpy(name, alias.name, kLabelSize - 1);
            name[kLabelSize - 1] = '\0';
            break;
        }
    }
    return true;
}

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// The kept descriptors, the oldest replaced first.
class Descriptors {
public:
    ~Descriptors() {
        for (Entry& entry : entries_)
            if (entry.used && entry.cd != kNoDescriptor) iconv_close(entry.cd);
    }
    // The descriptor from name to UTF-8, or kNoDescriptor when iconv does
    // not know the set. Called with the mutex held.
    iconv_t Get(const char* name) {
        for (Entry& entry : entries_)
            if (entry.used && std::strcmp(entry.name, name) == 0) return entry.cd;
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % kKeptDescriptors;
        if (entry.used && entry.cd != kNoDescriptor) iconv_close(entry.cd);
        std::memcpy(entry.name, name, kLabelSize);
        entry.cd = iconv_open(VCAL_CHARSET_UTF8, name);
        // A C library without the Windows form (musl, in the WebAssembly
        // build) still knows the standard one it extends.
        if (entry.cd == kNoDescriptor && std::strcmp(name, "CP932") == 0)
            entry.cd = iconv_open(VCAL_CHARSET_UTF8, "SHIFT_JIS");
        entry.used = true;
        return entry.cd;
    }
    std::mutex mutex;

private:
    struct Entry {
        char name[kLabelSize] = {};
        iconv_t cd = kNoDescriptor;
        bool used = false;
    };
    Entry entries_[kKeptDescriptors];
    size_t next_ = 0;
};

Descriptors& Kept() {
    static Descriptors descriptors;
    return descriptors;
}

bool IsUtf8Name(const char* name) { return std::strcmp(name, VCAL_CHARSET_UTF8) == 0; }

// Copies UTF-8, each byte that begins no well-formed sequence (and each 0
// byte) replaced. Returns whether anything was replaced.
bool CopyUtf8(const unsigned char* bytes, size_t size, Output& out) {
    bool replaced = false;
    size_t run = 0;  // start of the well-formed run not yet copied
    for (size_t i = 0; i < size;) {
        const size_t length = bytes[i] == 0 ? 0 : Utf8SequenceLength(bytes, size, i);
        if (length != 0) {
            i += length;
            continue;
        }
        out.Append(reinterpret_cast<const char*>(bytes) + run, i - run);
        out.Replacement();
        replaced = true;
        run = ++i;
    }
    out.Append(reinterpret_cast<const char*>(bytes) + run, size - run);
    return replaced;
}

// Converts with cd, each byte iconv cannot read replaced and the state
// reset behind it. Returns whether anything was replaced.
bool ConvertWith(iconv_t cd, const unsigned char* bytes, size_t size, Output& out) {
    bool replaced = false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t left = size;
    size_t least = kUtf8Longest;  // grows while a piece has no room for what one byte makes
    while (left > 0 && out.ok()) {
        const size_t piece = left * kBytesPerByte + least;
        const size_t room =
            piece < kPieceBytes ? piece : (least > kPieceBytes ? least : kPieceBytes);
        char* at = out.Reserve(room);
        if (at == nullptr) break;
        char* write = at;
        size_t writeLeft = room;
        const size_t before = left;
        const size_t result = iconv(cd, &in, &left, &write, &writeLeft);
        const int error = errno;
        out.Wrote(room - writeLeft);
        if (result != static_cast<size_t>(-1)) continue;
        if (error == E2BIG) {
            if (left == before && writeLeft == room) least *= 2;
            continue;
        }
        // EILSEQ (a byte sequence the set does not have) or EINVAL (the
        // value ends inside a sequence): one replacement for the byte.
        out.Replacement();
        replaced = true;
        ++in;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A stateful set's closing shift; UTF-8 has none, so little room will do.
    constexpr size_t kFlushRoom = 4 * kUtf8Longest;
    char* at = out.Reserve(kFlushRoom);
    if (at != nullptr) {
        char* write = at;
        size_t writeLeft = kFlushRoom;
        iconv(cd, nullptr, nullptr, &write, &writeLeft);
        out.Wrote(kFlushRoom - writeLeft);
    }
    return replaced;
}

// A 0 byte in the converted text (a set whose encoding of U+0000 is not a
// 0 byte, or a 0 byte iconv passed on) would end the C string there.
bool ReplaceZeros(Output& out, char** text, size_t* length) {
    *text = out.Release(length);
    if (*text == nullptr || std::memchr(*text, 0, *length) == nullptr) return false;
    Output again(*length + kReplacementLength);
    CopyUtf8(reinterpret_cast<const unsigned char*>(*text), *length, again);
    kv_alloc::Free(*text);
    *text = again.Release(length);
    return true;
}

// Converts from the set name; false when iconv does not know it.
bool ConvertFrom(const char* name, const unsigned char* bytes, size_t size, Output& out,
                 bool* replaced) {
    if (IsUtf8Name(name)) {
        *replaced = CopyUtf8(bytes, size, out);
        return true;
    }
    Descriptors& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    const iconv_t cd = kept.Get(name);
    if (cd == kNoDescriptor) return false;
    *replaced = ConvertWith(cd, bytes, size, out);
    return true;
}

bool IsAscii(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == 0 || bytes[i] >= 0x80) return false;
    return true;
}

}  // namespace

Output::Output(size_t expected) { Reserve(expected); }

Output::~Output() { kv_alloc::Free(text_); }

char* Output::Reserve(size_t length) {
    if (!ok_) return nullptr;
    const size_t need = length_ + length + 1;
    if (need <= room_ && text_ != nullptr) return text_ + length_;
    size_t room = room_ == 0 ? need : room_;
    while (room < need) room = room > SIZE_MAX / 2 ? need : room * 2;
    char* grown = static_cast<char*>(kv_alloc::Realloc(text_, room));
    if (grown == nullptr) {
        ok_ = false;
        return nullptr;
    }
    text_ = grown;
    room_ = room;
    return text_ + length_;
}

void Output::Append(const char* bytes, size_t length) {
    char* at = Reserve(length);
    if (at == nullptr) return;
    if (length != 0) std::memcpy(at, bytes, length);
    length_ += length;
}

void Output::CodePoint(uint32_t code) {
    char bytes[kUtf8Longest];
    const size_t length = EncodeUtf8(code, bytes);
    if (length == 0) {
        Replacement();
    } else {
        Append(bytes, length);
    }
}

char* Output::Release(size_t* length) {
    if (!ok_ || Reserve(0) == nullptr) {
        *length = 0;
        return nullptr;
    }
    text_[length_] = '\0';
    char* text = text_;
    *length = length_;
    text_ = nullptr;
    length_ = room_ = 0;
    return text;
}

size_t Utf8SequenceLength(const unsigned char* bytes, size_t size, size_t i) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
        if (lead == 0xED) high = 0x9F;  // beyond are the surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    if (size - i < length) return 0;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((bytes[i + k] & 0xC0) != 0x80) return 0;
    return length;
}

size_t EncodeUtf8(uint32_t code, char* out) {
    auto byte = [](uint32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
    if (code < 0x80) {
        out[0] = byte(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = byte(0xC0 | (code >> 6));
        out[1] = byte(0x80 | (code & 0x3F));
        return 2;
    }
    if (code >= kHighSurrogateFirst && code < kSurrogateEnd) return 0;
    if (code < kSupplementaryFirst) {
        out[0] = byte(0xE0 | (code >> 12));
        out[1] = byte(0x80 | ((code >> 6) & 0x3F));
        out[2] = byte(0x80 | (code & 0x3F));
        return 3;
    }
    if (code > kLastCodePoint) return 0;
    out[0] = byte(0xF0 | (code >> 18));
    out[1] = byte(0x80 | ((code >> 12) & 0x3F));
    out[2] = byte(0x80 | ((code >> 6) & 0x3F));
    out[3] = byte(0x80 | (code & 0x3F));
    return 4;
}

}  // namespace vcal_charset

using namespace vcal_charset;

extern "C" int32_t vCal_IsUtf8(const char* bytes, size_t size) {
    if (bytes == nullptr) return size == 0 ? 1 : 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size;) {
        const size_t length = Utf8SequenceLength(b, size, i);
        if (length == 0) return 0;
        i += length;
    }
    return 1;
}

extern "C" int32_t vCal_TextToUtf8(const char* bytes, size_t size, const char* charset,
                                   const char* defaultCharset, char** out, size_t* outSize,
                                   int32_t* how) {
    if (out == nullptr || (bytes == nullptr && size > 0))
        return vcal_fail::FailArg(VCAL_ERR_NULL_ARG, "vCal_TextToUtf8", "null pointer");
    *out = nullptr;
    if (outSize != nullptr) *outSize = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    Output text(size + 1);
    int32_t read = VCAL_TEXT_ASCII;
    bool replaced = false;
    char name[kLabelSize];
    if (CleanLabel(charset, name) && ConvertFrom(name, b, size, text, &replaced)) {
        read = VCAL_TEXT_DECLARED;
    } else if (CleanLabel(defaultCharset, name) && ConvertFrom(name, b, size, text, &replaced)) {
        read = VCAL_TEXT_DEFAULT;
    } else if (IsAscii(b, size)) {
        text.Append(bytes, size);
    } else if (vCal_IsUtf8(bytes, size) != 0) {
        read = VCAL_TEXT_UTF8;
        replaced = CopyUtf8(b, size, text);  // only 0 bytes are replaced
    } else {
        read = VCAL_TEXT_FALLBACK;
        std::strcpy(name, VCAL_CHARSET_FALLBACK);
        if (!ConvertFrom(name, b, size, text, &replaced)) {
            // No Windows-1252 module: keep what is ASCII, mark the rest.
            for (size_t i = 0; i < size; ++i) {
                if (b[i] != 0 && b[i] < 0x80) {
                    text.Append(bytes + i, 1);
                } else {
                    text.Replacement();
                    replaced = true;
                }
            }
        }
    }
    size_t length = 0;
    char* result = nullptr;
    if (ReplaceZeros(text, &result, &length)) replaced = true;
    if (result == nullptr) return Fail(VCAL_ERR_NO_MEMORY, kNoMemoryText);
    *out = result;
    if (outSize != nullptr) *outSize = length;
    if (how != nullptr) *how = read + (replaced ? VCAL_TEXT_REPLACED : 0);
    return VCAL_OK;
}
