// WebImageFetchTest.cpp - downloads from a scripted loopback server under a policy that allows
// only 127.0.0.1: what is refused and where, what is stored and under which name.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <map>

#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "platform/ErrorKinds.hpp"
#include "platform/ProcessRunner.hpp"
#include "settings/Defaults.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/HttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace tovra;
using namespace tovra::test;

namespace {

// 50 × 1024 × 1024 bytes. The tests change other limits but not this one, so it has to equal the
// fetcher's own default.
constexpr std::uint64_t kLimit = 52428800;
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "fake image data";

/// Our loopback server's address and nothing else; with `answers`, only that many times and
/// then nothing at all (a name that points elsewhere by the time it is used).
class LoopbackOnly final : public AddressPolicy {
public:
    // A negative count never runs out.
    explicit LoopbackOnly(int answers = -1) : left_(answers) {}
    bool allows(const sockaddr* address) const override {
        if (left_ == 0) return false;
        // The count is used up before the address is looked at, so a refused address costs one as
        // well. With LoopbackOnly(1) the first question may be allowed and the second is refused.
        // The counter is mutable because `allows` is const, and atomic so that calls may come from
        // different threads.
        if (left_ > 0) --left_;
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return address->sa_family == AF_INET && ntohl(in->sin_addr.s_addr) == 0x7F000001;
    }

private:
    mutable std::atomic<int> left_;
};

/// Names from a table, numeric addresses as they are; counts the lookups.
class TableResolver final : public Resolver {
public:
    std::map<std::string, std::vector<std::string>> names;
    mutable std::atomic<int> asked = 0;

    std::optional<std::vector<NetAddress>> resolve(const std::string& host) const override {
        // Counts every question, numeric addresses included, so a count of zero means that the
        // resolver wasn't reached at all.
        ++asked;
        if (const auto numeric = NetAddress::parse(host)) return std::vector{*numeric};
        const auto it = names.find(host);
        if (it == names.end()) return std::nullopt;
        std::vector<NetAddress> out;
        // Entries are parsed without a check, so the table may hold only valid numeric addresses.
        for (const auto& text : it->second) out.push_back(*NetAddress::parse(text));
        return out;
    }
};

HttpServer::Response reply(int status, std::string type, std::string body) {
    HttpServer::Response r;
    r.status = status;
    // An empty type leaves the header out altogether, which is not the same as sending an empty
    // one.
    if (!type.empty()) r.headers.emplace_back("Content-Type", type);
    r.body = std::move(body);
    return r;
}

class WebImageFetch : public ::testing::Test {
protected:
    FetchedImage download(WebImageFetcher& fetcher, const std::string& url) {
        // The result arrives through the main context, which the loop below runs until the
        // callback has filled it. The callback refers to this local variable, so the function
        // can't return before then.
        std::optional<FetchedImage> result;
        fetcher.fetch(url, [&](FetchedImage image) { result = std::move(image); });
        while (!result) g_main_context_iteration(h.mainContext(), TRUE);
        return std::move(*result);
    }
    Assets::FetchReply store(WebImageFetcher& fetcher, std::string_view address, const std::shared_ptr<MarkdownDocument>& doc) {
        std::optional<Assets::FetchReply> result;
        Assets::fetch(fetcher, assets, address, doc, [&](Assets::FetchReply r) { result = std::move(r); });
        // The reply must come after the call has returned, even for an address that is refused
        // straight away. Callers can then finish their own setup before the callback runs.
        EXPECT_FALSE(result) << "answered inside the call";
        while (!result) g_main_context_iteration(h.mainContext(), TRUE);
        return std::move(*result);
    }

    DocumentHarness h;
    TempDir config;
    Defaults defaults{config / "settings.json", h.scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
    AssetStore assets{defaults, h.queue, h.files / "data/Untitled Assets"};
    LoopbackOnly loopback;
    TableResolver resolver;
};

TEST_F(WebImageFetch, RefusesLocalNamesAndEveryPrivateAddressOfAName) {
    // One bad address among several is enough to refuse a name. The second address of
    // rebound.example is the loopback address in its IPv6-mapped form, which a check of plain IPv4
    // addresses would overlook.
    resolver.names = {{"public.example", {"93.184.216.34", "2606:2800:220:1:248:1893:25c8:1946"}},
                      {"mixed.example", {"93.184.216.34", "10.0.0.1"}},
                      {"rebound.example", {"93.184.216.34", "::ffff:127.0.0.1"}}};
    // Uses the real policy for the public web with names from the table, so the test needs no
    // network.
    WebImageFetcher fetcher(h.queue, AddressPolicy::publicWeb(), resolver);
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case local[] = {
        {"http://localhost/a.png", false}, {"http://LocalHost/a.png", false}, {"http://printer.local/a.png", false},
        {"http://db.internal/a.png", false}, {"http://app.localhost/a.png", false},
    };
    for (const auto& c : local) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(fetcher.allowed(c.url), c.allowed);
    }
    EXPECT_EQ(resolver.asked, 0) << "local names are refused before any lookup";

