// icons.cpp - the six row icons: built-in 16 x 16 XPM images sharing one
// 17-colour table, turned into pixmaps (with transparency masks) once per
// process on the item grid's display.
//
// The pictures tell the kind of row at a glance: a clock for ordinary
// events, balloons for holidays, a sheet for miscellaneous entries, a star
// for days away (travel, vacation, sick days, special occasions), a
// ticked box for done to-dos and an empty white box for open ones. Slot 2 has no category of its own and repeats the
// balloons. The colours are allocated close (not exact), so the icons also
// come out on a display with few free colour cells.
#include "viewer/viewer.h"

#include <X11/xpm.h>

#include "grid/Grid.h"

namespace {

constexpr int kIconSize = 16;
constexpr int kColourCount = 17;
// Header line, colour lines, pixel rows.
constexpr int kXpmLines = 1 + kColourCount + kIconSize;
constexpr const char kXpmHeader[] = "16 16 17 1";
// How far (in RGB units of 65535) an allocated colour may lie from the
// wanted one on a display without free cells.
constexpr unsigned kColourCloseness = 35000;

// One character per pixel; a blank is transparent.
#define VCAL_ICON_COLOURS                                                                         \
    "  c none", "a c #ffffff", "b c #fdf405", "c c #ff6402", "d c #dd0806", "e c #f20884",        \
        "f c #4600a5", "g c #0000fb", "h c #02abea", "i c #1fb714", "j c #006411", "k c #562c05", \
        "l c #90713a", "m c #c0c0c0", "n c #808080", "o c #404040", "p c #000000",

// A clock face: white disc, blue rim, dark grey hands, grey hour marks and pivot.
constexpr const char* kClockImage[kXpmLines] = {
    kXpmHeader,         VCAL_ICON_COLOURS "                ",
    "     gggggg     ", "   gggannaggg   ",
    "  ggaaaoaaaagg  ", "  gaaaaoaaaaag  ",
    " ggaaaaoaaaaagg ", " gaaaaaoaaaaaag ",
    " gnaaaaonaaaang ", " gnaaaaoooooang ",
    " gaaaaaaaaaaaag ", " ggaaaaaaaaaagg ",
    "  gaaaaaaaaaag  ", "  ggaaaaaaaagg  ",
    "   gggannaggg   ", "     gggggg     ",
    "                ",
};

// Two balloons on strings: orange-red on a pink string, blue on a dark grey one.
constexpr const char* kBalloonsImage[kXpmLines] = {
    kXpmHeader,         VCAL_ICON_COLOURS "                ",
    "   cccc         ", "  cacccc  ggg   ",
    "  cccccc ggggg  ", "  cccccc ghgggg ",
    "  ccccccggggggg ", "  ccccccggggggg ",
    "  cccccc gggggg ", "   cccc  ggggg  ",
    "    c     ggg   ", "     e     g    ",
    "     e     o    ", "      e   o     ",
    "      e  o      ", "       eo       ",
    "       o        ",
};

// A sheet with its lower right corner turned down: violet left and top edge,
// white and yellow chequered surface, dark grey right and bottom edge.
constexpr const char* kSheetImage[kXpmLines] = {
    kXpmHeader,         VCAL_ICON_COLOURS "                ",
    "  ffffffffffff  ", "  fbababababao  ",
    "  fabababababo  ", "  fbababababao  ",
    "  fabababababo  ", "  fbababababao  ",
    "  fabababababo  ", "  fbababababao  ",
    "  fabababababo  ", "  fbabababnnnn  ",
    "  fabababnmmm   ", "  fbababanmm    ",
    "  fabababnm     ", "  foooooon      ",
    "                ",
};

// A five-pointed star: violet outline, light blue and blue halves, white centre.
constexpr const char* kStarImage[kXpmLines] = {
    kXpmHeader,         VCAL_ICON_COLOURS "       f        ",
    "       f        ", "      fgf       ",
    "      fgf       ", "      fgf       ",
    "   fffhggfff    ", "fffhhhhgggggfff ",
    " ffhhhaaagggff  ", "   fhhaaaggf    ",
    "    fhaaagf     ", "    fhhgggf     ",
    "   fhhhfgggf    ", "   fhff ffgf    ",
    "   ff     ff    ", "   f       f    ",
    "                ",
};

// A check box: light grey square in a black frame, with a blue tick.
constexpr const char* kCheckBoxImage[kXpmLines] = {
    kXpmHeader,         VCAL_ICON_COLOURS "                ",
    " ppppppppppppppg", " pmmmmmmmmmmmmgg",
    " pmmmmmmmmmmmgg ", " pmmmmmmmmmmggp ",
    " pmmmmmmmmmggmp ", " pmmmmmmmmggmmp ",
    " pmgmmmmmggmmmp ", " pmggmmmggmmmmp ",
    " pmmggmggmmmmmp ", " pmmmgggmmmmmmp ",
    " pmmmmgmmmmmmmp ", " pmmmmmmmmmmmmp ",
    " pmmmmmmmmmmmmp ", " pppppppppppppp ",
    "                ",
};

// The same box without the tick: a to-do that still needs doing.
constexpr const char* kOpenBoxImage[kXpmLines] = {
    kXpmHeader,         VCAL_ICON_COLOURS "                ",
    " pppppppppppppp ", " paaaaaaaaaaaap ",
    " paaaaaaaaaaaap ", " paaaaaaaaaaaap ",
    " paaaaaaaaaaaap ", " paaaaaaaaaaaap ",
    " paaaaaaaaaaaap ", " paaaaaaaaaaaap ",
    " paaaaaaaaaaaap ", " paaaaaaaaaaaap ",
    " paaaaaaaaaaaap ", " paaaaaaaaaaaap ",
    " paaaaaaaaaaaap ", " pppppppppppppp ",
    "                ",
};

constexpr const char* const* kImages[VCAL_ICON_COUNT] = {
    kClockImage, kBalloonsImage, kBalloonsImage, kSheetImage,
    kStarImage,  kCheckBoxImage, kOpenBoxImage,
};

struct Icon {
    Pixmap pixmap;
    Pixmap mask;
};

Icon gIcons[VCAL_ICON_COUNT];
Display* gIconDisplay = nullptr;  // where the pixmaps live
bool gIconsLoaded = false;

bool IsSlot(int slot) { return slot >= 0 && slot < VCAL_ICON_COUNT; }

}  // namespace

