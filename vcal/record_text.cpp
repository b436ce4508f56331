// Text properties: values are collected into one owned text per field
// (repeated properties joined by line feeds) and decoded from
// quoted-printable when the line says so.
//
// Decoding runs over the whole collected field, not just the new value:
// that is how stored records have always been read, so an earlier value
// holding "=" sequences is decoded again when a later value is
// quoted-printable. An item may repeat ATTACH or ATTENDEE tens of
// thousands of times, so a field being collected remembers its length,
// its room and how far from its start it already decodes to itself (no
// "=", no CR LF pair there): a new value is appended in place and only the
// part from that point on is decoded again, which gives the same text as
// decoding from the start. Lengths are size_t throughout; the decoded
// text is never longer than its source, so decoding works in place.
#include <cstdlib>
#include <cstring>

#include "vcal/reader_internal.h"
#include "vcal/record_internal.h"
#include "vcal/vcal_reader.h"

using namespace vcal_record;

namespace {

// Decodes text[from, length) in place, as if the whole text were decoded
// from its start: text[0, from) must decode to itself.
void DecodeQuotedPrintable(char* text, size_t* length, size_t from) {
    const size_t end = *length;
    size_t written = from;
    for (size_t i = from; i < end;) {
        char c = text[i];
        if (c != '=') {
            ++i;
        } else if (end - i > 2) {
            c = QPHexPairToChar(Upper(text[i + 1]), Upper(text[i + 2]));
            i += 3;
        } else {
            ++i;  // "=" with fewer than two characters after it is dropped
            continue;
        }
        // An encoded CR LF pair stands for one line break.
        if (c == kLF && written > 0 && text[written - 1] == kCR) {
            text[written - 1] = kLF;
            continue;
        }
        text[written++] = c;
    }
    text[written] = kNul;
    *length = written;
}

// How far text decodes to itself, looking from just before from on (a
// decoded line feed may have replaced the carriage return there).
size_t SettledUpTo(const char* text, size_t length, size_t from) {
    size_t i = from > 0 ? from - 1 : 0;
    while (i < length && text[i] != '=' && !(text[i] == kLF && i > 0 && text[i - 1] == kCR)) ++i;
    return i;
}

}  // namespace

namespace vcal_record {

TextField OpenTextField(char** text) { return TextField{vcal_words::OpenGrowingText(text), 0}; }

int32_t AppendTextValue(TextField& field, const char* line, bool multiValue) {
    size_t start = 0;
    const int32_t code = vcal_words::AppendLineValue(&field.text, line, &start);
    if (code != 0) return code;
    char* text = *field.text.text;
    size_t& length = field.text.length;

    uint16_t encoding = VCAL_ENCODING_NONE;
    vCal_CheckEncoding(&encoding, line);
    const bool decode = encoding == VCAL_ENCODING_QUOTED_PRINTABLE;
    const size_t settled = field.settled;
    if (decode) DecodeQuotedPrintable(text, &length, settled);
    if (multiValue) {
        // Earlier text holds no ";" any more; only what changed can.
        for (size_t k = decode ? settled : start; k < length; ++k)
            if (text[k] == ';') text[k] = kLF;
    }
    field.settled = SettledUpTo(text, length, settled);
    return 0;
}

}  // namespace vcal_record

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
    TextField text = OpenTextField(field);
    return AppendTextValue(text, line, false);
}

extern "C" int32_t FormatMultiValueProperty(char** field) {
    if (field == nullptr) return Fail(VCAL_ERR_NULL_ARG, "FormatMultiValueProperty (null pointer)");
    if (*field == nullptr) return 0;
    for (char* p = *field; (p = std::strchr(p, ';')) != nullptr; ++p) *p = kLF;
    return 0;
}
