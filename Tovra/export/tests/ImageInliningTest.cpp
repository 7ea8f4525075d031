// ImageInliningTest.cpp - local images read from real files, web images from a scripted server on
// 127.0.0.1 under a policy that allows it, the deadline on a manual clock.
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "assets/LocalURL.hpp"
#include "assets/WebImageFetch.hpp"
#include "export/ImageInlining.hpp"
#include "platform/AddressPolicy.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"

namespace fs = std::filesystem;
using namespace tovra;
using namespace tovra::test;

namespace {

// A PNG signature with filler behind it, 8 + 6 = 14 bytes. The explicit length takes exactly the
// signature from the literal. Nothing here decodes the picture, so the leading bytes are enough
// for it to count as one.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
const std::string kGif = "GIF89a-frames";

std::string data(const std::string& type, const std::string& bytes) { return ImageInlining::dataAddress(type, bytes); }
// The form in which the page writes its images, with src as the first attribute. inlineLocalImages
// rewrites this form alone, so the order of the attributes matters to the tests below.
std::string img(const std::string& src) { return "<p><img src=\"" + src + "\" alt=\"x\"></p>"; }

// Lets the fetcher reach the test's own server and no other address.
class LoopbackOnly final : public AddressPolicy {
public:
    bool allows(const sockaddr* address) const override {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return address->sa_family == AF_INET && ntohl(in->sin_addr.s_addr) == 0x7F000001;
    }
};

}  // namespace

TEST(LocalURL, ResolvesImageAddresses) {
    // Plain path arithmetic: none of these folders has to exist.
    const fs::path base = "/notes/trip", root = "/site", home = "/home/ann";
    struct Case {
        const char* address;
        bool withBase;
        bool withRoot;
        std::optional<fs::path> want;
    };
    // A leading slash means the image root when there is one, so "/abs/pic.png" becomes
    // "/site/abs/pic.png", and the file system's root otherwise. A relative address needs a base
    // folder and gives none without it. Dots are folded and percent escapes decoded, but an
    // invalid escape such as "%zz" stays as written. Addresses with a scheme other than file, or
    // with a leading "//", are not local.
    const Case cases[] = {
        {"pic.png", true, false, "/notes/trip/pic.png"},
        {"./img/../pic.png", true, false, "/notes/trip/pic.png"},
        {"../shared/a%20b.png", true, false, "/notes/shared/a b.png"},
        {"bad%zzescape.png", true, false, "/notes/trip/bad%zzescape.png"},
        {"/abs/pic.png", true, false, "/abs/pic.png"},
        {"/abs/pic.png", true, true, "/site/abs/pic.png"},
        {"~/Pictures/p.png", true, true, "/home/ann/Pictures/p.png"},
        {"file:///tmp/a%20b.png", false, false, "/tmp/a b.png"},
        {"https://example.com/p.png", true, false, std::nullopt},
        {"app://file/x.png", true, false, std::nullopt},
        {"data:image/png;base64,AAAA", true, false, std::nullopt},
        {"//cdn.example/p.png", true, false, std::nullopt},
        {"pic.png", false, false, std::nullopt},
        {"/abs/pic.png", false, false, "/abs/pic.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Assets::localURL(c.address, c.withBase ? std::optional(base) : std::nullopt,
                                   c.withRoot ? std::optional(root) : std::nullopt, home),
                  c.want);
    }
    // The name without its extension replaces ${filename}, and a relative root starts at the
    // document's folder: "./site/${filename}" for /notes/Post.md is /notes/site/Post. A trailing
    // slash is dropped, so roots compare equal as paths.
    EXPECT_EQ(Assets::imageRoot("./site/${filename}", "/notes/Post.md"), fs::path("/notes/site/Post"));
    EXPECT_EQ(Assets::imageRoot("~/web", "/notes/Post.md", home), fs::path("/home/ann/web"));
    EXPECT_EQ(Assets::imageRoot("/srv/www/", "/notes/Post.md"), fs::path("/srv/www"));
}

