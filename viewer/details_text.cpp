// details_text.cpp - cleaning the texts of item records before they are
// shown: leading white space and quoted-printable encoding.
//
// Decoding works in place: every escape is longer than the byte it makes,
// so the write position never passes the read position, and the text can
// only shrink. An escape is read only as far as the text goes, so an "="
// just before the end never reads past the 0 byte.
#include "viewer/viewer.h"

#include <cctype>
#include <cstring>

namespace {

constexpr char kEscape = '=';
constexpr int kCharCodes = 256;
constexpr int kDecimalDigits = 10;
constexpr int kHexBits = 4;
// A NUL byte cannot stand inside a text; an escape that encodes one is
// shown as this character instead of ending the text there.
constexpr char kNulStandIn = '^';

int16_t gHexValue[kCharCodes];
bool gHexValueBuilt = false;

int16_t HexValue(char c) { return gHexValue[static_cast<unsigned char>(c)]; }

}  // namespace

extern "C" void initHexLUT(void) {
    for (int16_t& value : gHexValue) value = VCAL_HEX_INVALID;
    for (int digit = 0; digit < kDecimalDigits; ++digit)
        gHexValue['0' + digit] = static_cast<int16_t>(digit);
    // Only upper-case letters: the encoding writes its digits that way,
    // and "=ab" in a plain text is more likely text than an escape.
    for (int letter = 0; letter < 6; ++letter)
        gHexValue['A' + letter] = static_cast<int16_t>(kDecimalDigits + letter);
    gHexValueBuilt = true;
}

extern "C" int16_t EvaluateHexDblChar(const char* pair) {
    if (!gHexValueBuilt) initHexLUT();
    if (!pair || HexValue(pair[0]) == VCAL_HEX_INVALID)
        return VCAL_HEX_INVALID;  // pair[1] may lie past the text's end
    if (HexValue(pair[1]) == VCAL_HEX_INVALID) return VCAL_HEX_INVALID;
    return static_cast<int16_t>((HexValue(pair[0]) << kHexBits) | HexValue(pair[1]));
}

extern "C" char* stripLeadingWhiteSpace(char* text) {
    if (!text) return text;
    size_t skip = 0;
    while (text[skip] && isspace(static_cast<unsigned char>(text[skip]))) ++skip;
    if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
    return text;
}

extern "C" char* StripQuotedPrintable(char* text, int dropLineFeeds) {
    if (!gHexValueBuilt) initHexLUT();
    if (!text) return text;
    const char* in = text;
    char* out = text;
    while (*in) {
        if (*in != kEscape) {
            *out++ = *in++;
            continue;
        }
        if (in[1] == '\r' && in[2] == '\n') {  // soft line break
            in += 3;
            continue;
        }
        int16_t byte = EvaluateHexDblChar(in + 1);
        if (byte == VCAL_HEX_INVALID) {
            ++in;  // a lone "=": dropped, what follows is read as it is
            continue;
        }
        in += 3;
        if (dropLineFeeds && byte == '\n') continue;
        *out++ = byte ? static_cast<char>(byte) : kNulStandIn;
    }
    *out = '\0';
    return text;
}
