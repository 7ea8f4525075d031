// WindowPixel.cpp - reading a window's pixels from the X server.
#include "WindowPixel.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>

// Walks the window tree depth first from the root, each parent before its children, over a display
// connection opened and closed by this call. A window that fails a test or cannot be read is
// passed over, and the walk goes on below it.
std::optional<std::uint32_t> windowPixel(const std::string& title, double x, double y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<std::uint32_t> colour;
    std::function<void(Window)> visit = [&](Window window) {
        // The first match wins: once a colour is set, the remaining visits return at once.
        if (colour) return;
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, window, &name) && name && std::string(name).find(title) != std::string::npos &&
            XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
            attributes.width > 100) {
            // The fractions must stay below 1: in a window 400 wide, 0.5 reads column 200, but 1
            // would ask for column 400, past the last.
            if (XImage* image = XGetImage(display, window, static_cast<int>(attributes.width * x),
                                          static_cast<int>(attributes.height * y), 1, 1, AllPlanes, ZPixmap)) {
                colour = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
                XDestroyImage(image);
            }
        }
        // Freed out here because the name may have been fetched even when a later test failed.
        if (name) XFree(name);
        Window root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) visit(children[i]);
            if (children) XFree(children);
        }
    };
    visit(DefaultRootWindow(display));
    XCloseDisplay(display);
    return colour;
}

WindowPixels WindowPixels::of(unsigned long window) {
    WindowPixels s;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return s;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes)) {
        if (XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
            // Set only once the image is read, so a failure leaves a size of 0 by 0 that matches
            // the empty vectors.
            s.width = attributes.width;
            s.height = attributes.height;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
                    s.light.push_back(static_cast<unsigned char>((r * 3 + g * 6 + b) / 10));
                    // Clamped before the cast, since a negative difference would wrap: -10 would
                    // become 246.
                    s.blueTint.push_back(static_cast<unsigned char>(std::max(0, b - r)));
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return s;
}
