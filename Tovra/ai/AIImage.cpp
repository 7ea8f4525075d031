// AIImage.cpp - images for AI requests through gdk-pixbuf.
#include "ai/AIImage.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string_view>

#include "TovraCore/Functions.hpp"
#include "assets/ImageFile.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/UniqueFd.hpp"
#include "shell/Localization.hpp"

namespace tovra::AIImage {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

AIProvider::Failure unreadable() { return {Localization::title("Can’t read the image."), false, false}; }
AIProvider::Failure undownloadable() { return {Localization::title("Can’t download the image."), true, false}; }

/// How many pixels the decoder makes for an image of `width` × `height` asked at `w` × `h`:
/// libjpeg reads at 1/2, 1/4 or 1/8 while that is still as large as asked, the other decoders
/// read the whole image and scale it afterwards.
std::int64_t decodedPixels(GdkPixbufLoader* loader, int width, int height, int w, int h) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    const bool jpeg = name && std::string_view(name) == "jpeg";
    g_free(name);
    int denominator = 1;
    const auto part = [](int length, int d) { return (length + d - 1) / d; };
    while (jpeg && denominator < 8 && part(width, denominator * 2) >= w && part(height, denominator * 2) >= h) denominator *= 2;
    return std::int64_t(part(width, denominator)) * part(height, denominator);
}

/// Decodes as the bytes come, at no more than the size sent: the decoder learns the size from
/// the header and is asked for the reduced one, or to stop when even that is too many pixels.
class Decoder {
public:
    Decoder() : loader_(gdk_pixbuf_loader_new()) {
        g_signal_connect(loader_, "size-prepared", G_CALLBACK(&Decoder::sizePrepared), this);
    }
    ~Decoder() {
        if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
        g_object_unref(loader_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    /// False once the image is known to fail: stop reading.
    bool write(std::string_view chunk) {
        if (!failed_ && !refused_ && !chunk.empty())
            failed_ = !gdk_pixbuf_loader_write(loader_, reinterpret_cast<const guchar*>(chunk.data()), chunk.size(), nullptr);
        return !failed_ && !refused_;
    }

    /// The first frame (an animation's first), its orientation tag kept; none when it failed.
    Pixbuf finish() {
        closed_ = true;
        const bool closed = gdk_pixbuf_loader_close(loader_, nullptr);
        Pixbuf frame;
        if (closed && !failed_ && !refused_)
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader_)) frame.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
        return frame;
    }

private:
    static void sizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer self) {
        auto& decoder = *static_cast<Decoder*>(self);
        if (width <= 0 || height <= 0) return;
        const double scale = std::min(1.0, static_cast<double>(kMaxSide) / std::max(width, height));
        const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
        if (decodedPixels(loader, width, height, w, h) > kMaxPixels) {
            // A zero size makes the decoder stop before it allocates the image.
            decoder.refused_ = true;
            gdk_pixbuf_loader_set_size(loader, 0, 0);
            return;
        }
        if (scale < 1.0) gdk_pixbuf_loader_set_size(loader, w, h);
    }

    GdkPixbufLoader* loader_;
    bool failed_ = false;
    bool refused_ = false;
    bool closed_ = false;
};

/// The frame upright, bounded and on white, as a JPEG.
std::optional<TovraCore::AiImage> encodeFrame(Pixbuf frame) {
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

/// The image in the open file `fd`, read in pieces that the decoder takes as they come.
std::optional<TovraCore::AiImage> encodeFile(int fd) {
    Decoder decoder;
    std::string chunk(64 * 1024, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (!decoder.write(std::string_view(chunk.data(), std::size_t(n)))) break;
    }
    return encodeFrame(decoder.finish());
}

using Encoding = std::function<std::optional<TovraCore::AiImage>()>;

/// Runs `encoding` on `source.background` and answers on the main thread.
void encodeThenAnswer(Encoding encoding, const Source& source, std::function<void(Result)> done) {
    const MainQueue* main = source.main;
    auto work = [encoding = std::move(encoding), main, done = std::move(done)]() mutable {
        auto image = encoding();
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
    Decoder decoder;
    decoder.write(bytes);
    return encodeFrame(decoder.finish());
}

void load(const std::string& src, Source source, std::function<void(Result)> done) {
    if (source.document) {
        if (const auto file = Assets::imageFile(*source.document, src)) {
            // Opened here, so a missing file answers at once; read where it is decoded.
            auto fd = openForReading(*file);
            if (!fd) return done(unreadable());
            auto opened = std::make_shared<UniqueFd>(std::move(fd));
            return encodeThenAnswer([opened] { return encodeFile(opened->get()); }, source, std::move(done));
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
        auto bytes = std::make_shared<std::string>(std::move(fetched.bytes));
        encodeThenAnswer([bytes] { return encode(*bytes); }, source, std::move(done));
    });
}

}  // namespace tovra::AIImage
