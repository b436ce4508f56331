// rgb.h - an image read from the X server as 8-bit RGB triples, through
// the visual's colour masks (TrueColor, DirectColor) or the colour map
// (any other visual). vcal-view's screenshot and the widget tests' picture
// dumps both turn pixels into colours this one way.
//
// Header only, so test programs use it without linking vcal-view's code.
#ifndef VCAL_HOST_RGB_H
#define VCAL_HOST_RGB_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <vector>

namespace rgb {

constexpr int kBytesPerPixel = 3;  // R, G, B, 8 bits each

// The masked bits of pixel, scaled to 0..255.
inline unsigned char Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
}

// The image's pixels, row by row, kBytesPerPixel bytes each. Colour-map
// entries are asked for once per pixel value.
inline std::vector<unsigned char> FromImage(Display* display, Visual* visual, Colormap colormap,
                                            XImage* image) {
    const int width = image->width, height = image->height;
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * kBytesPerPixel);
    const bool masks = visual->c_class == TrueColor || visual->c_class == DirectColor;
    std::map<unsigned long, XColor> colours;
    unsigned char* at = out.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (masks) {
                *at++ = Channel(pixel, visual->red_mask);
                *at++ = Channel(pixel, visual->green_mask);
                *at++ = Channel(pixel, visual->blue_mask);
                continue;
            }
            auto found = colours.find(pixel);
            if (found == colours.end()) {
                XColor colour{};
                colour.pixel = pixel;
                XQueryColor(display, colormap, &colour);
                found = colours.emplace(pixel, colour).first;
            }
            *at++ = static_cast<unsigned char>(found->second.red >> 8);
            *at++ = static_cast<unsigned char>(found->second.green >> 8);
            *at++ = static_cast<unsigned char>(found->second.blue >> 8);
        }
    }
    return out;
}

}  // namespace rgb

#endif  // VCAL_HOST_RGB_H
