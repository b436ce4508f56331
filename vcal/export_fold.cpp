/*
 * export_fold.cpp - free texts of the item export as content lines.
 *
 * Plain texts (SUMMARY, LOCATION, RESOURCES, STATUS, UID) become one
 * logical line: their line breaks are dropped and a line that passes 75
 * columns is folded at its last blank, the blank moving to the start of
 * the continuation line so that unfolding gives the text back unchanged.
 * DESCRIPTION keeps its line breaks through quoted-printable: each inner
 * break is written encoded and followed by a soft break, long lines take
 * soft breaks at 66 columns. The one character that must be encoded is
 * "=" itself: left bare it would be read back as the start of an encoded
 * pair or, at the end of the text, as a soft break that swallows the next
 * line of the calendar.
 *
 * Texts are UTF-8. A text that is not plain ASCII is written as
 * quoted-printable UTF-8 with CHARSET=UTF-8 whichever builder it goes
 * through, its line breaks encoded: a plain line has no way to say which
 * set its bytes are in, and read back without that a text could come out
 * in another set than it went in. A backslash that the reader would take
 * for the start of an escape ("\;", "\,", "\\") is doubled, so every
 * text reads back exactly as it was.
 *
 * Both builders size their output for the worst case before writing, so
 * nothing is ever reallocated and every character is handled a bounded
 * number of times: the work is linear in the text.
 */
#include "vcal/export_internal.h"

#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/chars.h"

