// Tests of the viewer's fonts: the render table of anti-aliased Xft fonts
// the widgets take, and the table a text widget switches to for a text
// its font cannot show (Japanese under "DejaVu Sans").
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "viewer/support/xtest_env.h"
#include "viewer/viewer.h"

#include <X11/Xft/Xft.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <string>

namespace {

// Reads render tables back to the XftFont inside them and then compares pointers or asks a font
// for single characters, so no test looks at drawn pixels. FontOf takes the font out of a table,
// and WidgetFont does so for the table a widget holds at the moment. The fixture needs a display
// and an Xft font and skips without them. Where a Japanese text comes back with the main table or
// font, the machine has no fitting font, and the test skips instead of failing.
constexpr FcChar32 kSun = 0x65E5;  // 日

// Null stands for a missing table, a table without a default-tag rendition and a font that is not
// Xft.
XftFont* FontOf(XmRenderTable table) {
    if (!table) return nullptr;
    XmRendition r = XmRenderTableGetRendition(table, const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    if (!r) return nullptr;
    XftFont* font = nullptr;
    // Starts as a type other than Xft, so a retrieve that fills in nothing ends in null.
    XmFontType type = XmFONT_IS_FONT;
    Arg a[2];
    XtSetArg(a[0], XmNxftFont, &font);
    XtSetArg(a[1], XmNfontType, &type);
    XmRenditionRetrieve(r, a, 2);
    // The rendition is the caller's to free; the font is still used afterwards and lives on with
    // the table.
    XmRenditionFree(r);
    return type == XmFONT_IS_XFT ? font : nullptr;
}

XftFont* WidgetFont(Widget w) {
    XmRenderTable table = nullptr;
    XtVaGetValues(w, XmNrenderTable, &table, nullptr);
    return FontOf(table);
}

std::string Family(XftFont* font) {
    FcChar8* family = nullptr;
    if (!font || FcPatternGetString(font->pattern, FC_FAMILY, 0, &family) != FcResultMatch)
        return "";
    return reinterpret_cast<char*>(family);
}

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        // A skip in SetUp also keeps the test body from running, so app_ is not used unopened.
        if (!why.empty()) GTEST_SKIP() << why;
        app_ = xtest::OpenApp(300, 200);
        if (!VcalRenderTable(app_.shell)) GTEST_SKIP() << "no Xft font on this machine";
    }
    xtest::App app_;
};

TEST_F(FontsTest, TheMainTableIsOneAntiAliasedFont) {
    XmRenderTable main = VcalRenderTable(app_.shell);
    XftFont* font = FontOf(main);
    ASSERT_NE(font, nullptr) << "the rendition is no Xft font";
    EXPECT_EQ(VcalRenderTable(app_.shell), main) << "made once per display";
    if (Family(font) != "DejaVu Sans") GTEST_SKIP() << "DejaVu Sans is not installed";
    // The letters e, é and ß, and the snowman as a symbol outside Latin.
    for (FcChar32 c : {FcChar32{'e'}, FcChar32{0xE9}, FcChar32{0xDF}, FcChar32{0x2603}})
        EXPECT_TRUE(XftCharExists(app_.display, font, c)) << std::hex << c;
}

TEST_F(FontsTest, ATextTheMainFontLacksGetsAFontThatHasIt) {
    XmRenderTable main = VcalRenderTable(app_.shell);
    struct Case {
        const char* id;
        const char* text;
        bool main;  // the main table serves it
    } cases[] = {
        {"null", nullptr, true},
        {"ascii", "Team meeting", true},
        {"latin", "Grüße, Crème brûlée, Straße", true},
        {"invalid-bytes", "a\xff\xfe b \xc3", true},
        {"control", "line\none\ttab", true},
        {"japanese", "会議室 3F、資料を持参してください。", false},
        {"japanese-late", "Meeting in Tokyo: 東京本社", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        XmRenderTable table = VcalRenderTableFor(app_.shell, c.text);
        ASSERT_NE(table, nullptr);
        if (c.main) {
            EXPECT_EQ(table, main);
            continue;
        }
        XftFont* font = FontOf(table);
        ASSERT_NE(font, nullptr);
        // The skip ends the whole test, not one case; the Japanese cases stand last so that the
        // others are checked before it.
        if (table == main) GTEST_SKIP() << "no font with Japanese characters";
        EXPECT_TRUE(XftCharExists(app_.display, font, kSun));
        EXPECT_TRUE(XftCharExists(app_.display, font, 'e')) << "Latin letters show in it too";
        EXPECT_EQ(VcalRenderTableFor(app_.shell, c.text), table) << "the same table again";
    }
}

TEST_F(FontsTest, ATextWidgetFollowsItsText) {
    Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, app_.shell, XmNrenderTable,
                                          VcalRenderTable(app_.shell), nullptr);
    XftFont* main = FontOf(VcalRenderTable(app_.shell));
    EXPECT_EQ(WidgetFont(text), main);
    VcalFitTextFont(text, "日本語");
    XftFont* cjk = WidgetFont(text);
    ASSERT_NE(cjk, nullptr);
    if (cjk == main) GTEST_SKIP() << "no font with Japanese characters";
    EXPECT_TRUE(XftCharExists(app_.display, cjk, kSun));
    // The fit must work in both directions: a widget that once showed Japanese may not keep that
    // font for "Dentist".
    VcalFitTextFont(text, "Dentist");
    EXPECT_EQ(WidgetFont(text), main) << "back to the main font for a text it shows";
}

}  // namespace
