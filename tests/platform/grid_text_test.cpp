// Tests of the XmLGrid widget's cell texts: UTF-8 drawn with the render
// table's Xft font and fontconfig's fallback fonts, cut titles that end in
// the ellipsis on a character boundary, and texts far longer than any
// request the server accepts.
//
// What the grid draws is compared with what Xft itself draws for the
// expected text (the same font, glyph for glyph), by the ink of the cell:
// a wrong decoding, a missing-glyph box or a split character changes it.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "grid/Grid.h"
#include "grid/grid_internal.h"
#include "viewer/support/grid_helpers.h"
#include "viewer/support/xtest_env.h"

#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using gridtest::GetText;

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr char kFamily[] = "DejaVu Sans";
constexpr int kPointSize = 12;

// The ink of an area: the pixels that differ from the background, cropped
// to their bounding box.
struct Ink {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const Ink& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
};

Ink InkOf(Display* d, Drawable from, int x, int y, int w, int h, unsigned long background) {
    XImage* image = XGetImage(d, from, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    Ink ink;
    if (!image) return ink;
    int left = w, right = -1, top = h, bottom = -1;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (XGetPixel(image, i, j) != background) {
                left = std::min(left, i);
                right = std::max(right, i);
                top = std::min(top, j);
                bottom = std::max(bottom, j);
            }
    if (right >= 0) {
        ink.width = right - left + 1;
        ink.height = bottom - top + 1;
        for (int j = top; j <= bottom; ++j)
            for (int i = left; i <= right; ++i) ink.pixels.push_back(XGetPixel(image, i, j));
    }
    XDestroyImage(image);
    return ink;
}

// Xft's own drawing of text: each character in the grid's font when it
// has it, else in the font fontconfig matches for that character.
class Reference {
public:
    Reference(Display* d, XftFont* font) : d_(d), font_(font) {}
    ~Reference() {
        for (XftFont* f : opened_) XftFontClose(d_, f);
    }

    XftFont* FontFor(FcChar32 c) {
        if (XftCharExists(d_, font_, c)) return font_;
        for (XftFont* f : opened_)
            if (XftCharExists(d_, f, c)) return f;
        // Only the family and the size of the grid's font, and the character.
        FcPattern* want = FcPatternCreate();
        FcChar8* family = nullptr;
        double size = 0;
        if (FcPatternGetString(font_->pattern, FC_FAMILY, 0, &family) == FcResultMatch)
            FcPatternAddString(want, FC_FAMILY, family);
        if (FcPatternGetDouble(font_->pattern, FC_PIXEL_SIZE, 0, &size) == FcResultMatch)
            FcPatternAddDouble(want, FC_PIXEL_SIZE, size);
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, c);
        FcPatternAddCharSet(want, FC_CHARSET, set);
        FcCharSetDestroy(set);
        FcResult result;
        FcPattern* match = XftFontMatch(d_, DefaultScreen(d_), want, &result);
        FcPatternDestroy(want);
        XftFont* f = match ? XftFontOpenPattern(d_, match) : nullptr;
        if (!f || !XftCharExists(d_, f, c)) {
            if (f) XftFontClose(d_, f);
            return font_;
        }
        opened_.push_back(f);
        return f;
    }

    // Characters of a UTF-8 text, as the test writes them (valid).
    static std::vector<FcChar32> Chars(const std::string& text) {
        std::vector<FcChar32> out;
        const auto* s = reinterpret_cast<const FcChar8*>(text.data());
        int left = static_cast<int>(text.size());
        while (left > 0) {
            FcChar32 c = 0;
            int n = FcUtf8ToUcs4(s, &c, left);
            if (n <= 0) break;
            out.push_back(c);
            s += n;
            left -= n;
        }
        return out;
    }

    int Width(const std::vector<FcChar32>& chars) {
        int width = 0;
        for (FcChar32 c : chars) {
            XGlyphInfo info;
            XftTextExtents32(d_, FontFor(c), &c, 1, &info);
            width += info.xOff;
        }
        return width;
    }

    Ink Draw(const std::vector<FcChar32>& chars, Pixel fg, Pixel bg) {
        int w = std::max(1, Width(chars) + 20), h = 3 * (font_->ascent + font_->descent);
        Window root = DefaultRootWindow(d_);
        int screen = DefaultScreen(d_);
        Pixmap pm = XCreatePixmap(d_, root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  static_cast<unsigned>(DefaultDepth(d_, screen)));
        GC gc = XCreateGC(d_, pm, 0, nullptr);
        XSetForeground(d_, gc, bg);
        XFillRectangle(d_, pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XftDraw* draw =
            XftDrawCreate(d_, pm, DefaultVisual(d_, screen), DefaultColormap(d_, screen));
        XColor q;
        q.pixel = fg;
        XQueryColor(d_, DefaultColormap(d_, screen), &q);
        XftColor color;
        color.pixel = fg;
        color.color = {q.red, q.green, q.blue, 0xFFFF};
        int x = 10;
        for (FcChar32 c : chars) {
            XftFont* f = FontFor(c);
            XftDrawString32(draw, &color, f, x, font_->ascent + 5, &c, 1);
            XGlyphInfo info;
            XftTextExtents32(d_, f, &c, 1, &info);
            x += info.xOff;
        }
        Ink ink = InkOf(d_, pm, 0, 0, w, h, bg);
        XftDrawDestroy(draw);
        XFreeGC(d_, gc);
        XFreePixmap(d_, pm);
        return ink;
    }

private:
    Display* d_;
    XftFont* font_;
    std::vector<XftFont*> opened_;
};

class GridTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        app_ = xtest::OpenApp(kWidth, kHeight);
        white_ = xtest::NamedPixel(app_, "white");
        black_ = xtest::NamedPixel(app_, "black");
    }

    // Room beside the text, where glyphs that reach left of their origin ink.
    static constexpr int kMargin = 4;

    // A grid of one wide, left-aligned column without borders,
    // drawing with an Xft render table of kFamily.
    // Content row 0 carries the location cursor's dashed frame, so the
    // cases use the rows from kFirstRow on.
    static constexpr int kFirstRow = 1;

    Widget MakeGrid(int rows, short columnChars) {
        Arg a[3];
        XtSetArg(a[0], XmNfontName, kFamily);
        XtSetArg(a[1], XmNfontType, XmFONT_IS_XFT);
        XtSetArg(a[2], XmNfontSize, kPointSize);
        XmRendition r =
            XmRenditionCreate(app_.shell, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), a, 3);
        XmRenderTable table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
        Widget g = XtVaCreateManagedWidget("grid", xmlGridWidgetClass, app_.shell, XmNrenderTable,
                                           table, nullptr);
        XmRenditionFree(r);
        XmRenderTableFree(table);
        XmLGridAddColumns(g, XmCONTENT, -1, 1);
        XtVaSetValues(g, XmNcellDefaults, True, XmNcellAlignment, XmALIGNMENT_LEFT,
                      XmNcellMarginLeft, kMargin, XmNcellMarginRight, kMargin,
                      XmNcellRightBorderType, XmBORDER_NONE, XmNcellBottomBorderType, XmBORDER_NONE,
                      XmNcellBackground, white_, XmNcellForeground, black_, nullptr);
        XtVaSetValues(g, XmNcolumn, 0, XmNcolumnWidth, columnChars, nullptr);
        XmLGridAddRows(g, XmCONTENT, -1, kFirstRow + rows);
        return g;
    }

    // The Xft font the grid draws with, as its render table holds it.
    static XftFont* FontOf(Widget g) {
        XmRenderTable table = nullptr;
        XtVaGetValues(g, XmNrenderTable, &table, nullptr);
        XmRendition r = XmRenderTableGetRendition(table, const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
        XftFont* font = nullptr;
        XmFontType type = XmFONT_IS_FONT;
        Arg a[2];
        XtSetArg(a[0], XmNxftFont, &font);
        XtSetArg(a[1], XmNfontType, &type);
        XmRenditionRetrieve(r, a, 2);
        XmRenditionFree(r);
        return type == XmFONT_IS_XFT ? font : nullptr;
    }

    XRectangle CellRect(Widget g, int row) {
        XRectangle r{};
        EXPECT_EQ(XmLGridRowColumnToXY(g, XmCONTENT, kFirstRow + row, XmCONTENT, 0, True, &r), 0);
        return r;
    }

    Ink CellInk(Widget g, int row) {
        XRectangle r = CellRect(g, row);
        return InkOf(app_.display, XtWindow(g), r.x, r.y, r.width, r.height, white_);
    }

    xtest::App app_;
    Pixel white_ = 0, black_ = 0;
};

