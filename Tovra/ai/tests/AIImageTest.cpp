// Images for AI requests: real pictures made in the test, decoded again after encoding, found
// beside a real note or downloaded from a local server under a loopback-only policy.
#include <arpa/inet.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "ai/AIImage.hpp"
#include "assets/WebImageFetch.hpp"
#include "shell/Localization.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MainLoop.hpp"

namespace tovra {
namespace {

using test::HttpServer;

// Checks how pictures become the JPEG data sent with AI requests. The helpers build the input
// bytes (plain pictures, an EXIF-rotated JPEG, a huge PNG, a two-frame GIF), and the tests pass
// them to AIImage::encode, decode the base64 result and look at its size and pixels. The last test
// goes through AIImage::load instead, with a note on disk and a local HTTP server, and pumps the
// main loop until the callback has delivered an image or a failure.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

/// A picture of `width` × `height` in one colour (0xRRGGBBAA) in `format` ("png", "jpeg").
std::string picture(int width, int height, guint32 colour, const char* format = "png") {
    Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), colour);
    // JPEG has no alpha, so the picture is first blended over black (both check colours are 0).
    // The PNG branch takes a second reference because both owners release one when they go out of
    // scope.
    Pixbuf flat(std::string(format) == "png" ? GDK_PIXBUF(g_object_ref(pixbuf.get()))
                                             : gdk_pixbuf_composite_color_simple(pixbuf.get(), width, height, GDK_INTERP_NEAREST,
                                                                                 255, 8, 0, 0));
    gchar* data = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(flat.get(), &data, &size, format, nullptr, nullptr));
    // The length is passed because image bytes contain zeros; the buffer belongs to the caller and
    // is freed once copied.
    std::string bytes(data, size);
    g_free(data);
    return bytes;
}

/// The encoded image decoded again.
Pixbuf decoded(const TovraCore::AiImage& image) {
    // The result is JPEG whatever the source format was, PNG and GIF included.
    EXPECT_EQ(image.mediaType, "image/jpeg");
    gsize size = 0;
    guchar* bytes = g_base64_decode(image.data.c_str(), &size);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, bytes, size, nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    // The loader owns its pixbuf, so an own reference is needed for it to outlive the loader.
    // Closing the loader first finishes the decoding.
    Pixbuf pixbuf(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))));
    g_object_unref(loader);
    g_free(bytes);
    return pixbuf;
}

/// The red, green and blue of one pixel.
std::array<int, 3> pixel(GdkPixbuf* pixbuf, int x, int y) {
    // Rows can be padded, so the offset uses the rowstride and not width times channels.
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf);
    return {p[0], p[1], p[2]};
}

// JPEG is lossy, so each channel may be off by up to 12: a wanted 0x33 (51) accepts 39 to 63.
bool near(const std::array<int, 3>& got, const std::array<int, 3>& want) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 12) return false;
    return true;
}

/// `jpeg` with an EXIF block whose orientation tag is `orientation`.
std::string withOrientation(const std::string& jpeg, int orientation) {
    // A big-endian TIFF block with its one directory at offset 8. The entry is tag 0x0112 of type
    // SHORT, count 1; its two-byte value sits at the front of the four-byte field, so two zeros
    // follow it. Lengths are given explicitly because the literals contain zeros and would
    // otherwise be cut short.
    std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +                  // one entry
                       std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) + std::string("\0\0", 2) +
                       std::string("\0\0\0\0", 4);                                                     // no next IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34.
    const std::size_t length = payload.size() + 2;
    const std::string app1 = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    // The first two bytes are the start-of-image marker, which has to stay in front; the EXIF
    // segment goes straight after it.
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

