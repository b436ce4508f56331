// Text properties: each value is decoded once, on its own, and then
// joined to what the field already holds (repeated properties by line
// feeds).
//
// One decoding, in this order, because each step reads what the one
// before it made: quoted-printable pairs give their bytes (the reader has
// already joined soft line breaks, so a character whose bytes were split
// by one comes out whole); the bytes become UTF-8 from the value's
// CHARSET, else from what they look like (vCal_TextToUtf8); last the
// value grammar's escapes are undone. Escapes come last because a
// backslash byte may be the second byte of a Shift_JIS character, and
// only in UTF-8 is every backslash byte a backslash.
//
// Earlier values are never read again: an item may repeat ATTACH or
// ATTENDEE tens of thousands of times, and decoding the whole field at
// every line would both be quadratic and decode text twice. A plain ASCII
// value without escapes, nearly every value there is, is appended as it
// stands without any copy of its own.
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/charset_internal.h"
#include "vcal/record_internal.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_reader.h"

using namespace vcal_record;

namespace {

constexpr char kEscape = '\\';
constexpr char kPairMark = '=';
constexpr char kValueSeparator = ';';
constexpr char kCharsetName[] = "CHARSET";
constexpr size_t kCharsetNameLength = sizeof kCharsetName - 1;
// A CHARSET value longer than this names no set iconv has.
constexpr size_t kCharsetSize = 48;
constexpr int kHexBase = 16;
constexpr char kNotAPair = '^';

const char* const kNoValueText = "vCal_mallocCopy2ndStrValueInFirst (property str)";
const char* const kNoMemoryText = "vCal_mallocCopy2ndStrValueInFirst_QP (malloc)";

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    const char upper = Upper(c);
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

// Where the parts of a property line are.
struct LineParts {
    size_t colon;        // index of the first ":" (the end of the parameters)
    const char* value;   // the value, without leading blanks and tabs
    size_t valueLength;  // up to the line end
};

bool SplitLine(const char* line, LineParts* parts) {
    size_t i = 0;
    while (line[i] != ':' && line[i] != '\r' && line[i] != '\n' && line[i] != '\0') ++i;
    if (line[i] != ':') return false;
    parts->colon = i++;
    while (IsBlank(line[i])) ++i;
    parts->value = line + i;
    parts->valueLength = std::strcspn(parts->value, "\r\n");
    return true;
}

// The first CHARSET parameter of the line into charset (empty without
// one, or when it does not fit).
void FindCharset(const char* line, size_t colon, char (&charset)[kCharsetSize]) {
    charset[0] = kNul;
    for (size_t i = 0; i < colon; ++i) {
        if (line[i] != ';') continue;
        size_t at = i + 1;
        while (at < colon && IsBlank(line[at])) ++at;
        if (colon - at < kCharsetNameLength) return;
        bool same = true;
        for (size_t k = 0; k < kCharsetNameLength && same; ++k)
            same = Upper(line[at + k]) == kCharsetName[k];
        if (!same) continue;
        at += kCharsetNameLength;
        while (at < colon && IsBlank(line[at])) ++at;
        if (at >= colon || line[at] != '=') continue;
        ++at;
        size_t end = at;
        while (end < colon && line[end] != ';') ++end;
        if (end - at >= kCharsetSize) return;
        std::memcpy(charset, line + at, end - at);
        charset[end - at] = kNul;
        return;
    }
}

// The bytes of a quoted-printable value into out (room for length bytes):
// "=" and two hex digits of either case give their byte, whatever it is;
// an encoded CR LF gives one line feed; an "=" with fewer than two
// characters after it is dropped (a soft break the line end cut off); any
// other "=" stays, with what follows it, as it was written. Returns the
// number of bytes.
size_t DecodeQuotedPrintable(const char* value, size_t length, char* out) {
    size_t written = 0;
    for (size_t i = 0; i < length;) {
        char c = value[i];
        if (c != kPairMark) {
            ++i;
        } else if (length - i <= 2) {
            ++i;
            continue;
        } else if (HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
            c = static_cast<char>(HexDigit(value[i + 1]) * kHexBase + HexDigit(value[i + 2]));
            i += 3;
        } else {
            ++i;  // not a pair: the "=" is text
        }
        if (c == kLF && written > 0 && out[written - 1] == kCR) {
            out[written - 1] = kLF;
            continue;
        }
        out[written++] = c;
    }
    return written;
}

// Undoes "\;", "\,", "\\" in place; with multiValue an unescaped ";"
// separates two values and becomes a line feed. Returns the new length.
size_t Unescape(char* text, size_t length, bool multiValue) {
    size_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == kEscape && i + 1 < length &&
            (text[i + 1] == ';' || text[i + 1] == ',' || text[i + 1] == kEscape)) {
            c = text[++i];
        } else if (multiValue && c == kValueSeparator) {
            c = kLF;
        }
        text[written++] = c;
    }
    return written;
}