bool HasCjkFont() {
    FcPattern* p = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, 0x65E5);  // 日
    FcPatternAddCharSet(p, FC_CHARSET, set);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, p, os);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(os);
    FcCharSetDestroy(set);
    FcPatternDestroy(p);
    return found;
}

TEST_F(GridTextTest, DrawsUtf8GlyphForGlyphAsXftDoes) {
    struct Case {
        const char* id;
        const char* text;   // the cell's text
        const char* shown;  // what the cell must show
        bool cjk;           // needs a font with Japanese
    } cases[] = {
        {"ascii", "Team meeting", "Team meeting", false},
        {"latin", "Café é à", "Café é à", false},
        {"sharp-s", "Straße", "Straße", false},
        {"snowman", "☃ snow", "☃ snow", false},
        {"japanese", "日本語", "日本語", true},
        {"mixed", "Grüße 日本", "Grüße 日本", true},
        {"invalid-byte",
         "a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         false},
        {"truncated-sequence", "x\xE6\x97", "x\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"control", "a\tb", "a b", false},
    };
    bool cjk = HasCjkFont();
    int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    Widget g = MakeGrid(n, 60);
    for (int i = 0; i < n; ++i) XmLGridSetCellText(g, XmCONTENT, kFirstRow + i, 0, cases[i].text);
    xtest::Realize(app_);
    if (const char* dir = std::getenv("VCAL_SCREENSHOT_DIR"))
        xtest::SaveScreenshot(app_, g, std::string(dir) + "/grid-utf8.ppm");
    XftFont* font = FontOf(g);
    ASSERT_NE(font, nullptr) << "no Xft font for \"" << kFamily << "\"";
    Reference ref(app_.display, font);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        if (c.cjk && !cjk) continue;
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GetText(g, XmCONTENT, kFirstRow + i, 0), c.text) << "the text is kept as given";
        std::vector<FcChar32> shown = Reference::Chars(c.shown);
        Ink want = ref.Draw(shown, black_, white_);
        Ink got = CellInk(g, i);
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got == want) << "the cell's glyphs differ from Xft's for the text";
    }
    if (!cjk) GTEST_SKIP() << "no font with Japanese characters: the CJK rows were left out";
}

