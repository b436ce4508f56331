// Text properties: values are collected into one owned text per field
// (repeated properties joined by line feeds) and decoded from
// quoted-printable when the line says so.
//
// Decoding runs over the whole collected field, not just the new value:
// that is how stored records have always been read, so an earlier value
// holding "=" sequences is decoded again when a later value is
// quoted-printable. Lengths are size_t throughout; the decoded text is
// never longer than its source.
#include <cstdlib>
#include <cstring>

#include "vcal/record_internal.h"
#include "vcal/vcal_reader.h"

using namespace vcal_record;

namespace {

constexpr size_t kDecodeSlack = 3;  // room the decoder allocates beyond the text

// The decoded form of text in a new allocation, or null when out of memory.
char* DecodeQuotedPrintable(const char* text) {
    const size_t length = std::strlen(text);
    char* out = static_cast<char*>(std::malloc(length + kDecodeSlack));
    if (out == nullptr) return nullptr;
    size_t written = 0;
    for (size_t i = 0; i < length;) {
        char c = text[i];
        if (c != '=') {
            ++i;
        } else if (length - i > 2) {
            c = QPHexPairToChar(Upper(text[i + 1]), Upper(text[i + 2]));
            i += 3;
        } else {
            ++i;  // "=" with fewer than two characters after it is dropped
            continue;
        }
        // An encoded CR LF pair stands for one line break.
        if (c == kLF && written > 0 && out[written - 1] == kCR) {
            out[written - 1] = kLF;
            continue;
        }
        out[written++] = c;
    }
    out[written] = kNul;
    return out;
}

}  // namespace

extern "C" char QPHexPairToChar(char first, char second) {
    constexpr char kUnknown = '^';
    struct Pair {
        char first, second, value;
    };
    static constexpr Pair kNamed[] = {
        {'0', '9', '\t'}, {'0', 'A', '\n'}, {'0', 'D', '\r'}, {'3', 'D', '='}, {'7', 'F', kUnknown},
    };
    for (const Pair& pair : kNamed)
        if (pair.first == first && pair.second == second) return pair.value;
    if (first < '2' || first > '7') return kUnknown;
    // Hex digits in upper case; the second character is not checked
    // further, but a pair that would come out as a 0 byte would cut the
    // text short, so it gives the unknown mark as well.
    const int high = 16 * (first - '0');
    const int low = IsDigit(second) ? second - '0' : second - ('A' - 10);
    const char value = static_cast<char>(high + low);
    return value == kNul ? kUnknown : value;
}

extern "C" int32_t vCal_mallocCopy2ndStrValueInFirst_QP(char** field, const char* line) {
    if (field == nullptr || line == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_mallocCopy2ndStrValueInFirst_QP (null pointer)");
    uint16_t encoding = VCAL_ENCODING_NONE;
    vCal_CheckEncoding(&encoding, line);
    const int32_t code = vCal_mallocCopy2ndStrValueInFirst(field, line);
    if (code != 0) return code;
    if (encoding != VCAL_ENCODING_QUOTED_PRINTABLE || *field == nullptr) return 0;
    char* decoded = DecodeQuotedPrintable(*field);
    if (decoded == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_mallocCopy2ndStrValueInFirst_QP (malloc)");
    std::free(*field);
    *field = decoded;
    return 0;
}

extern "C" int32_t FormatMultiValueProperty(char** field) {
    if (field == nullptr) return Fail(VCAL_ERR_NULL_ARG, "FormatMultiValueProperty (null pointer)");
    if (*field == nullptr || std::strchr(*field, ';') == nullptr) return 0;
    const size_t length = std::strlen(*field);
    char* text = static_cast<char*>(std::malloc(length + 1));
    if (text == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "FormatMultiValueProperty: malloc");
    for (size_t i = 0; i <= length; ++i) text[i] = (*field)[i] == ';' ? kLF : (*field)[i];
    std::free(*field);
    *field = text;
    return 0;
}
