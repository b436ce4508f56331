// grid_text.cpp: cell texts: their storage, measuring and drawing.
//
// Texts are UTF-8 and are laid out here, glyph by glyph, instead of going
// through XmStringDraw: a cell shows one line, so the layout (grid_line.cpp)
// stops at the first character that does not fit, backs off far enough for
// "…" and sends only those glyphs. However long the text, a drawing request
// then carries at most kGridMaxGlyphs glyphs, well below the smallest
// request size a server accepts (XMaxRequestSize is at least 4096 words),
// and measuring costs what is visible, not what is stored. Bytes that are
// not UTF-8 show as U+FFFD, control characters as blanks, so nothing in a
// text vanishes from the line unseen.
//
// Three kinds of font can come with the render table:
//   - an Xft font (XmFONT_IS_XFT): glyphs through XftDrawGlyphFontSpec; a
//     character the font lacks is taken from the first font of
//     fontconfig's fallback list for that font that has it (Japanese text
//     under "DejaVu Sans" comes from a CJK font), and a character no font
//     has shows the font's missing-glyph box;
//   - a core font: a 16-bit (ISO 10646) font shows every character it has,
//     an 8-bit font the Latin-1 range; others show the font's default
//     character;
//   - a font set: Xutf8DrawString, which converts to the set's charsets.
#include "grid/grid_internal.h"

#include <X11/Xft/Xft.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kEllipsis = 0x2026;
constexpr char kAsciiEllipsis[] = "...";
constexpr int kAsciiEllipsisLength = kGridMaxEllipsis;
constexpr char kQuestionMark = '?';
// Fonts opened from the fallback list, at most.
constexpr int kMaxFallbackFonts = 8;
// Characters whose font was looked up, remembered (direct-mapped).
constexpr int kCharCacheSlots = 512;
// Pixel values whose colour was asked of the server, remembered.
constexpr int kColorSlots = 8;

enum class FontKind { kNone, kXft, kCore, kFontSet };

struct CharSlot {
    uint32_t character = 0;
    int8_t font = -1;  // -1: slot empty; else as GridGlyph::font
    uint32_t glyph = 0;
};

struct ColorSlot {
    Pixel pixel = 0;
    bool used = false;
    XftColor color{};
};

struct TextFonts {
    FontKind kind = FontKind::kNone;
    XftFont* xft = nullptr;       // owned by the render table
    XFontStruct* core = nullptr;  // owned by the render table
    XFontSet set = nullptr;       // owned by the render table
    int ascent = 0;
    int descent = 0;
    bool coreWide = false;  // 16-bit core font
    // Xft fallbacks: the sorted list (made on the first missing character)
    // and the fonts opened from it.
    FcFontSet* sorted = nullptr;
    bool sortTried = false;
    XftFont* fallback[kMaxFallbackFonts] = {};
    int fallbackFrom[kMaxFallbackFonts] = {};  // index in sorted
    int fallbackCount = 0;
    CharSlot chars[kCharCacheSlots];
    ColorSlot colors[kColorSlots];
    int nextColor = 0;
    GridGlyph glyphs[kGridMaxGlyphs + kGridMaxEllipsis];
};

TextFonts* FontsOf(GridWidget g) { return static_cast<TextFonts*>(g->grid.text_fonts); }

Display* DisplayOf(GridWidget g) { return XtDisplay(reinterpret_cast<Widget>(g)); }

// ---- Xft

XftFont* XftFontAt(const TextFonts& f, int font) {
    return font == 0 ? f.xft : f.fallback[font - 1];
}

int16_t XftAdvance(Display* dpy, XftFont* font, FT_UInt glyph) {
    XGlyphInfo info;
    XftGlyphExtents(dpy, font, &glyph, 1, &info);
    return info.xOff;
}