// A value that needs none of the steps: ASCII without escapes or 0 bytes.
bool Settled(const char* value, size_t length, bool multiValue) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80 || c == kEscape || (multiValue && c == kValueSeparator)) return false;
    }
    return true;
}

// Appends text to the field behind a line feed when the field is not empty.
int32_t Append(vcal_words::GrowingText& field, const char* text, size_t length) {
    const size_t separator = field.length > 0 ? 1 : 0;
    const size_t need = field.length + separator + length + 1;
    if (need > field.room) {
        size_t room = field.room == 0 ? need : field.room;
        while (room < need) room = room > SIZE_MAX / 2 ? need : room * 2;
        char* grown = static_cast<char*>(kv_alloc::Realloc(*field.text, room));
        if (grown == nullptr) return Fail(VCAL_ERR_NO_MEMORY, kNoMemoryText);
        *field.text = grown;
        field.room = room;
    }
    char* out = *field.text;
    if (separator != 0) out[field.length++] = kLF;
    if (length != 0) std::memcpy(out + field.length, text, length);
    field.length += length;
    out[field.length] = kNul;
    return VCAL_OK;
}

}  // namespace

namespace vcal_record {

TextField OpenTextField(char** text) { return TextField{vcal_words::OpenGrowingText(text)}; }

int32_t AppendTextValue(TextField& field, const char* line, bool multiValue) {
    LineParts parts{};
    if (!SplitLine(line, &parts)) return Fail(VCAL_ERR_BAD_PROPERTY_STR, kNoValueText);
    uint16_t encoding = VCAL_ENCODING_NONE;
    vCal_CheckEncoding(&encoding, line);
    const bool quoted = encoding == VCAL_ENCODING_QUOTED_PRINTABLE;
    if (!quoted && Settled(parts.value, parts.valueLength, multiValue))
        return Append(field.text, parts.value, parts.valueLength);

    char* bytes = nullptr;
    size_t size = parts.valueLength;
    if (quoted) {
        bytes = static_cast<char*>(kv_alloc::Malloc(parts.valueLength + 1));
        if (bytes == nullptr) return Fail(VCAL_ERR_NO_MEMORY, kNoMemoryText);
        size = DecodeQuotedPrintable(parts.value, parts.valueLength, bytes);
    }
    char charset[kCharsetSize];
    FindCharset(line, parts.colon, charset);
    char* text = nullptr;
    size_t length = 0;
    int32_t code = vCal_TextToUtf8(quoted ? bytes : parts.value, size, charset, nullptr, &text,
                                   &length, nullptr);
    kv_alloc::Free(bytes);
    if (code != 0) return Fail(code, kNoMemoryText);
    length = Unescape(text, length, multiValue);
    code = Append(field.text, text, length);
    kv_alloc::Free(text);
    return code;
}

}  // namespace vcal_record

extern "C" char QPHexPairToChar(char first, char second) {
    const int high = HexDigit(first);
    const int low = HexDigit(second);
    if (high < 0 || low < 0) return kNotAPair;
    return static_cast<char>(high * kHexBase + low);
}

extern "C" int32_t vCal_mallocCopy2ndStrValueInFirst_QP(char** field, const char* line) {
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_mallocCopy2ndStrValueInFirst_QP (null pointer)");
    TextField text = OpenTextField(field);
    return AppendTextValue(text, line, false);
}

extern "C" int32_t FormatMultiValueProperty(char** field) {
    if (field == nullptr) return Fail(VCAL_ERR_NULL_ARG, "FormatMultiValueProperty (null pointer)");
    if (*field == nullptr) return 0;
    for (char* p = *field; (p = std::strchr(p, ';')) != nullptr; ++p) *p = kLF;
    return 0;
}
