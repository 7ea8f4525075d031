// AIImage.cpp - images for AI requests through gdk-pixbuf.
#include "ai/AIImage.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cmath>

#include "TovraCore/Functions.hpp"
#include "assets/ImageFile.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "shell/Localization.hpp"

namespace tovra::AIImage {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

AIProvider::Failure unreadable() { return {Localization::title("Can’t read the image."), false, false}; }
AIProvider::Failure undownloadable() { return {Localization::title("Can’t download the image."), true, false}; }

/// The decoded first frame (an animation's first), with its orientation tag kept.
Pixbuf decode(std::string_view bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    Pixbuf frame;
    if (written && closed)
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) frame.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
    g_object_unref(loader);
    return frame;
}

/// Encodes on `source.background` and answers on the main thread.
void encodeThenAnswer(std::string bytes, const Source& source, std::function<void(Result)> done) {
    const MainQueue* main = source.main;
    auto work = [bytes = std::move(bytes), main, done = std::move(done)]() mutable {
        auto image = encode(bytes);
        auto answer = [image = std::move(image), done = std::move(done)]() {
            if (image) return done(*image);
            done(unreadable());
        };
        if (main) main->post(std::move(answer));
        else answer();
    };
    if (source.background) source.background->async(std::move(work));
    else work();
}

}  // namespace

std::optional<TovraCore::AiImage> encode(std::string_view bytes) {
    Pixbuf frame = decode(bytes);
    if (!frame) return std::nullopt;
    Pixbuf upright(gdk_pixbuf_apply_embedded_orientation(frame.get()));
    if (!upright) return std::nullopt;
    const int width = gdk_pixbuf_get_width(upright.get());
    const int height = gdk_pixbuf_get_height(upright.get());
    if (width <= 0 || height <= 0) return std::nullopt;
    const double scale = std::min(1.0, static_cast<double>(kMaxSide) / std::max(width, height));
    const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
    // Drawn over white without an alpha channel: transparent parts turn white.
    Pixbuf canvas(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
    if (!canvas) return std::nullopt;
    gdk_pixbuf_fill(canvas.get(), 0xffffffffu);
    gdk_pixbuf_composite(upright.get(), canvas.get(), 0, 0, w, h, 0, 0, static_cast<double>(w) / width,
                         static_cast<double>(h) / height, GDK_INTERP_BILINEAR, 255);
    gchar* jpeg = nullptr;
    gsize size = 0;
    const std::string quality = std::to_string(kJpegQuality);
    if (!gdk_pixbuf_save_to_buffer(canvas.get(), &jpeg, &size, "jpeg", nullptr, "quality", quality.c_str(), nullptr))
        return std::nullopt;
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(jpeg), size);
    TovraCore::AiImage image{"image/jpeg", base64};
    g_free(base64);
    g_free(jpeg);
    return image;
}

void load(const std::string& src, Source source, std::function<void(Result)> done) {
    if (source.document) {
        if (const auto file = Assets::imageFile(*source.document, src)) {
            auto bytes = readFile(*file);
            if (!bytes) return done(unreadable());
            return encodeThenAnswer(std::move(*bytes), source, std::move(done));
        }
    }
    const auto decoded = TovraCore::decodeMarkdownDestination(src, false);
    GUri* uri = g_uri_parse(decoded.path.c_str(), G_URI_FLAGS_NONE, nullptr);
    std::string scheme = uri && g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    if (uri) g_uri_unref(uri);
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    if (scheme != "http" && scheme != "https") return done(unreadable());
    if (!source.fetcher) return done(undownloadable());
    source.fetcher->fetch(decoded.path, [source, done = std::move(done)](FetchedImage fetched) mutable {
        if (!fetched.ok()) return done(undownloadable());
        encodeThenAnswer(std::move(fetched.bytes), source, std::move(done));
    });
}

}  // namespace tovra::AIImage