TEST(ImageInlining, EmbedsLocalImagesFromRealFiles) {
    TempDir dir;
    const auto note = dir.write("notes/Post.md");
    dir.write("notes/a b.png", kPng);
    dir.write("notes/site/Post/img/r.gif", kGif);
    dir.write("notes/fake.png", "just text");
    dir.write("notes/notes.txt", "text");
    // 114 bytes in all: the 14 of kPng and 100 more, for the two cases at the size limit.
    dir.write("notes/big.png", kPng + std::string(100, 'x'));
    const auto absolute = dir.write("elsewhere/abs.png", kPng);

    const auto rootFront = "---\ntypora-root-url: ./site/${filename}\n---\n# Post\n";
    const auto saved = ImageInlining::foldersOf(note, "# Post\n");
    const auto rooted = ImageInlining::foldersOf(note, rootFront);
    // An untitled document has no folder to start from, so even the root in its front matter is
    // dropped and both folders stay empty.
    const auto untitled = ImageInlining::foldersOf(std::nullopt, rootFront);
    ASSERT_EQ(rooted.root, dir / "notes/site/Post");
    EXPECT_FALSE(untitled.base || untitled.root);

    struct Case {
        const char* name;
        std::string src;
        // A reference, so the three Folders values above have to outlive the table.
        const ImageInlining::Folders& folders;
        std::optional<std::string> want;  // none: the address stays
        std::uint64_t limit = ImageInlining::kMaxLocalBytes;
    };
    // The limit is inclusive: 114 bytes pass a limit of 114 and stay out at 113. The content
    // decides as well as the name, so text called fake.png is not embedded. Whatever can't be
    // embedded keeps its address unchanged, with no error.
    const Case cases[] = {
        {"percent-escaped space", "a%20b.png", saved, data("image/png", kPng)},
        {"under the image root", "/img/r.gif", rooted, data("image/gif", kGif)},
        {"absolute without a root", absolute.string(), saved, data("image/png", kPng)},
        {"relative in an untitled document", "a%20b.png", untitled, std::nullopt},
        {"absolute in an untitled document", absolute.string(), untitled, data("image/png", kPng)},
        {"file address in an untitled document", "file://" + absolute.string(), untitled, data("image/png", kPng)},
        {"exactly at the limit", "big.png", saved, data("image/png", kPng + std::string(100, 'x')), kPng.size() + 100},
        {"one byte over the limit", "big.png", saved, std::nullopt, kPng.size() + 99},
        {"text named as a picture", "fake.png", saved, std::nullopt},
        {"text file as an image", "notes.txt", saved, std::nullopt},
        {"missing file", "gone.png", saved, std::nullopt},
        {"web address", "https://example.com/a.png", saved, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second tag names a picture that exists but has alt before src, so it must come out
        // untouched in every case, also where the first one is replaced.
        const auto html = "<h1>T</h1>" + img(c.src) + "<img alt=\"y\" src=\"a%20b.png\">";
        const auto out = ImageInlining::inlineLocalImages(html, c.folders, c.limit);
        // Only the page's own form of the tag is rewritten.
        EXPECT_EQ(out, "<h1>T</h1>" + img(c.want.value_or(c.src)) + "<img alt=\"y\" src=\"a%20b.png\">");
    }
    // Several images, last to first: every range stays right.
    const auto two = ImageInlining::inlineLocalImages(img("a%20b.png") + img("/img/r.gif") + img("a%20b.png"), rooted);
    // With a root set, the relative address still resolves against the note's folder; the root
    // serves the address with the leading slash.
    EXPECT_EQ(two, img(data("image/png", kPng)) + img(data("image/gif", kGif)) + img(data("image/png", kPng)));
}

class WebInlining : public ::testing::Test {
protected:
    /// Downloads through the real fetcher, counting the answers that came back.
    ImageInlining::Fetch fetch() {
        // The returned function captures the fixture, so no download may still answer after the
        // test's members are gone.
        return [this](std::string url, std::function<void(FetchedImage)> done) {
            // Noted before the download starts, so the list keeps the order in which addresses
            // were asked for, whatever order the answers come in.
            fetched.push_back(url);
            fetcher.fetch(std::move(url), [this, done = std::move(done)](FetchedImage image) {
                // Counted before the answer is handed on, so the count already includes it when
                // the inlining's own callback runs.
                ++answered;
                done(std::move(image));
            });
        };
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }

    // Declared before the server whose handler reads it, so it is also destroyed after the server.
    std::map<std::string, HttpServer::Response> routes;
    HttpServer server{[this](const HttpServer::Request& request) {
        const auto found = routes.find(request.target);
        return found == routes.end() ? HttpServer::Response{404, {}, "no"} : found->second;
    }};
    // The order of declaration matters from here on: the fetcher refers to the queue and the
    // policy, and the scheduler to the clock, so each is constructed after what it uses and
    // destroyed before it.
    MainQueue queue;
    LoopbackOnly loopback;
    WebImageFetcher fetcher{queue, loopback};
    // Time moves only when a test advances the scheduler, so a slow machine can't run into the
    // deadline by accident.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::vector<std::string> fetched;
    int answered = 0;
};

TEST_F(WebInlining, FetchesEachAddressOnceAndReplacesItWhereItStood) {
    routes["/p.png"] = {200, {{"Content-Type", "image/png"}}, kPng};
    routes["/q.gif?a=1&b=2"] = {200, {{"Content-Type", "image/gif"}}, kGif};
    routes["/page.html"] = {200, {{"Content-Type", "text/html"}}, "<html>"};
    // The page's source has the ampersand escaped, while the server's route and the recorded
    // request use the plain "&": the address is unescaped before it is fetched.
    const auto p = url("/p.png"), q = url("/q.gif?a=1&amp;b=2"), page = url("/page.html");
    // The same picture appears three times, once in an upper-case tag with single quotes and
    // another attribute first; unlike the local pass, this one takes such tags too. The HTML page
    // is fetched but is no picture, so its address stays. The local and ftp addresses are never
    // fetched.
    const std::string html = img(p) + "<IMG class='c' SRC='" + p + "'>" + img(q) + img(page) + img(p) + img("local.png") +
                             "<img src=\"ftp://x/y.png\">";
    std::optional<std::string> out;
    ImageInlining::inlineWebImages(html, fetch(), scheduler, [&](std::string result) { out = std::move(result); });
    ASSERT_TRUE(pumpUntil([&] { return out.has_value(); }));
    EXPECT_EQ(*out, img(data("image/png", kPng)) + "<IMG class='c' SRC='" + data("image/png", kPng) + "'>" +
                        img(data("image/gif", kGif)) + img(page) + img(data("image/png", kPng)) + img("local.png") +
                        "<img src=\"ftp://x/y.png\">");
    // Three requests for five web images, in the order of first appearance.
    EXPECT_EQ(fetched, (std::vector<std::string>{p, url("/q.gif?a=1&b=2"), page}));
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(WebInlining, StalledServerEndsAtTheDeadline) {
    routes["/p.png"] = {200, {{"Content-Type", "image/png"}}, kPng};
    // A server of its own: ours answers one connection at a time.
    HttpServer slow([](const HttpServer::Request&) {
        HttpServer::Response stalled{200, {{"Content-Type", "image/png"}}, kPng};
        // Announces 1000 bytes more than the body has, so the client goes on waiting for the rest
        // and the download neither succeeds nor fails by itself.
        stalled.announcedLength = kPng.size() + 1000;
        stalled.stall = true;
        return stalled;
    });
    const auto stalled = "http://127.0.0.1:" + std::to_string(slow.port()) + "/slow.png";
    std::optional<std::string> out;
    const auto html = img(stalled) + img(url("/p.png"));
    ImageInlining::inlineWebImages(html, fetch(), scheduler, [&](std::string result) { out = std::move(result); },
                                   std::chrono::seconds(15));
    // Both conditions are needed before the clock moves: the quick picture must have arrived, or
    // the deadline would leave its address in place too, and the slow server must have been asked,
    // or nothing would be stalled.
    ASSERT_TRUE(pumpUntil([&] { return answered == 1 && slow.requests().size() == 1; }));
    EXPECT_FALSE(out) << "finished before the deadline with a download still open";
    scheduler.advance(std::chrono::seconds(14));
    EXPECT_FALSE(out);
    scheduler.advance(std::chrono::seconds(1));
    // No pumping in between: reaching 14 + 1 = 15 seconds runs the callback inside advance().
    ASSERT_TRUE(out);
    // The deadline keeps what has arrived and leaves the stalled image its address; one slow
    // server doesn't cost the others.
    EXPECT_EQ(*out, img(stalled) + img(data("image/png", kPng)));
}

TEST_F(WebInlining, WithoutWebImagesAnswersBeforeReturning) {
    std::optional<std::string> out;
    const auto html = img("local.png") + "<img src=\"data:image/png;base64,AAAA\">";
    ImageInlining::inlineWebImages(html, fetch(), scheduler, [&](std::string result) { out = std::move(result); });
    // The main loop has not run since the call, so the callback must have been called before it
    // returned. Neither a local address nor a data address counts as a web image.
    EXPECT_EQ(out, html);
    EXPECT_TRUE(fetched.empty());
}