// The fallback font (1-based) that has c, opening it from the sorted
// list when needed; 0 when none has it.
int FallbackFor(Display* dpy, TextFonts& f, uint32_t c) {
    for (int i = 0; i < f.fallbackCount; ++i)
        if (XftCharExists(dpy, f.fallback[i], c)) return i + 1;
    if (!f.sortTried) {
        f.sortTried = true;
        FcResult result;
        FcPattern* pattern = FcPatternDuplicate(f.xft->pattern);
        if (pattern) {
            f.sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
            FcPatternDestroy(pattern);
        }
    }
    if (!f.sorted || f.fallbackCount == kMaxFallbackFonts) return 0;
    for (int i = 0; i < f.sorted->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(f.sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, c))
            continue;
        for (int k = 0; k < f.fallbackCount; ++k)
            if (f.fallbackFrom[k] == i) return 0;  // open already, yet without c
        FcPattern* prepared = FcFontRenderPrepare(nullptr, f.xft->pattern, f.sorted->fonts[i]);
        XftFont* font = prepared ? XftFontOpenPattern(dpy, prepared) : nullptr;
        if (!font) {
            if (prepared) FcPatternDestroy(prepared);
            return 0;
        }
        f.fallback[f.fallbackCount] = font;
        f.fallbackFrom[f.fallbackCount] = i;
        return ++f.fallbackCount;
    }
    return 0;
}

GridGlyph XftGlyphOf(Display* dpy, TextFonts& f, uint32_t c) {
    CharSlot& slot = f.chars[c % kCharCacheSlots];
    if (slot.font < 0 || slot.character != c) {
        int font = XftCharExists(dpy, f.xft, c) ? 0 : FallbackFor(dpy, f, c);
        slot.character = c;
        slot.font = static_cast<int8_t>(font);
        slot.glyph = XftCharIndex(dpy, XftFontAt(f, font), c);
    }
    GridGlyph g;
    g.code = slot.glyph;
    g.font = static_cast<uint8_t>(slot.font);
    g.advance = XftAdvance(dpy, XftFontAt(f, slot.font), slot.glyph);
    return g;
}

const XftColor& ColorOf(GridWidget g, TextFonts& f, Pixel pixel) {
    for (ColorSlot& slot : f.colors)
        if (slot.used && slot.pixel == pixel) return slot.color;
    ColorSlot& slot = f.colors[f.nextColor];
    f.nextColor = (f.nextColor + 1) % kColorSlots;
    XColor query;
    query.pixel = pixel;
    XQueryColor(DisplayOf(g), g->core.colormap, &query);
    slot.used = true;
    slot.pixel = pixel;
    slot.color.pixel = pixel;
    slot.color.color.red = query.red;
    slot.color.color.green = query.green;
    slot.color.color.blue = query.blue;
    slot.color.color.alpha = 0xFFFF;
    return slot.color;
}

// ---- core fonts

const XCharStruct* CoreMetrics(const XFontStruct* font, unsigned code) {
    unsigned byte1 = code >> 8, byte2 = code & 0xFF;
    if (byte1 < font->min_byte1 || byte1 > font->max_byte1 || byte2 < font->min_char_or_byte2 ||
        byte2 > font->max_char_or_byte2)
        return nullptr;
    if (!font->per_char) return &font->max_bounds;
    unsigned columns = font->max_char_or_byte2 - font->min_char_or_byte2 + 1;
    const XCharStruct* cs =
        &font->per_char[(byte1 - font->min_byte1) * columns + (byte2 - font->min_char_or_byte2)];
    // A character the font does not have has all-zero metrics.
    if (cs->width == 0 && cs->ascent == 0 && cs->descent == 0 && cs->lbearing == 0 &&
        cs->rbearing == 0)
        return nullptr;
    return cs;
}

GridGlyph CoreGlyphOf(const TextFonts& f, uint32_t c) {
    const XFontStruct* font = f.core;
    unsigned code = c;
    if (!f.coreWide && c > 0xFF) code = kQuestionMark;
    if (c > 0xFFFF) code = kQuestionMark;
    const XCharStruct* cs = CoreMetrics(font, code);
    if (!cs) {
        code = font->default_char;
        cs = CoreMetrics(font, code);
    }
    if (!cs) {
        code = kQuestionMark;
        cs = CoreMetrics(font, code);
    }
    GridGlyph g;
    g.code = code;
    g.font = 0;
    g.advance = static_cast<int16_t>(cs ? cs->width : font->max_bounds.width);
    return g;
}

// ---- font sets

GridGlyph SetGlyphOf(const TextFonts& f, uint32_t c) {
    char bytes[4];
    size_t n = GridEncodeChar(c, bytes);
    GridGlyph g;
    g.code = c;
    g.font = 0;
    g.advance = static_cast<int16_t>(Xutf8TextEscapement(f.set, bytes, static_cast<int>(n)));
    return g;
}

