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

}  // namespace

int32_t ConvertPutStrInExportForm(char** line, const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) {
        return Fail(VCAL_ERR_NULL_STREAM, "ConvertPutStrInExportForm (string)");
    }
    if (line == nullptr) return Fail(VCAL_ERR_NULL_ARG, "ConvertPutStrInExportForm (line)");

    const size_t prefixLength = std::strlen(prefix);
    const size_t textLength = std::strlen(text);
    size_t blanks = 0;
    for (size_t i = 0; i < textLength; ++i) blanks += IsBlankOrTab(text[i]) ? 1 : 0;
    char* out = static_cast<char*>(
        kv_alloc::Malloc(prefixLength + textLength + kFoldBytesPerBlank * blanks + 1));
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
        *p++ = c;
        ++column;
        ++i;
    }
    *p = '\0';
    *line = out;
    return VCAL_OK;
}

int32_t ConvertPutQPStrInExportForm(char** line, const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) {
        return Fail(VCAL_ERR_NULL_STREAM, "ConvertPutStrInExportForm (string)");
    }
    if (line == nullptr) return Fail(VCAL_ERR_NULL_ARG, "ConvertPutStrInExportForm (line)");

    const size_t prefixLength = std::strlen(prefix);
    const size_t headerLength = prefixLength + sizeof kQuotedPrintableParameter - 1;
    const size_t textLength = std::strlen(text);
    char* out = static_cast<char*>(
        kv_alloc::Malloc(headerLength + VCAL_EXPORT_QP_BYTES_PER_CHAR * textLength + 1));
    if (out == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertPutStrInExportForm (malloc)");

    char* p = Append(out, prefix, prefixLength);
    p = Append(p, kQuotedPrintableParameter, sizeof kQuotedPrintableParameter - 1);
    size_t column = headerLength;
    for (size_t i = 0; i < textLength;) {
        const char c = text[i];
        if (IsLineBreak(c)) {
            const size_t length = LineBreakLength(text, i);
            i += length;
            if (i == textLength) break;  // a final line break only ends the text
            p = Append(p, kEncodedLineBreak, sizeof kEncodedLineBreak - 1);
            column = 0;
            continue;
        }
        if (column > VCAL_EXPORT_QP_COLUMN) {
            p = Append(p, kSoftLineBreak, sizeof kSoftLineBreak - 1);
            column = 0;
        }
        if (c == '=') {
            p = Append(p, kEncodedEquals, sizeof kEncodedEquals - 1);
            column += sizeof kEncodedEquals - 1;
        } else {
            *p++ = c;
            ++column;
        }
        ++i;
    }
    *p = '\0';
    *line = out;
    return VCAL_OK;
}