TEST_F(GridTextTest, MeasuresUtf8ByGlyphs) {
    Widget g = MakeGrid(1, 10);
    xtest::Realize(app_);
    XftFont* font = FontOf(g);
    ASSERT_NE(font, nullptr);
    Reference ref(app_.display, font);
    // "é" is one glyph, not the two of its bytes read as Latin-1.
    auto* grid = reinterpret_cast<GridWidget>(g);
    EXPECT_EQ(GridTextWidth(grid, "é"), ref.Width(Reference::Chars("é")));
    EXPECT_EQ(GridTextWidth(grid, "Straße ☃"), ref.Width(Reference::Chars("Straße ☃")));
    EXPECT_LT(GridTextWidth(grid, "é"), GridTextWidth(grid, "Ã©"));

    // Motif's default render table holds a core font (or font set) of one
    // width: there too a character is one glyph, whatever its bytes.
    Widget plain = XtVaCreateManagedWidget("plain", xmlGridWidgetClass, app_.shell, nullptr);
    auto* core = reinterpret_cast<GridWidget>(plain);
    int e = GridTextWidth(core, "e");
    ASSERT_GT(e, 0);
    EXPECT_EQ(GridTextWidth(core, "é"), e);
    EXPECT_EQ(GridTextWidth(core, "Straße"), 6 * e);
}