GridGlyph GlyphOf(GridWidget g, TextFonts& f, uint32_t c) {
    switch (f.kind) {
    case FontKind::kXft: return XftGlyphOf(DisplayOf(g), f, c);
    case FontKind::kCore: return CoreGlyphOf(f, c);
    case FontKind::kFontSet: return SetGlyphOf(f, c);
    case FontKind::kNone: break;
    }
    return GridGlyph{};
}

// The ellipsis: "…" where the font has it, else three full stops.
int EllipsisGlyphs(GridWidget g, TextFonts& f, GridGlyph* out) {
    bool single = false;
    if (f.kind == FontKind::kXft) single = XftCharExists(DisplayOf(g), f.xft, kEllipsis);
    if (f.kind == FontKind::kCore) single = f.coreWide && CoreMetrics(f.core, kEllipsis) != nullptr;
    // A font set may substitute any glyph for "…": full stops are certain.
    if (single) {
        out[0] = GlyphOf(g, f, kEllipsis);
        return 1;
    }
    for (int i = 0; i < kAsciiEllipsisLength; ++i) out[i] = GlyphOf(g, f, kAsciiEllipsis[i]);
    return kAsciiEllipsisLength;
}

using Layout = GridLine;

struct LayoutContext {
    GridWidget g;
    TextFonts* f;
};

GridGlyph GlyphFor(void* context, uint32_t c) {
    auto* l = static_cast<LayoutContext*>(context);
    return GlyphOf(l->g, *l->f, c);
}

Layout LayOut(GridWidget g, TextFonts& f, const char* text, bool cut, int maxWidth) {
    GridGlyph ellipsis[kGridMaxEllipsis];
    int n = EllipsisGlyphs(g, f, ellipsis);
    LayoutContext context{g, &f};
    return GridLayOutLine(text, cut, maxWidth, GlyphFor, &context, ellipsis, n, f.glyphs);
}

void DrawXft(GridWidget g, TextFonts& f, const Layout& l, int x, int baseline, Pixel fg,
             const XRectangle& clip) {
    auto* draw = static_cast<XftDraw*>(g->grid.xft_draw);
    if (!draw) return;
    XftGlyphFontSpec specs[kGridMaxGlyphs + kGridMaxEllipsis];
    int pen = x;
    for (int i = 0; i < l.count; ++i) {
        specs[i].font = XftFontAt(f, f.glyphs[i].font);
        specs[i].glyph = f.glyphs[i].code;
        specs[i].x = static_cast<short>(pen);
        specs[i].y = static_cast<short>(baseline);
        pen += f.glyphs[i].advance;
    }
    XRectangle r = clip;
    XftDrawSetClipRectangles(draw, 0, 0, &r, 1);
    XftDrawGlyphFontSpec(draw, &ColorOf(g, f, fg), specs, l.count);
    XftDrawSetClip(draw, nullptr);
}

void DrawCore(GridWidget g, TextFonts& f, const Layout& l, int x, int baseline, Pixel fg,
              const XRectangle& clip) {
    Display* dpy = DisplayOf(g);
    GC gc = g->grid.text_gc;
    XChar2b chars[kGridMaxGlyphs + kGridMaxEllipsis];
    for (int i = 0; i < l.count; ++i) {
        chars[i].byte1 = static_cast<unsigned char>(f.glyphs[i].code >> 8);
        chars[i].byte2 = static_cast<unsigned char>(f.glyphs[i].code & 0xFF);
    }
    XSetForeground(dpy, gc, fg);
    XSetFont(dpy, gc, f.core->fid);
    XRectangle r = clip;
    XSetClipRectangles(dpy, gc, 0, 0, &r, 1, Unsorted);
    XDrawString16(dpy, XtWindow(reinterpret_cast<Widget>(g)), gc, x, baseline, chars, l.count);
    XSetClipMask(dpy, gc, None);
}

