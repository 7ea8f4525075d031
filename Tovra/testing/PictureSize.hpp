// PictureSize.hpp - the size of a picture a test was handed as base64 text, read by gdk-pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>
#include <utility>

namespace tovra::test {

/// The width and height of the picture that `base64` encodes; none where it holds no picture.
inline std::optional<std::pair<int, int>> base64PictureSize(const std::string& base64) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &size);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool read = gdk_pixbuf_loader_write(loader, bytes, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<std::pair<int, int>> found;
    if (pixbuf) found = std::pair(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    g_object_unref(loader);
    g_free(bytes);
    return found;
}

}  // namespace tovra::test
