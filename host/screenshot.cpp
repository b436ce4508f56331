// screenshot.cpp - the window as a PNG file, for runs without a person in
// front of the screen (tests, scripts/run under Xvfb).
//
// The image is read from the server with XGetImage of the top-level window,
// so it shows exactly what was drawn, the plug-in's widgets included. Pixels
// are turned into 8-bit RGB as rgb.h does it.
#include "host/host.h"
#include "host/rgb.h"

#include <png.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kBitDepth = 8;

int gXError = 0;

extern "C" int RecordXError(Display*, XErrorEvent* event) {
    gXError = event->error_code;
    return 0;
}

bool WritePng(const char* path, int width, int height, const std::vector<unsigned char>& pixels) {
    FILE* file = fopen(path, "wb");
    if (!file) {
        HostError("cannot write %s: %s", path, strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // libpng reports its failures by longjmp; nothing with a destructor
    // is created between here and the end of the writing.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     kBitDepth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        for (int y = 0; y < height; ++y)
            rows[static_cast<size_t>(y)] = const_cast<png_bytep>(
                pixels.data() + static_cast<size_t>(y) * width * rgb::kBytesPerPixel);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (fclose(file) != 0) ok = false;
    if (!ok) {
        HostError("cannot write the PNG file %s", path);
        remove(path);
    }
    return ok;
}

}  // namespace

bool WriteScreenshot(HostWindow* window, const char* path) {
    Display* display = window->display;
    Window xwindow = XtWindow(window->shell);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes)) {
        HostError("cannot read the window for the screenshot");
        return false;
    }
    // Only the part on the screen has pixels: XGetImage of more fails.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, xwindow, attributes.root, 0, 0, &rootX, &rootY, &child);
    Screen* screen = attributes.screen;
    const int left = std::max(0, -rootX), top = std::max(0, -rootY);
    const int right = std::min(attributes.width, WidthOfScreen(screen) - rootX);
    const int bottom = std::min(attributes.height, HeightOfScreen(screen) - rootY);
    if (right <= left || bottom <= top) {
        HostError("the window is not on the screen; no screenshot");
        return false;
    }
    if (right - left < attributes.width || bottom - top < attributes.height)
        HostNote("the window is larger than the screen; the screenshot shows %dx%d of it",
                 right - left, bottom - top);
    // An X error must not end the program through the default handler.
    XSync(display, False);
    gXError = 0;
    XErrorHandler previous = XSetErrorHandler(RecordXError);
    XImage* image = XGetImage(display, xwindow, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image || gXError) {
        if (image) XDestroyImage(image);
        HostError("cannot read the window's pixels (X error %d)", gXError);
        return false;
    }
    const std::vector<unsigned char> pixels =
        rgb::FromImage(display, attributes.visual, attributes.colormap, image);
    const int width = image->width, height = image->height;
    XDestroyImage(image);
    return WritePng(path, width, height, pixels);
}