void DrawSet(GridWidget g, TextFonts& f, const Layout& l, int x, int baseline, Pixel fg,
             const XRectangle& clip) {
    Display* dpy = DisplayOf(g);
    GC gc = g->grid.text_gc;
    char bytes[4 * (kGridMaxGlyphs + kGridMaxEllipsis)];
    size_t n = 0;
    for (int i = 0; i < l.count; ++i) n += GridEncodeChar(f.glyphs[i].code, bytes + n);
    XSetForeground(dpy, gc, fg);
    XRectangle r = clip;
    XSetClipRectangles(dpy, gc, 0, 0, &r, 1, Unsorted);
    Xutf8DrawString(dpy, XtWindow(reinterpret_cast<Widget>(g)), f.set, gc, x, baseline, bytes,
                    static_cast<int>(n));
    XSetClipMask(dpy, gc, None);
}

// The rendition a text without a tag of its own is drawn with.
XmRendition MainRendition(XmRenderTable table) {
    static const char* const kTags[] = {XmFONTLIST_DEFAULT_TAG, _MOTIF_DEFAULT_LOCALE};
    for (const char* tag : kTags) {
        XmRendition r = XmRenderTableGetRendition(table, const_cast<char*>(tag));
        if (r) return r;
    }
    XmStringTag* tags = nullptr;
    int count = XmRenderTableGetTags(table, &tags);
    XmRendition r = count > 0 ? XmRenderTableGetRendition(table, tags[0]) : nullptr;
    for (int i = 0; i < count; ++i) XtFree(tags[i]);
    XtFree(reinterpret_cast<char*>(tags));
    return r;
}

void CloseFallbacks(Display* dpy, TextFonts& f) {
    for (int i = 0; i < f.fallbackCount; ++i) XftFontClose(dpy, f.fallback[i]);
    f.fallbackCount = 0;
    if (f.sorted) FcFontSetDestroy(f.sorted);
    f.sorted = nullptr;
    f.sortTried = false;
}

}  // namespace

void GridLoadFonts(GridWidget g) {
    auto* f = FontsOf(g);
    if (!f) {
        f = new (std::nothrow) TextFonts;
        if (!f) {
            XtAppErrorMsg(XtWidgetToApplicationContext(reinterpret_cast<Widget>(g)), "allocError",
                          "grid", "XmLGrid", "XmLGrid: out of memory", nullptr, nullptr);
            return;
        }
        g->grid.text_fonts = f;
    } else {
        CloseFallbacks(DisplayOf(g), *f);
        for (CharSlot& slot : f->chars) slot = CharSlot{};
    }
    f->kind = FontKind::kNone;
    f->xft = nullptr;
    f->core = nullptr;
    f->set = nullptr;
    f->ascent = f->descent = 0;
    XmRendition r = g->grid.render_table ? MainRendition(g->grid.render_table) : nullptr;
    if (!r) return;
    XmFontType type = XmFONT_IS_FONT;
    XtPointer font = nullptr;
    XftFont* xft = nullptr;
    Arg args[3];
    XtSetArg(args[0], XmNfontType, &type);
    XtSetArg(args[1], XmNfont, &font);
    XtSetArg(args[2], XmNxftFont, &xft);
    XmRenditionRetrieve(r, args, 3);
    XmRenditionFree(r);
    if (type == XmFONT_IS_XFT && xft) {
        f->kind = FontKind::kXft;
        f->xft = xft;
        f->ascent = xft->ascent;
        f->descent = xft->descent;
    } else if (type == XmFONT_IS_FONT && font && font != reinterpret_cast<XtPointer>(XmAS_IS)) {
        f->kind = FontKind::kCore;
        f->core = static_cast<XFontStruct*>(font);
        f->coreWide = f->core->min_byte1 != 0 || f->core->max_byte1 != 0;
        f->ascent = f->core->ascent;
        f->descent = f->core->descent;
    } else if (type == XmFONT_IS_FONTSET && font && font != reinterpret_cast<XtPointer>(XmAS_IS)) {
        f->kind = FontKind::kFontSet;
        f->set = static_cast<XFontSet>(font);
        const XFontSetExtents* e = XExtentsOfFontSet(f->set);
        f->ascent = -e->max_logical_extent.y;
        f->descent = e->max_logical_extent.height + e->max_logical_extent.y;
    }
}

void GridReleaseFonts(GridWidget g) {
    auto* f = FontsOf(g);
    if (!f) return;
    CloseFallbacks(DisplayOf(g), *f);
    delete f;
    g->grid.text_fonts = nullptr;
}

int GridLineHeight(GridWidget g) {
    const TextFonts* f = FontsOf(g);
    return f ? f->ascent + f->descent : 0;
}