namespace {

constexpr char kQuotedPrintableParameter[] = ";ENCODING=QUOTED-PRINTABLE:";
constexpr char kUtf8Parameters[] = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kHexBits = 4;
constexpr unsigned kLowNibble = 0xF;
constexpr char kEscape = '\\';
constexpr char kEncodedLineBreak[] = "=0D=0A=\r\n";
constexpr char kSoftLineBreak[] = "=\r\n";
constexpr char kEncodedEquals[] = "=3D";
constexpr size_t kNoBlank = static_cast<size_t>(-1);
// A fold adds CR LF in front of a blank that was already counted.
constexpr size_t kFoldBytesPerBlank = 2;

using vcal_fail::Fail;

using vcal_chars::IsBlankOrTab;
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

char* Append(char* p, const char* text, size_t length) {
    std::memcpy(p, text, length);
    return p + length;
}

// Length of the line break at text[i] (CR LF counts as one break).
size_t LineBreakLength(const char* text, size_t i) {
    return text[i] == '\r' && text[i + 1] == '\n' ? 2 : 1;
}

bool IsEightBit(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// A backslash the reader would take for the start of an escape.
bool EscapingBackslash(const char* text, size_t i, size_t length) {
    return text[i] == kEscape && i + 1 < length &&
           (text[i + 1] == ';' || text[i + 1] == ',' || text[i + 1] == kEscape);
}

// Writes text[0, length) as quoted-printable from column on: inner line
// breaks encoded and followed by a soft break, a final one dropped, "="
// and 8-bit bytes as pairs, a soft break once a line passes 66 columns.
// Takes at most VCAL_EXPORT_QP_BYTES_PER_CHAR bytes per character.
char* QuotedPrintableBody(char* p, const char* text, size_t length, size_t column, bool escape) {
    for (size_t i = 0; i < length;) {
        const char c = text[i];
        if (IsLineBreak(c)) {
            i += LineBreakLength(text, i);
            if (i >= length) break;  // a final line break only ends the text
            p = Append(p, kEncodedLineBreak, sizeof kEncodedLineBreak - 1);
            column = 0;
            continue;
        }
        if (column > VCAL_EXPORT_QP_COLUMN) {
            p = Append(p, kSoftLineBreak, sizeof kSoftLineBreak - 1);
            column = 0;
        }
        // A blank at the very start would be skipped as space after the
        // ":" when read back.
        if (c == '=' || IsEightBit(c) || (i == 0 && IsBlankOrTab(c))) {
            const unsigned byte = static_cast<unsigned char>(c);
            *p++ = '=';
            *p++ = kHexDigits[byte >> kHexBits];
            *p++ = kHexDigits[byte & kLowNibble];
            column += sizeof kEncodedEquals - 1;
        } else {
            if (escape && EscapingBackslash(text, i, length)) {
                *p++ = kEscape;
                ++column;
            }
            *p++ = c;
            ++column;
        }
        ++i;
    }
    return p;
}

// The builder for a text that is not plain ASCII: the prefix without its
// ":", the UTF-8 parameters, the quoted-printable value.
int32_t Utf8Line(char** line, const char* text, size_t length, const char* prefix, bool escape) {
    size_t prefixLength = std::strlen(prefix);
    if (prefixLength > 0 && prefix[prefixLength - 1] == ':') --prefixLength;
    const size_t headerLength = prefixLength + sizeof kUtf8Parameters - 1;
    char* out = static_cast<char*>(
        kv_alloc::Malloc(headerLength + VCAL_EXPORT_QP_BYTES_PER_CHAR * length + 1));
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertPutStrInExportForm (malloc)");
    char* p = Append(out, prefix, prefixLength);
    p = Append(p, kUtf8Parameters, sizeof kUtf8Parameters - 1);
    p = QuotedPrintableBody(p, text, length, headerLength, escape);
    *p = '\0';
    *line = out;
    return VCAL_OK;
}

// The same in a plain line, whose line breaks are dropped: what follows
// the backslash there is the next character that is not one.
bool EscapingBackslashJoined(const char* text, size_t i, size_t length) {
    if (text[i] != kEscape) return false;
    size_t next = i + 1;
    while (next < length && IsLineBreak(text[next])) ++next;
    return next < length && (text[next] == ';' || text[next] == ',' || text[next] == kEscape);
}

// The plain builder; escape: double the backslashes that would read as
// escapes (off for a text whose escapes are already written).
int32_t PlainLine(char** line, const char* text, const char* prefix, bool escape) {
    if (text == nullptr || prefix == nullptr) {
        return Fail(VCAL_ERR_NULL_STREAM, "ConvertPutStrInExportForm (string)");
    }
    if (line == nullptr) return Fail(VCAL_ERR_NULL_ARG, "ConvertPutStrInExportForm (line)");
    if (TextNeedsUtf8(text, std::strlen(text)))
        return Utf8Line(line, text, std::strlen(text), prefix, escape);

    const size_t prefixLength = std::strlen(prefix);
    const size_t textLength = std::strlen(text);
    size_t extra = 0;  // fold bytes of the blanks, doubled backslashes
    for (size_t i = 0; i < textLength; ++i) {
        extra += IsBlankOrTab(text[i]) ? kFoldBytesPerBlank : 0;
        extra += escape && EscapingBackslashJoined(text, i, textLength) ? 1 : 0;
    }
    char* out = static_cast<char*>(kv_alloc::Malloc(prefixLength + textLength + extra + 1));
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertPutStrInExportForm (malloc)");

    char* p = Append(out, prefix, prefixLength);
    size_t column = prefixLength;
    size_t blankInText = kNoBlank;  // last blank copied since the last fold
    char* blankInLine = nullptr;
    for (size_t i = 0; i < textLength;) {
        const char c = text[i];
        if (IsLineBreak(c)) {
            ++i;  // the lines of a text are joined directly
            continue;
        }
        if (column > VCAL_EXPORT_FOLD_COLUMN) {
            column = 0;
            if (blankInText != kNoBlank) {
                // Take back what followed the blank and start the
                // continuation line with the blank itself.
                p = blankInLine;
                *p++ = '\r';
                *p++ = '\n';
                *p++ = text[blankInText];
                i = blankInText + 1;
                blankInText = kNoBlank;
                continue;
            }
        }
        if (IsBlankOrTab(c)) {
            blankInText = i;
            blankInLine = p;
        }
        if (escape && EscapingBackslashJoined(text, i, textLength)) {
            *p++ = kEscape;
            ++column;
        }
        *p++ = c;
        ++column;
        ++i;
    }
    *p = '\0';
    *line = out;
    return VCAL_OK;
}

}  // namespace

bool TextNeedsUtf8(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (IsEightBit(text[i])) return true;
    return false;
}

int32_t ConvertUtf8PieceInExportForm(char** line, const char* text, size_t length,
                                     const char* prefix) {
    return Utf8Line(line, text, length, prefix, true);
}

int32_t ConvertEscapedStrInExportForm(char** line, const char* text, const char* prefix) {
    return PlainLine(line, text, prefix, false);
}

int32_t ConvertPutStrInExportForm(char** line, const char* text, const char* prefix) {
    return PlainLine(line, text, prefix, true);
}

int32_t ConvertPutQPStrInExportForm(char** line, const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) {
        return Fail(VCAL_ERR_NULL_STREAM, "ConvertPutStrInExportForm (string)");
    }
    if (line == nullptr) return Fail(VCAL_ERR_NULL_ARG, "ConvertPutStrInExportForm (line)");
    const size_t textLength = std::strlen(text);
    if (TextNeedsUtf8(text, textLength)) return Utf8Line(line, text, textLength, prefix, true);

    const size_t prefixLength = std::strlen(prefix);
    const size_t headerLength = prefixLength + sizeof kQuotedPrintableParameter - 1;
    char* out = static_cast<char*>(
        kv_alloc::Malloc(headerLength + VCAL_EXPORT_QP_BYTES_PER_CHAR * textLength + 1));
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertPutStrInExportForm (malloc)");

    char* p = Append(out, prefix, prefixLength);
    p = Append(p, kQuotedPrintableParameter, sizeof kQuotedPrintableParameter - 1);
    p = QuotedPrintableBody(p, text, textLength, headerLength, true);
    *p = '\0';
    *line = out;
    return VCAL_OK;
}