TEST_F(GridTextTest, CutTitlesEndInTheEllipsisOnACharacterBoundary) {
    struct Case {
        const char* id;
        const char* text;
        short columnChars;
    } cases[] = {
        {"latin-short-column", "Grüße aus München und Köln", 8},
        {"latin-wider-column", "Grüße aus München und Köln", 14},
        {"japanese", "日本語のテキストです日本語", 6},
        {"mixed", "Straße 日本語 ☃☃☃ éééééé", 11},
        {"narrow-column", "ééééééé", 3},
    };
    bool cjk = HasCjkFont();
    int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        if (std::string(c.id) == "japanese" && !cjk) continue;
        Widget g = MakeGrid(1, c.columnChars);
        XmLGridSetCellText(g, XmCONTENT, kFirstRow, 0, c.text);
        xtest::Realize(app_);
        xtest::Pump(app_);
        Reference ref(app_.display, FontOf(g));
        int room = CellRect(g, 0).width - 2 * kMargin;
        Ink got = CellInk(g, 0);
        std::vector<FcChar32> chars = Reference::Chars(c.text);
        ASSERT_GT(ref.Width(chars), room) << "the case must not fit";
        const std::vector<FcChar32> ellipsis = {0x2026};
        // The longest prefix that fits with the ellipsis, and what it shows.
        size_t keep = 0;
        while (keep < chars.size()) {
            std::vector<FcChar32> longer(chars.begin(), chars.begin() + keep + 1);
            longer.push_back(0x2026);
            if (ref.Width(longer) > room) break;
            ++keep;
        }
        std::vector<FcChar32> shown(chars.begin(), chars.begin() + keep);
        shown.push_back(0x2026);
        Ink want = ref.Draw(shown, black_, white_);
        EXPECT_TRUE(got == want) << "shows the first " << keep << " characters and \"…\"";
        XtDestroyWidget(g);
        xtest::Pump(app_);
    }
}

// Records the X errors of the display instead of ending the program.
std::vector<int> gErrors;
int RecordError(Display*, XErrorEvent* e) {
    gErrors.push_back(e->error_code);
    return 0;
}

TEST_F(GridTextTest, TextsLongerThanAnyRequestAreCutToWhatShows) {
    // Longer than the largest request the server takes, even with the
    // big-requests extension: drawn whole, such a text ends the client with
    // BadLength. Multi-byte characters, so that every cut falls inside one.
    long maxWords = std::max(XMaxRequestSize(app_.display), XExtendedMaxRequestSize(app_.display));
    size_t length = std::max<size_t>(1 << 20, 4 * static_cast<size_t>(maxWords) + 4096);
    length = std::min<size_t>(length, 80u << 20);
    const std::string unit = "日本語éa";
    std::string huge;
    huge.reserve(length + unit.size());
    while (huge.size() < length) huge += unit;

    Widget g = MakeGrid(2, 20);
    gErrors.clear();
    XErrorHandler old = XSetErrorHandler(RecordError);
    XmLGridSetCellText(g, XmCONTENT, kFirstRow, 0, huge.c_str());
    XmString s = XmStringCreateLocalized(const_cast<char*>(huge.c_str()));
    XtVaSetValues(g, XmNrow, kFirstRow + 1, XmNcolumn, 0, XmNcellString, s, nullptr);
    XmStringFree(s);
    xtest::Realize(app_);
    xtest::Pump(app_);
    XSync(app_.display, False);
    XSetErrorHandler(old);
    EXPECT_TRUE(gErrors.empty()) << "first X error code " << (gErrors.empty() ? 0 : gErrors[0]);

    Reference ref(app_.display, FontOf(g));
    int room = CellRect(g, 0).width - 2 * kMargin;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "XmLGridSetCellText" : "XmNcellString");
        // The cell keeps a bounded beginning of the text, whole characters.
        std::string kept = GetText(g, XmCONTENT, kFirstRow + row, 0);
        EXPECT_LE(kept.size(), kGridMaxCellText);
        EXPECT_GT(kept.size(), kGridMaxCellText - unit.size());
        EXPECT_EQ(huge.compare(0, kept.size(), kept), 0);
        EXPECT_NE(static_cast<unsigned char>(huge[kept.size()]) & 0xC0, 0x80)
            << "the kept text ends inside a character";
        // And shows what fits, with the ellipsis at the end.
        Ink got = CellInk(g, row);
        EXPECT_GT(got.width, room / 2);
        std::vector<FcChar32> chars = Reference::Chars(huge.substr(0, 4 * 20 * unit.size()));
        size_t keep = 0;
        while (keep < chars.size()) {
            std::vector<FcChar32> longer(chars.begin(), chars.begin() + keep + 1);
            longer.push_back(0x2026);
            if (ref.Width(longer) > room) break;
            ++keep;
        }
        std::vector<FcChar32> shown(chars.begin(), chars.begin() + keep);
        shown.push_back(0x2026);
        if (HasCjkFont()) {
            EXPECT_TRUE(got == ref.Draw(shown, black_, white_));
        }
    }
}