int GridTextWidth(GridWidget g, const char* text) {
    TextFonts* f = FontsOf(g);
    if (!f || f->kind == FontKind::kNone || !text) return 0;
    return LayOut(g, *f, text, false, -1).width;
}

void GridDrawText(GridWidget g, const XmLGridCellRec& cell, int x, int y, int width, int height,
                  Pixel fg, const XRectangle& clip) {
    TextFonts* f = FontsOf(g);
    if (!f || f->kind == FontKind::kNone || !cell.text || width <= 0) return;
    Layout l = LayOut(g, *f, cell.text, cell.text_cut, width);
    if (l.count == 0) return;
    const XmLGridCellStyle& s = cell.style;
    int left = s.alignment == XmALIGNMENT_LEFT    ? x
               : s.alignment == XmALIGNMENT_RIGHT ? x + width - l.width
                                                  : x + (width - l.width) / 2;
    int baseline = y + (height - (f->ascent + f->descent)) / 2 + f->ascent;
    switch (f->kind) {
    case FontKind::kXft: DrawXft(g, *f, l, left, baseline, fg, clip); break;
    case FontKind::kCore: DrawCore(g, *f, l, left, baseline, fg, clip); break;
    case FontKind::kFontSet: DrawSet(g, *f, l, left, baseline, fg, clip); break;
    case FontKind::kNone: break;
    }
}

void GridTextRealize(GridWidget g) {
    auto* w = reinterpret_cast<Widget>(g);
    if (g->grid.xft_draw) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(XtDisplay(w), XtWindow(w), &attributes)) return;
    g->grid.xft_draw =
        XftDrawCreate(XtDisplay(w), XtWindow(w), attributes.visual, w->core.colormap);
}

void GridTextUnrealize(GridWidget g) {
    if (g->grid.xft_draw) XftDrawDestroy(static_cast<XftDraw*>(g->grid.xft_draw));
    g->grid.xft_draw = nullptr;
}

char* GridCopyCellText(const char* text, size_t length, Boolean* cut) {
    size_t keep = GridKeptLength(text, length);
    *cut = keep < length;
    char* copy = XtMalloc(static_cast<Cardinal>(keep + 1));
    std::memcpy(copy, text, keep);
    copy[keep] = '\0';
    return copy;
}

namespace {

// Line breaks and tabs of an XmString are components, not characters:
// unparsed with this table they come back as the characters they were
// made from (and show as blanks), instead of vanishing between two words.
XmParseTable BreakTable(Cardinal* count) {
    static XmParseMapping table[2];
    static bool made = false;
    if (!made) {
        made = true;
        const char* patterns[2] = {"\n", "\t"};
        XmString components[2] = {XmStringSeparatorCreate(),
                                  XmStringComponentCreate(XmSTRING_COMPONENT_TAB, 0, nullptr)};
        for (int i = 0; i < 2; ++i) {
            Arg a[4];
            XtSetArg(a[0], XmNincludeStatus, XmINSERT);
            XtSetArg(a[1], XmNpattern, patterns[i]);
            XtSetArg(a[2], XmNpatternType, XmCHARSET_TEXT);
            XtSetArg(a[3], XmNsubstitute, components[i]);
            table[i] = XmParseMappingCreate(a, 4);
            XmStringFree(components[i]);
        }
    }
    *count = XtNumber(table);
    return table;
}

}  // namespace

char* GridTextFromXmString(XmString string, Boolean* cut) {
    *cut = False;
    if (!string) return nullptr;
    Cardinal mappings = 0;
    XmParseTable breaks = BreakTable(&mappings);
    auto* whole = static_cast<char*>(XmStringUnparse(
        string, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, breaks, mappings, XmOUTPUT_ALL));
    if (!whole) return nullptr;
    size_t length = std::strlen(whole);
    if (length <= kGridMaxCellText) return whole;
    char* kept = GridCopyCellText(whole, length, cut);
    XtFree(whole);
    return kept;
}

XmString GridXmStringFromText(const char* text) {
    // One segment holding the text as it is: tabs and line ends stay
    // characters instead of becoming components.
    return text ? XmStringCreate(const_cast<char*>(text), const_cast<char*>(XmFONTLIST_DEFAULT_TAG))
                : nullptr;
}