/// A black RGB PNG of `width` × `height`, compressed row by row: small on disk, however many
/// pixels it has.
std::string blackPng(std::uint32_t width, std::uint32_t height) {
    // A PNG chunk is length, type, data and CRC, numbers big-endian. The length covers the data
    // alone, while the CRC covers type and data.
    const auto chunk = [](const char* type, const std::string& data) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8) out += char((data.size() >> shift) & 0xFF);
        const std::string body = type + data;
        out += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8) out += char((crc >> shift) & 0xFF);
        return out;
    };
    std::string header;
    for (const std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += char((value >> shift) & 0xFF);
    header += std::string("\x08\x02\0\0\0", 5);  // 8 bits, RGB, no interlace
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // All rows are the same, so one buffer serves for the whole picture and the raw pixels are
    // never held at once.
    const std::string row(1 + std::size_t(width) * 3, '\0');  // filter none, black
    std::string compressed;
    std::string out(64 * 1024, '\0');
    // One pass more than there are rows: the last one has no input and ends the stream with
    // Z_FINISH.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : uInt(row.size());
        // A completely filled output buffer means deflate may have more to give, so it is called
        // again until some space is left over.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

/// A 1 × 1 GIF of two frames: red, then blue.
std::string twoFrameGif() {
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,    // screen, a global table of two colours
        0xFF, 0, 0, 0, 0, 0xFF,                                  // red, blue
        0x21, 0xF9, 4, 0, 10, 0, 0, 0,                           // frame 1: 0.1 s
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,    // index 0
        0x21, 0xF9, 4, 0, 10, 0, 0, 0,                           // frame 2
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,    // index 1
        0x3B};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(AIImage, EncodesTheFirstFrameUprightBoundedAndOnWhite) {
    struct Size {
        int width, height, wantWidth, wantHeight;
    };
    // The longer side is held to 1568 and the other follows: 4000 × 3000 is scaled by 0.392, which
    // makes 3000 into 1176. 800 × 600 is already within the bound and isn't enlarged.
    for (const auto& s : {Size{4000, 3000, 1568, 1176}, Size{3000, 4000, 1176, 1568}, Size{800, 600, 800, 600}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const auto image = AIImage::encode(picture(s.width, s.height, 0x3366CCFF, "jpeg"));
        ASSERT_TRUE(image);
        const auto again = decoded(*image);
        EXPECT_EQ(gdk_pixbuf_get_width(again.get()), s.wantWidth);
        EXPECT_EQ(gdk_pixbuf_get_height(again.get()), s.wantHeight);
    }

    // Transparent parts turn white, not black.
    const auto clear = AIImage::encode(picture(20, 10, 0x00000000));
    ASSERT_TRUE(clear);
    EXPECT_TRUE(near(pixel(decoded(*clear).get(), 5, 5), {255, 255, 255}));

    // A picture stored sideways with its orientation tag comes upright.
    const auto turned = AIImage::encode(withOrientation(picture(40, 20, 0xCC3333FF, "jpeg"), 6));
    // Orientation 6 asks for a quarter turn, so the stored 40 × 20 must come out as 20 × 40. The
    // unequal sides make a missed turn visible.
    ASSERT_TRUE(turned);
    EXPECT_EQ(gdk_pixbuf_get_width(decoded(*turned).get()), 20);
    EXPECT_EQ(gdk_pixbuf_get_height(decoded(*turned).get()), 40);

    // Red shows that the first frame was taken; blue would mean the second.
    const auto gif = AIImage::encode(twoFrameGif());
    ASSERT_TRUE(gif);
    EXPECT_TRUE(near(pixel(decoded(*gif).get(), 0, 0), {255, 0, 0}));

    // Bytes that can't be decoded, or none at all, give an empty result.
    EXPECT_FALSE(AIImage::encode("not an image"));
    EXPECT_FALSE(AIImage::encode(""));
}

TEST(AIImage, ImagesAreDecodedNoLargerThanSentWithinAPixelLimit) {
    // Decoded whole, an 8000 × 8000 PNG would take 180 MiB: it is refused from its header.
    const std::string huge = blackPng(8000, 8000);
    // The file stays under 1 MiB, so its pixel count and not its byte count is what stands out.
    EXPECT_LT(huge.size(), 1u << 20);
    EXPECT_FALSE(AIImage::encode(huge));
    // 12 million pixels pass where 64 million were refused.
    const auto within = AIImage::encode(blackPng(4000, 3000));
    ASSERT_TRUE(within);
    EXPECT_EQ(gdk_pixbuf_get_width(decoded(*within).get()), 1568);

    // A JPEG of more pixels than that is read at a quarter of its size, so it is sent.
    Pixbuf wide(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 10000, 2500));
    gdk_pixbuf_fill(wide.get(), 0x3366CCFF);
    gchar* data = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(wide.get(), &data, &size, "jpeg", nullptr, nullptr));
    // Drops the 75 MB of raw pixels before the encoding starts.
    wide.reset();
    const std::string jpeg(data, size);
    g_free(data);
    const auto photo = AIImage::encode(jpeg);
    ASSERT_TRUE(photo);
    const auto again = decoded(*photo);
    EXPECT_EQ(gdk_pixbuf_get_width(again.get()), 1568);
    EXPECT_EQ(gdk_pixbuf_get_height(again.get()), 392);
    EXPECT_TRUE(near(pixel(again.get(), 700, 200), {0x33, 0x66, 0xCC}));
}