TEST_F(GridTextTest, ANewRenderTableDrawsWithItsFont) {
    // Japanese first, so that the old table's fallback font is in use when
    // the table goes.
    Widget g = MakeGrid(1, 30);
    XmLGridSetCellText(g, XmCONTENT, kFirstRow, 0, "日本語 Straße");
    xtest::Realize(app_);
    Ink small = CellInk(g, 0);
    XRectangle smallCell = CellRect(g, 0);

    Arg a[3];
    XtSetArg(a[0], XmNfontName, kFamily);
    XtSetArg(a[1], XmNfontType, XmFONT_IS_XFT);
    XtSetArg(a[2], XmNfontSize, 2 * kPointSize);
    XmRendition r = XmRenditionCreate(g, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), a, 3);
    XmRenderTable table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XtVaSetValues(g, XmNrenderTable, table, nullptr);
    XmRenditionFree(r);
    XmRenderTableFree(table);
    xtest::Pump(app_);

    Reference ref(app_.display, FontOf(g));
    XRectangle largeCell = CellRect(g, 0);
    Ink large = CellInk(g, 0);
    EXPECT_GT(largeCell.height, smallCell.height);
    EXPECT_GT(largeCell.width, smallCell.width) << "character units follow the font";
    EXPECT_GT(large.height, small.height);
    if (HasCjkFont()) {
        EXPECT_TRUE(large == ref.Draw(Reference::Chars("日本語 Straße"), black_, white_));
    }
}

TEST_F(GridTextTest, AnXmStringKeepsItsLineBreaksAndTabs) {
    // XmStringCreateLocalized makes components of them; the cell's text
    // holds the characters again and the line shows them as blanks.
    Widget g = MakeGrid(1, 30);
    gridtest::SetText(g, XmCONTENT, kFirstRow, 0, "two\nlines\tand");
    xtest::Realize(app_);
    EXPECT_EQ(GetText(g, XmCONTENT, kFirstRow, 0), "two\nlines\tand");
    Reference ref(app_.display, FontOf(g));
    EXPECT_TRUE(CellInk(g, 0) == ref.Draw(Reference::Chars("two lines and"), black_, white_));
}

TEST_F(GridTextTest, AShortTextInACellOnceCutShowsWhole) {
    // A cell's ellipsis belongs to its text: a new, short text shows whole.
    Widget g = MakeGrid(1, 12);
    std::string longText(kGridMaxCellText + 10, 'x');
    XmLGridSetCellText(g, XmCONTENT, kFirstRow, 0, longText.c_str());
    XmLGridSetCellText(g, XmCONTENT, kFirstRow, 0, "Dentist");
    xtest::Realize(app_);
    Reference ref(app_.display, FontOf(g));
    EXPECT_TRUE(CellInk(g, 0) == ref.Draw(Reference::Chars("Dentist"), black_, white_));
    XmLGridSetCellText(g, XmCONTENT, kFirstRow, 0, nullptr);
    xtest::Pump(app_);
    EXPECT_EQ(CellInk(g, 0).width, 0) << "a cleared cell shows nothing";
    EXPECT_EQ(GetText(g, XmCONTENT, kFirstRow, 0), "<null>");
}

}  // namespace
