// grid_line.cpp: one line of a cell's text, without X: UTF-8 decoding and
// the choice of the glyphs that fit a width, ellipsis included.
//
// The fonts are grid_text.cpp's; here a glyph is only what it advances.
// Everything is bounded by what a cell shows, not by the text: the layout
// stops at the first character that does not fit, or after
// kGridMaxGlyphs glyphs (a run of zero-width marks), so a text of any
// length costs the same.
#include "grid/grid_internal.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr int kMaxSequence = 4;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

uint32_t GridNextChar(const unsigned char** text) {
    const unsigned char* s = *text;
    unsigned char b = s[0];
    if (b == 0) return 0;
    if (b < 0x80) {
        *text = s + 1;
        return b;
    }
    // The lead byte gives the length; C0, C1 and F5..FF never lead.
    int length = b >= 0xC2 && b <= 0xDF   ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF4 ? 4
                                          : 0;
    uint32_t c = length == 2 ? b & 0x1Fu : length == 3 ? b & 0x0Fu : b & 0x07u;
    for (int i = 1; i < length; ++i) {
        // A 0 byte is no continuation byte: the end is never read past.
        if (!IsContinuation(s[i])) {
            length = 0;
            break;
        }
        c = (c << 6) | (s[i] & 0x3Fu);
    }
    bool valid = length > 0 && !(length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) &&
                 !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
    if (!valid) {
        *text = s + 1;
        return kReplacement;
    }
    *text = s + length;
    return c;
}

size_t GridEncodeChar(uint32_t c, char* out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

uint32_t GridShownChar(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) ? ' ' : c; }

size_t GridKeptLength(const char* text, size_t length) {
    if (length <= kGridMaxCellText) return length;
    size_t keep = kGridMaxCellText;
    // Back over the continuation bytes of the character that would be
    // split (a sequence has at most three); bytes that are no UTF-8 at all
    // are cut where the limit falls.
    for (int i = 1; i < kMaxSequence && IsContinuation(static_cast<unsigned char>(text[keep])); ++i)
        --keep;
    return IsContinuation(static_cast<unsigned char>(text[keep])) ? kGridMaxCellText : keep;
}

GridLine GridLayOutLine(const char* text, bool cut, int maxWidth, GridGlyphFunc glyphOf,
                        void* context, const GridGlyph* ellipsis, int ellipsisCount,
                        GridGlyph* glyphs) {
    GridLine l{};
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    bool whole = false;
    for (;;) {
        uint32_t c = GridNextChar(&s);
        if (c == 0) {
            whole = !cut;
            break;
        }
        if (l.count == kGridMaxGlyphs) break;
        GridGlyph glyph = glyphOf(context, GridShownChar(c));
        if (maxWidth >= 0 && l.width + glyph.advance > maxWidth) break;
        glyphs[l.count++] = glyph;
        l.width += glyph.advance;
    }
    if (whole) return l;
    // Room for the ellipsis: as many characters go as it needs. When even
    // the ellipsis is wider than the cell, it stands alone, clipped.
    int ellipsisWidth = 0;
    for (int i = 0; i < ellipsisCount; ++i) ellipsisWidth += ellipsis[i].advance;
    while (l.count > 0 && maxWidth >= 0 && l.width + ellipsisWidth > maxWidth)
        l.width -= glyphs[--l.count].advance;
    for (int i = 0; i < ellipsisCount && i < kGridMaxEllipsis; ++i) {
        glyphs[l.count++] = ellipsis[i];
        l.width += ellipsis[i].advance;
    }
    l.cut = true;
    return l;
}