class LoopbackOnly final : public AddressPolicy {
public:
    bool allows(const sockaddr* address) const override {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return address->sa_family == AF_INET && ntohl(in->sin_addr.s_addr) == 0x7F000001;
    }
};

TEST(AIImage, LoadsFromBesideTheNoteOrTheWebAndSaysWhatFailed) {
    Localization::init();
    test::DocumentHarness h;
    const std::string png = picture(30, 20, 0x33AA33FF);
    // The handler holds `png` by reference, which works because `png` is declared earlier and so
    // outlives the server.
    HttpServer server([&](const HttpServer::Request& request) {
        HttpServer::Response response;
        const bool found = request.target == "/pic.png";
        response.status = found ? 200 : 404;
        response.headers = {{"Content-Type", found ? "image/png" : "text/html"}};
        response.body = found ? png : "<h1>Not found</h1>";
        return response;
    });
    LoopbackOnly loopback;
    WebImageFetcher fetcher(h.queue, loopback);
    const auto note = h.files.write("Notes/n.md", "![a](<my pic.png>)\n");
    h.files.write("Notes/my pic.png", png);
    const AIImage::Source source{h.open(note), &fetcher, nullptr, &h.queue};

    const std::string unreadable = "Can’t read the image.";
    struct Case {
        std::string src;
        std::string message;  // empty: an image
        bool retry = false;
        bool atOnce = false;
    };
    // The angle brackets and the %20 are two spellings of the same file name with a space. A
    // source that can't be read is final, while a failed download may be retried.
    const Case cases[] = {
        {"<my pic.png>", ""},
        {"my%20pic.png", ""},
        {"missing.png", unreadable, false, true},
        {"ftp://example.org/pic.png", unreadable, false, true},
        {server.url("/pic.png"), ""},
        {server.url("/error"), "Can’t download the image.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        std::optional<AIImage::Result> result;
        AIImage::load(c.src, source, [&](AIImage::Result r) { result = std::move(r); });
        // These failures must arrive from within load() itself, before the main loop is pumped.
        if (c.atOnce) {
            ASSERT_TRUE(result);
        }
        ASSERT_TRUE(test::pumpUntil(h.mainContext(), [&] { return result.has_value(); }));
        if (c.message.empty()) {
            ASSERT_TRUE(std::holds_alternative<TovraCore::AiImage>(*result));
            EXPECT_EQ(gdk_pixbuf_get_width(decoded(std::get<TovraCore::AiImage>(*result)).get()), 30);
        } else {
            ASSERT_TRUE(std::holds_alternative<AIProvider::Failure>(*result));
            // Message, retry flag and the third member, false, must all match.
            EXPECT_EQ(std::get<AIProvider::Failure>(*result), (AIProvider::Failure{c.message, c.retry, false}));
        }
    }
    // The missing file and the other scheme were never asked of the server.
    EXPECT_EQ(server.requestCount(), 2u);
}

}  // namespace
}  // namespace tovra