    const Case resolved[] = {
        {"http://public.example/a.png", true},  {"http://mixed.example/a.png", false},
        {"http://rebound.example/a.png", false}, {"http://unknown.example/a.png", false},
        {"http://10.1.2.3/a.png", false},       {"http://[::1]/a.png", false},
        {"http://100.128.0.1/a.png", true},     {"https://[::ffff:203.0.113.5]/a.png", false},
        {"http:///a.png", false},
    };
    for (const auto& c : resolved) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(fetcher.allowed(c.url), c.allowed);
    }
}

TEST_F(WebImageFetch, AcceptsOnlyImagesWithinTheLimit) {
    const std::string exact(kLimit, 'i');
    // One byte more than the limit, next to a text of exactly the limit, so the two show on which
    // side of it the refusal begins.
    const std::string over(kLimit + 1, 'i');
    ProcessRunner::Options gzip;
    gzip.input = over;
    gzip.failure = "gzip";
    gzip.keep = kLimit;
    const auto bomb = ProcessRunner::run({"gzip", "-c"}, gzip);
    ASSERT_TRUE(bomb.ok());
    // Proves that the packed data is far below the limit. A refusal of /bomb can then come only
    // from counting the bytes after unpacking.
    ASSERT_LT(bomb.output.size(), 1u << 20);

    // Goes up for any target that none of the branches below answers.
    std::atomic<int> privateRequests = 0;
    // The handler refers to this variable, which gets its value once the server has been built.
    // That is early enough, as the first request is sent later.
    std::uint16_t port = 0;
    HttpServer server([&](const HttpServer::Request& r) {
        const std::string& t = r.target;
        if (t == "/missing") return reply(404, "image/png", kPng);
        if (t == "/page") return reply(200, "text/html", "<p>hello</p>");
        // Mixed case and a parameter, to show that the type is reported as plain "image/png".
        if (t == "/typed") return reply(200, "Image/PNG; x=y", kPng);
        if (t == "/untyped") return reply(200, "", kPng);
        if (t == "/exact") return reply(200, "image/png", exact);
        if (t == "/over") {
            auto r = reply(200, "image/png", over);
            // Without a length the size isn't known in advance, so the limit has to be noticed
            // while the data arrives.
            r.sendLength = false;
            return r;
        }
        if (t == "/bomb") {
            auto r = reply(200, "image/png", bomb.output);
            r.headers.emplace_back("Content-Encoding", "gzip");
            r.sendLength = false;
            return r;
        }
        if (t == "/announced") {
            auto r = reply(200, "image/png", "x");
            // Announces one byte more than the limit but sends a single one. The refusal therefore
            // rests on the header, and the table expects another message for it than for a body
            // that really grows too large.
            r.announcedLength = kLimit + 1;
            return r;
        }
        if (t == "/empty") return reply(204, "image/png", "");
        if (t == "/stall") {
            auto r = reply(200, "image/png", "part");
            // Promises 1,000 bytes and sends four, so the transfer stays open with nothing more to
            // read.
            r.announcedLength = 1000;
            r.stall = true;
            return r;
        }
        if (t == "/loop") return HttpServer::Response{302, {{"Location", "/loop"}}, "", {}, false};
        if (t == "/moved") return HttpServer::Response{301, {{"Location", "/typed"}}, "", {}, false};
        if (t == "/to-private")
            return HttpServer::Response{302, {{"Location", "http://127.0.0.2:" + std::to_string(port) + "/typed"}}, "", {}, false};
        if (t == "/to-ftp") return HttpServer::Response{302, {{"Location", "ftp://127.0.0.1/typed"}}, "", {}, false};
        // Redirects to the same place as /to-private but with an HTML body. The table expects the
        // message about a missing image here, so the type of the redirect answer counts before its
        // target.
        if (t == "/to-private-page")
            return HttpServer::Response{302,
                                        {{"Location", "http://127.0.0.2:" + std::to_string(port) + "/typed"},
                                         {"Content-Type", "text/html"}},
                                        "<a>moved</a>",
                                        {},
                                        false};
        ++privateRequests;
        return reply(500, "", "");
    });
    port = server.port();
    WebImageFetcher::Limits limits;
    limits.maxRedirects = 3;
    WebImageFetcher fetcher(h.queue, loopback, Resolver::system(), limits);

    const std::string notImage = "That address doesn’t point to an image.";
    const std::string notOnWeb = "This image isn’t on the web.";
    struct Case {
        const char* path;
        std::string message;  // empty: an image
        std::string type = {};
        std::size_t size = 0;
    };
    const Case cases[] = {
        {"/missing", notImage},
        {"/page", notImage},
        {"/typed", "", "image/png", kPng.size()},
        {"/untyped", "", "", kPng.size()},
        {"/moved", "", "image/png", kPng.size()},
        {"/exact", "", "image/png", kLimit},
        {"/over", "The image is too large."},
        {"/bomb", "The image is too large."},
        {"/announced", notImage},
        {"/empty", notImage},
        {"/to-private", notOnWeb},
        {"/to-ftp", notOnWeb},
        {"/to-private-page", notImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto image = download(fetcher, server.url(c.path));
        if (c.message.empty()) {
            ASSERT_TRUE(image.ok()) << image.error->description();
            EXPECT_EQ(image.type, c.type);
            EXPECT_EQ(image.bytes.size(), c.size);
        } else {
            ASSERT_FALSE(image.ok());
            EXPECT_EQ(image.error->message, c.message);
            // An error never comes with the bytes received so far.
            EXPECT_TRUE(image.bytes.empty());
        }
    }
    EXPECT_EQ(privateRequests, 0);

    // A redirect loop ends at the limit; a stalled transfer at the idle limit.
    const auto loop = download(fetcher, server.url("/loop"));
    ASSERT_FALSE(loop.ok());
    // The loop is reported in the application's own error domain, whereas the stalled transfer
    // below ends with an error of curl.
    EXPECT_EQ(loop.error->domain, ErrorKinds::kDomain);
    // Only this fetcher is impatient: a busy machine may well pause a large answer for a second.
    limits.idleLimit = std::chrono::seconds(1);
    WebImageFetcher impatient(h.queue, loopback, Resolver::system(), limits);
    const auto stalled = download(impatient, server.url("/stall"));
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error->domain, "curl");
}

