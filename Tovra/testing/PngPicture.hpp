// PngPicture.hpp - real PNG pictures for tests and benchmarks, drawn with cairo (the user links
// cairo).
#pragma once

#include <cairo.h>

#include <string>

namespace tovra::test {

/// A PNG of `width` × `height` pixels in one colour (components 0 to 1).
inline std::string pngPicture(int width, int height, double red = 0.2, double green = 0.5, double blue = 0.8) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace tovra::test
