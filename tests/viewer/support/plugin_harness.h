// plugin_harness.h: plays the browser for viewer tests. The plug-in code is
// linked into the test, and the test drives it only through its entry
// points: NP_Initialize with a browser table, NPP_New, NPP_SetWindow with
// the X window of a drawing area in a real shell, a stream of bytes
// through NPP_NewStream / NPP_Write / NPP_DestroyStream, NPP_Destroy.
// What the viewer shows is then read back from its widgets.
#ifndef VCAL_TESTS_VIEWER_PLUGIN_HARNESS_H
#define VCAL_TESTS_VIEWER_PLUGIN_HARNESS_H

#include "grid/Grid.h"
#include "npapi/npapi.h"
#include "viewer/support/grid_helpers.h"
#include "viewer/support/xtest_env.h"

#include <Xm/DrawingA.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

extern "C" inline void* HarnessMemAlloc(uint32_t size) { return std::malloc(size); }
extern "C" inline void HarnessMemFree(void* block) { std::free(block); }

// The calendar file of the test data folder, whole.
inline std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(VCAL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Browser {
    xtest::App app;
    Widget area = nullptr;
    NPNetscapeFuncs browserFuncs{};
    NPPluginFuncs pluginFuncs{};
    NPP_t instance{};
    NPSetWindowCallbackStruct wsInfo{};
    NPWindow window{};
    NPStream stream{};
    bool live = false;

    // Starts the plug-in, creates the instance and gives it a window of the
    // size (the shell is as large, or larger when the viewer asks for more).
    // lenient passes the page attribute lenient="true", as vcal-view does.
    void Open(unsigned width, unsigned height, bool lenient = false) {
        browserFuncs.size = sizeof browserFuncs;
        browserFuncs.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
        browserFuncs.memalloc = HarnessMemAlloc;
        browserFuncs.memfree = HarnessMemFree;
        pluginFuncs.size = sizeof pluginFuncs;
        NP_Initialize(&browserFuncs, &pluginFuncs);
        app = xtest::OpenApp(static_cast<int>(std::max(width, 300u)),
                             static_cast<int>(std::max(height, 320u)));
        area = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, app.shell, XmNwidth, width,
                                       XmNheight, height, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                       XmNresizePolicy, XmRESIZE_NONE, nullptr);
        xtest::Realize(app);
        static char mime[] = "text/x-vCalendar";
        static char name[] = "lenient";
        static char value[] = "true";
        char* argn[] = {name};
        char* argv[] = {value};
        live = NPP_New(mime, &instance, NP_EMBED, lenient ? 1 : 0, lenient ? argn : nullptr,
                       lenient ? argv : nullptr, nullptr) == NPERR_NO_ERROR;
        SetWindow(width, height);
    }

    // NPP_SetWindow for the drawing area with the given size and position.
    NPError SetWindow(unsigned width, unsigned height, int x = 0, int y = 0) {
        wsInfo.type = NP_SETWINDOW;
        wsInfo.display = app.display;
        wsInfo.visual = DefaultVisual(app.display, DefaultScreen(app.display));
        wsInfo.colormap = DefaultColormap(app.display, DefaultScreen(app.display));
        wsInfo.depth = static_cast<unsigned>(DefaultDepth(app.display, DefaultScreen(app.display)));
        window.window = reinterpret_cast<void*>(static_cast<uintptr_t>(XtWindow(area)));
        window.x = x;
        window.y = y;
        window.width = width;
        window.height = height;
        window.ws_info = &wsInfo;
        NPError err = NPP_SetWindow(&instance, &window);
        xtest::Pump(app);
        return err;
    }

    // One whole stream, in chunks of the given size.
    void Load(const std::string& text, size_t chunk = 4096, NPReason reason = NPRES_DONE) {
        static char mime[] = "text/x-vCalendar";
        uint16_t type = NP_NORMAL;
        NPP_NewStream(&instance, mime, &stream, 0, &type);
        for (size_t at = 0; at < text.size(); at += chunk) {
            int32_t n = static_cast<int32_t>(std::min(chunk, text.size() - at));
            NPP_WriteReady(&instance, &stream);
            NPP_Write(&instance, &stream, static_cast<int32_t>(at), n,
                      const_cast<char*>(text.data() + at));
        }
        NPP_DestroyStream(&instance, &stream, reason);
        xtest::Pump(app);
    }

    void Close() {
        if (live) NPP_Destroy(&instance, nullptr);
        live = false;
        if (app.display) xtest::Pump(app);
    }

    // ---- reading the viewer back from its widgets
    Widget Find(const char* name) const { return XtNameToWidget(area, name); }
    Widget Root() const { return Find("RootWin"); }
    Widget Container() const { return Find("RootWin.container"); }
    Widget ItemGrid() const { return Find("*Grid1"); }
    Widget HeadingGrid() const { return Find("*Grid1iTitle"); }
    Widget Button() const { return Find("*Select All"); }
    Widget TitleText() const { return Find("*Title"); }
    Widget BodyText() const { return Find("*Details Body"); }
    Widget Notice() const { return Find("*Notice"); }

    int Rows() const { return gridtest::IntValue(ItemGrid(), XmNrows); }
    std::string RowTitle(int row) const { return gridtest::GetText(ItemGrid(), XmCONTENT, row, 1); }
    Pixmap RowPixmap(int row) const {
        Pixmap p = XmUNSPECIFIED_PIXMAP;
        XtVaGetValues(ItemGrid(), XmNrow, row, XmNcolumn, 0, XmNcellPixmap, &p, nullptr);
        return p;
    }
    std::string Selection() const { return gridtest::SelectedRows(ItemGrid()); }
    bool ButtonSensitive() const { return XtIsSensitive(Button()); }

    static std::string Text(Widget text) {
        char* value = XmTextGetString(text);
        std::string out = value ? value : "";
        XtFree(value);
        return out;
    }
    std::string Title() const { return Text(TitleText()); }
    std::string Body() const { return Text(BodyText()); }

    // Where to click on a row: the middle of its title cell.
    void RowPoint(int row, int* x, int* y) const {
        XRectangle rect{};
        XmLGridRowColumnToXY(ItemGrid(), XmCONTENT, row, XmCONTENT, 1, True, &rect);
        *x = rect.x + rect.width / 2;
        *y = rect.y + rect.height / 2;
    }
    void ClickRow(int row, unsigned modifiers = 0) {
        int x = 0, y = 0;
        RowPoint(row, &x, &y);
        xtest::Click(app, ItemGrid(), x, y, modifiers);
    }
};

}  // namespace harness

#endif  // VCAL_TESTS_VIEWER_PLUGIN_HARNESS_H
