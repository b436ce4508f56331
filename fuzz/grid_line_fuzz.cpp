// grid_line_fuzz.cpp - the grid's line of cell text: UTF-8 decoding of any
// bytes, the bytes a cell keeps of a long text, and the glyphs chosen for
// a width.
//
// The first bytes pick the cell: its width (or none), whether the text is
// already cut, the ellipsis (one glyph or three) and eight glyph advances
// (zero-width ones included) that the characters take by their value; the
// rest is the text. Checked: every decoding step passes one to four bytes
// and gives a Unicode scalar value, a valid sequence re-encoding to its
// bytes and anything else passing one byte as U+FFFD; the kept length is
// within the limit and ends on a character boundary; the laid-out glyphs
// are the text's first characters (control characters as blanks) and
// then the ellipsis exactly when not everything was shown, their advances
// add up, and they fit the width whenever the ellipsis alone does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "grid/grid_internal.h"

namespace {

constexpr size_t kHeader = 12;
constexpr uint32_t kReplacement = 0xFFFD;
constexpr int kAdvanceCount = 8;
constexpr int kMostWidth = 4000;

struct Metrics {
    int16_t advance[kAdvanceCount];
};

GridGlyph GlyphOf(void* context, uint32_t c) {
    const auto* m = static_cast<const Metrics*>(context);
    GridGlyph g;
    g.code = c;
    g.advance = m->advance[c % kAdvanceCount];
    g.font = 0;
    return g;
}

bool IsScalar(uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

bool IsContinuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const int width = data[0] == 0xFF ? -1 : (data[0] << 4 | data[1] >> 4) % kMostWidth;
    const bool cut = data[1] & 1;
    const int ellipsisCount = data[1] & 2 ? kGridMaxEllipsis : 1;
    GridGlyph ellipsis[kGridMaxEllipsis];
    int ellipsisWidth = 0;
    for (int i = 0; i < ellipsisCount; ++i) {
        ellipsis[i] = GridGlyph{0x2026, static_cast<int16_t>(data[2] % 24), 0};
        ellipsisWidth += ellipsis[i].advance;
    }
    Metrics m;
    for (int i = 0; i < kAdvanceCount; ++i) m.advance[i] = static_cast<int16_t>(data[3 + i] % 20);
    // The text ends at its first 0 byte, as a C string does.
    std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    text.resize(std::strlen(text.c_str()));

    // Decoding.
    std::vector<uint32_t> chars;
    const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
    for (;;) {
        const unsigned char* before = s;
        uint32_t c = GridNextChar(&s);
        if (c == 0) {
            fuzz::Require(s == before && *s == 0, "the end is not the 0 byte");
            break;
        }
        const size_t passed = static_cast<size_t>(s - before);
        fuzz::Require(passed >= 1 && passed <= 4, "a step passes no byte or too many");
        fuzz::Require(IsScalar(c), "no Unicode scalar value");
        char again[4];
        const size_t n = GridEncodeChar(c, again);
        const bool same = n == passed && std::memcmp(again, before, n) == 0;
        fuzz::Require(same || (c == kReplacement && passed == 1), "a valid sequence changed");
        chars.push_back(c);
    }

    // The bytes a cell keeps.
    const size_t kept = GridKeptLength(text.c_str(), text.size());
    fuzz::Require(kept <= text.size() && kept <= kGridMaxCellText, "keeps too much");
    fuzz::Require(text.size() <= kGridMaxCellText ? kept == text.size()
                                                  : kept + 3 >= kGridMaxCellText,
                  "keeps too little");
    if (kept < text.size() && kept + 3 >= kGridMaxCellText && kept < kGridMaxCellText)
        fuzz::Require(!IsContinuation(text[kept]), "the kept text splits a character");

    // The glyphs for the width.
    static GridGlyph glyphs[kGridMaxGlyphs + kGridMaxEllipsis];
    const GridLine l =
        GridLayOutLine(text.c_str(), cut, width, GlyphOf, &m, ellipsis, ellipsisCount, glyphs);
    fuzz::Require(l.count >= 0 && l.count <= kGridMaxGlyphs + kGridMaxEllipsis, "glyph count");
    int sum = 0;
    for (int i = 0; i < l.count; ++i) sum += glyphs[i].advance;
    fuzz::Require(sum == l.width, "advances do not add up");
    const int shown = l.cut ? l.count - ellipsisCount : l.count;
    fuzz::Require(shown >= 0 && static_cast<size_t>(shown) <= chars.size(), "more than the text");
    for (int i = 0; i < shown; ++i)
        fuzz::Require(glyphs[i].code == GridShownChar(chars[i]), "not the text's characters");
    for (int i = shown; i < l.count; ++i)
        fuzz::Require(glyphs[i].code == 0x2026, "the ellipsis is missing");
    fuzz::Require(l.cut == (cut || static_cast<size_t>(shown) < chars.size()),
                  "the ellipsis where all shows, or none where not");
    if (width >= 0 && (!l.cut || ellipsisWidth <= width))
        fuzz::Require(l.width <= width, "wider than the cell");
    return 0;
}