TEST_F(WebImageFetch, AnAddressRefusedAtConnectionTimeIsNeverRequested) {
    HttpServer server([](const HttpServer::Request&) { return reply(200, "image/png", kPng); });
    // The check before the request passes; the address the connection would reach does not,
    // as when a name points elsewhere by the time it is used.
    LoopbackOnly rebinding(1);
    // The policy has a single answer, which the check before the request uses up. When the
    // connection is about to be made, the same address is refused.
    WebImageFetcher fetcher(h.queue, rebinding, Resolver::system());
    const auto image = download(fetcher, server.url("/pic.png"));
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error->message, "Only images on the web are downloaded.");
    EXPECT_EQ(image.error->code, ErrorKinds::fileReadNoPermission);
    // The refusal comes before anything is sent: the server would have answered with a valid
    // image, but it sees no request.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebImageFetch, StoresUnderANameFromTheAddressAndTheType) {
    HttpServer server([](const HttpServer::Request& r) {
        if (r.target == "/" || r.target == "/show.php" || r.target == "/pic.JPG" || r.target == "/pic.png")
            return reply(200, r.target == "/" ? "image/png" : "image/jpeg", kPng + r.target);
        return reply(200, "", "<svg/>");
    });
    WebImageFetcher fetcher(h.queue, loopback, Resolver::system());
    const auto doc = h.open(h.files.write("Trip.md", "# Trip\n"));
    struct Case {
        const char* path;
        const char* name;
    };
    // The type decides the extension when there is one: show.php and pic.png are both sent as JPEG
    // and become show.jpeg and pic.jpeg. pic.JPG already fits its type and keeps its spelling. "/"
    // offers no name, so "image" is used, and the SVG comes without a type and keeps the extension
    // from its address.
    const Case cases[] = {
        {"/", "image.png"}, {"/show.php", "show.jpeg"}, {"/pic.JPG", "pic.JPG"},
        {"/pic.png", "pic.jpeg"}, {"/pic.svg", "pic.svg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto stored = store(fetcher, server.url(c.path), doc);
        ASSERT_TRUE(stored.ok()) << stored.error->description();
        EXPECT_EQ(stored.path.filename(), c.name);
        EXPECT_TRUE(stored.src.ends_with(c.name)) << stored.src;
        // The std::string makes this a comparison of text; two plain character pointers would be
        // compared by address.
        EXPECT_EQ(fileText(stored.path), c.path == std::string("/pic.svg") ? "<svg/>" : kPng + c.path);
    }
    // The same bytes again: the same file.
    const auto first = store(fetcher, server.url("/pic.png"), doc);
    EXPECT_EQ(store(fetcher, server.url("/pic.png"), doc).src, first.src);
    // A second copy would have been given this name, so its absence shows that the stored file was
    // reused.
    EXPECT_FALSE(fs::exists(first.path.parent_path() / "pic-2.jpeg"));

    // Other schemes fail at once, without traffic.
    const auto requests = server.requestCount();
    // Inline data, a local file, nothing at all and a relative path are all refused with the same
    // message.
    for (const auto* address : {"data:image/png;base64,iVBORw0KGgo=", "file:///etc/hostname", "", "pic.png"}) {
        SCOPED_TRACE(address);
        const auto refused = store(fetcher, address, doc);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error->message, "Only images on the web are downloaded.");
    }
    // The count is the same as before the loop, so none of the four addresses led to a request.
    EXPECT_EQ(server.requestCount(), requests);
}

}  // namespace
