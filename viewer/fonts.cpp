// fonts.cpp - the viewer's fonts: render tables of anti-aliased fonts that
// Motif draws through Xft, so that texts show as UTF-8 in any language.
//
// Every widget of the viewer takes its fonts from the container's label,
// button and text render tables, which hold one Xft font of kFamily. The
// item grids draw each character they lack from a fallback font
// themselves; Motif's text widgets draw a whole text with one font, so a
// details text with a character kFamily lacks (Japanese, say) gets the
// render table of the font fontconfig picks for that character instead
// (such fonts carry Latin letters too).
//
// Render tables are made once per display and kept for the life of the
// process: widgets copy the tables they are given, and fonts are shared
// by every instance the plug-in shows.
#include <X11/Xft/Xft.h>
#include <Xm/Xm.h>

#include <cstring>
#include <initializer_list>

#include "viewer/viewer.h"

namespace {

constexpr char kFamily[] = "DejaVu Sans";
constexpr int kPointSize = 10;
// Bytes of a text looked at for characters the main font lacks: what
// the details show of a text at most.
constexpr size_t kScanMax = 64 * 1024;
// Fonts for texts the main font cannot show, at most.
constexpr int kMaxFallbacks = 4;

struct FontTable {
    char family[128] = "";
    XmRenderTable table = nullptr;
    XftFont* font = nullptr;
};

struct DisplayFonts {
    Display* display = nullptr;
    bool tried = false;
    FontTable main;
    FontTable fallbacks[kMaxFallbacks];
    int fallbackCount = 0;
};

DisplayFonts gFonts;

// A render table of one Xft font of family; false when Xft found none.
bool MakeTable(Widget w, const char* family, FontTable* out) {
    Arg args[3];
    XtSetArg(args[0], XmNfontName, family);
    XtSetArg(args[1], XmNfontType, XmFONT_IS_XFT);
    XtSetArg(args[2], XmNfontSize, kPointSize);
    XmRendition r = XmRenditionCreate(w, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), args, 3);
    if (!r) return false;
    XftFont* font = nullptr;
    Arg get[1];
    XtSetArg(get[0], XmNxftFont, &font);
    XmRenditionRetrieve(r, get, 1);
    if (!font) {
        XmRenditionFree(r);
        return false;
    }
    out->table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
    out->font = font;
    std::strncpy(out->family, family, sizeof out->family - 1);
    return out->table != nullptr;
}

DisplayFonts* FontsFor(Widget w) {
    if (!w) return nullptr;
    Display* d = XtDisplay(w);
    if (gFonts.display != d) {
        // Another display (a new connection of the host): the tables of the
        // old one go with it, unfreed, as their fonts are that display's.
        gFonts = DisplayFonts{};
        gFonts.display = d;
    }
    if (!gFonts.tried) {
        gFonts.tried = true;
        MakeTable(w, kFamily, &gFonts.main);
    }
    return gFonts.main.table ? &gFonts : nullptr;
}

// The first character of text the main font lacks, or 0.
FcChar32 FirstMissing(Display* d, XftFont* font, const char* text) {
    const auto* s = reinterpret_cast<const FcChar8*>(text);
    int left = static_cast<int>(strnlen(text, kScanMax));
    while (left > 0) {
        FcChar32 c = 0;
        int n = FcUtf8ToUcs4(s, &c, left);
        if (n <= 0) {
            // Not UTF-8 from here: skip the byte, as the widget shows it anyway.
            n = 1;
        } else if (c >= 0x20 && !XftCharExists(d, font, c)) {
            return c;
        }
        s += n;
        left -= n;
    }
    return 0;
}

// The family fontconfig picks for c near the main font; false for none.
bool FamilyFor(FcChar32 c, char* family, size_t size) {
    FcPattern* want = FcPatternCreate();
    if (!want) return false;
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, c);
    FcPatternAddCharSet(want, FC_CHARSET, set);
    FcCharSetDestroy(set);
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, want, &result);
    FcPatternDestroy(want);
    bool found = false;
    FcChar8* name = nullptr;
    FcCharSet* has = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
        FcCharSetHasChar(has, c) && std::strlen(reinterpret_cast<char*>(name)) < size) {
        std::strcpy(family, reinterpret_cast<char*>(name));
        found = true;
    }
    if (match) FcPatternDestroy(match);
    return found;
}

}  // namespace

extern "C" XmRenderTable VcalRenderTable(Widget w) {
    DisplayFonts* f = FontsFor(w);
    return f ? f->main.table : nullptr;
}

extern "C" XmRenderTable VcalRenderTableFor(Widget w, const char* text) {
    DisplayFonts* f = FontsFor(w);
    if (!f) return nullptr;
    if (!text) return f->main.table;
    FcChar32 c = FirstMissing(XtDisplay(w), f->main.font, text);
    if (c == 0) return f->main.table;
    for (int i = 0; i < f->fallbackCount; ++i)
        if (XftCharExists(XtDisplay(w), f->fallbacks[i].font, c)) return f->fallbacks[i].table;
    char family[sizeof f->main.family];
    if (f->fallbackCount == kMaxFallbacks || !FamilyFor(c, family, sizeof family) ||
        std::strcmp(family, f->main.family) == 0)
        return f->main.table;
    FontTable& t = f->fallbacks[f->fallbackCount];
    if (!MakeTable(w, family, &t)) return f->main.table;
    ++f->fallbackCount;
    return t.table;
}

extern "C" void VcalFitTextFont(Widget w, const char* text) {
    XmRenderTable want = VcalRenderTableFor(w, text);
    if (!want) return;
    // The widget holds a copy: compare by the font, not the table.
    XmRenderTable has = nullptr;
    XtVaGetValues(w, XmNrenderTable, &has, nullptr);
    XftFont* hasFont = nullptr;
    XftFont* wantFont = nullptr;
    for (XmRenderTable table : {has, want}) {
        if (!table) continue;
        XmRendition r = XmRenderTableGetRendition(table, const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
        if (!r) continue;
        Arg get[1];
        XtSetArg(get[0], XmNxftFont, table == has ? &hasFont : &wantFont);
        XmRenditionRetrieve(r, get, 1);
        XmRenditionFree(r);
    }
    if (hasFont != wantFont) XtVaSetValues(w, XmNrenderTable, want, nullptr);
}