extern "C" const char* const* IconImage(int slot) { return IsSlot(slot) ? kImages[slot] : nullptr; }

extern "C" Pixmap IconPixmap(int slot) { return IsSlot(slot) ? gIcons[slot].pixmap : None; }

extern "C" Pixmap IconMask(int slot) { return IsSlot(slot) ? gIcons[slot].mask : None; }

extern "C" void LoadIcons(void) {
    Widget grid = ExposeTableWidget();
    if (!grid) return;
    Display* display = XtDisplay(grid);
    mAtom = XInternAtom(display, "VCAL", False);
    // Pixmaps belong to the connection they were made on; a viewer on
    // another connection (which the first may not outlive) gets its own.
    if (gIconsLoaded && gIconDisplay == display) return;
    int depth = 0;
    Colormap colormap = 0;
    XtVaGetValues(grid, XmNdepth, &depth, XmNcolormap, &colormap, nullptr);
    Window root = RootWindow(display, DefaultScreen(display));
    for (int slot = 0; slot < VCAL_ICON_COUNT; ++slot) {
        // Fresh attributes each time: the library stores what it allocated
        // in them, and each picture's share is freed right after it.
        XpmAttributes attributes = {};
        attributes.visual = DefaultVisual(display, DefaultScreen(display));
        attributes.colormap = colormap;
        attributes.depth = static_cast<unsigned>(depth);
        attributes.exactColors = False;
        attributes.closeness = kColourCloseness;
        attributes.valuemask = XpmVisual | XpmColormap | XpmDepth | XpmExactColors | XpmCloseness;
        Icon& icon = gIcons[slot];
        icon.pixmap = None;
        icon.mask = None;
        // A picture that cannot be made leaves its rows without an icon.
        if (XpmCreatePixmapFromData(display, root, const_cast<char**>(kImages[slot]), &icon.pixmap,
                                    &icon.mask, &attributes) != XpmSuccess) {
            icon.pixmap = None;
            icon.mask = None;
        }
        XpmFreeAttributes(&attributes);
    }
    gIconDisplay = display;
    gIconsLoaded = true;
}

extern "C" void DestroyIcons(void) {
    ReleaseRows();
    // Every slot goes, and the icons count as not loaded again, so a later
    // LoadIcons makes fresh ones instead of handing out freed pixmaps.
    for (Icon& icon : gIcons) {
        if (gIconDisplay && icon.pixmap != None) XFreePixmap(gIconDisplay, icon.pixmap);
        if (gIconDisplay && icon.mask != None) XFreePixmap(gIconDisplay, icon.mask);
        icon.pixmap = None;
        icon.mask = None;
    }
    gIconDisplay = nullptr;
    gIconsLoaded = false;
}
