// HttpTransferTest.cpp - transfers against a scripted loopback server: overlapping requests,
// what is sent, redirects handed back, proxies ignored and connections refused before they open.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/HttpTransfer.hpp"
#include "testing/HttpServer.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using tovra::test::HttpServer;

namespace {

/// Collects the outcomes of transfers and waits for them.
struct Outcomes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<HttpOutcome, std::string>> done;

    HttpHandler handler() {
        auto body = std::make_shared<std::string>();
        HttpHandler h;
        h.onData = [body](std::string_view chunk) {
            body->append(chunk);
            return true;
        };
        h.onDone = [this, body](HttpOutcome outcome) {
            std::lock_guard lock(mutex);
            done.emplace_back(std::move(outcome), *body);
            changed.notify_all();
        };
        return h;
    }
    void waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done.size() >= count; });
    }
};

HttpRequest to(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

}  // namespace

TEST(HttpTransfer, TransfersOverlapAndReportHeadsBodiesAndRedirects) {
    HttpServer server([](const HttpServer::Request& request) {
        if (request.target == "/stall") return HttpServer::Response{200, {}, "partial", 100, true};
        if (request.target == "/a/moved") return HttpServer::Response{302, {{"Location", "../img/b.png?x=1"}}, "", {}, false};
        return HttpServer::Response{200, {{"Content-Type", "Image/PNG; x=y"}}, "body of " + request.target, {}, false};
    });
    HttpTransfer transfer;
    Outcomes outcomes;
    // A stalled transfer does not hold up the others.
    HttpRequest stalled = to(server.url("/stall"));
    stalled.idleLimit = std::chrono::seconds(1);
    transfer.start(stalled, outcomes.handler());
    transfer.start(to(server.url("/a/one")), outcomes.handler());
    transfer.start(to(server.url("/a/moved")), outcomes.handler());
    outcomes.waitFor(3);

    ASSERT_EQ(outcomes.done.size(), 3u);
    const auto find = [&](const std::string& target) -> const std::pair<HttpOutcome, std::string>& {
        for (const auto& d : outcomes.done)
            if (d.first.head.status == 302 ? target == "moved" : d.second.ends_with(target)) return d;
        throw std::runtime_error("no outcome for " + target);
    };
    const auto& [one, oneBody] = find("/a/one");
    EXPECT_TRUE(one.completed());
    EXPECT_EQ(one.head.contentType, "Image/PNG; x=y");
    EXPECT_EQ(one.head.contentLength, 14);
    EXPECT_EQ(one.connectedAddress, "127.0.0.1");
    // Not followed: resolved against the request's address and handed back.
    EXPECT_EQ(find("moved").first.redirect, server.url("/img/b.png?x=1"));
    const auto& [stall, stallBody] = find("partial");
    EXPECT_FALSE(stall.error.empty()) << "a transfer that stops moving fails at its idle limit";
    EXPECT_EQ(server.requestCount(), 3u);
}

// A reader hears once the worker has read what arrived, and not again while nothing more comes.
TEST(HttpTransfer, PausesAfterWhatArrivedAndStopsOnRequest) {
    HttpServer server([](const HttpServer::Request&) { return HttpServer::Response{200, {}, "first part", 100, true}; });
    HttpTransfer transfer;
    Outcomes outcomes;
    std::mutex mutex;
    std::condition_variable paused;
    std::vector<std::string> seen;  // the body as each pause found it
    auto body = std::make_shared<std::string>();
    HttpHandler handler = outcomes.handler();
    handler.onData = [body](std::string_view chunk) {
        body->append(chunk);
        return true;
    };
    handler.onPause = [&, body] {
        std::lock_guard lock(mutex);
        seen.push_back(*body);
        paused.notify_all();
    };
    HttpRequest request = to(server.url("/stall"));
    request.stop = std::make_shared<std::atomic<bool>>(false);
    transfer.start(request, handler);
    {
        std::unique_lock lock(mutex);
        paused.wait(lock, [&] { return !seen.empty() && seen.back() == "first part"; });
    }
    request.stop->store(true);
    transfer.wake();
    outcomes.waitFor(1);
    EXPECT_TRUE(outcomes.done[0].first.stopped);
    std::lock_guard lock(mutex);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << "a pause without new data";
}

TEST(HttpTransfer, PostsDirectlyIgnoringProxiesUnlessAskedAndRefusedAddresses) {
    HttpServer server([](const HttpServer::Request& request) {
        return HttpServer::Response{200, {}, request.method + " " + request.header("Content-Type") + " " + request.body, {}, false};
    });
    // A proxy would see the request instead of the server.
    test::EnvGuard proxy("http_proxy", "http://127.0.0.1:9");
    test::EnvGuard all("ALL_PROXY", "http://127.0.0.1:9");
    HttpRequest post = to(server.url("/upload"));
    post.body = R"({"list":["/tmp/a b.png"]})";
    post.headers = {"Content-Type: application/json"};
    std::string body;
    const auto outcome = HttpTransfer::perform(post, body);
    EXPECT_TRUE(outcome.completed()) << outcome.error;
    EXPECT_EQ(body, R"(POST application/json {"list":["/tmp/a b.png"]})");

    // Asked for, the environment's proxy gets it.
    HttpServer proxyServer([](const HttpServer::Request&) { return HttpServer::Response{403, {}, "", {}, false}; });
    test::EnvGuard viaProxy("http_proxy", proxyServer.url(""));
    HttpRequest proxied = to(server.url("/through"));
    proxied.systemProxy = true;
    body.clear();
    EXPECT_EQ(HttpTransfer::perform(proxied, body).head.status, 403);
    ASSERT_EQ(proxyServer.requestCount(), 1u);
    EXPECT_EQ(proxyServer.requests()[0].target, server.url("/through"));
    EXPECT_EQ(server.requestCount(), 1u);

    // Refused where the socket would open: the server never hears of it.
    HttpRequest refused = to(server.url("/secret"));
    int asked = 0;
    refused.allowConnect = [&](const sockaddr* address) {
        ++asked;
        return address->sa_family != AF_INET;
    };
    body.clear();
    const auto blocked = HttpTransfer::perform(refused, body);
    EXPECT_FALSE(blocked.completed());
    EXPECT_GE(asked, 1);
    EXPECT_EQ(server.requestCount(), 1u);

    // Only http and https.
    EXPECT_FALSE(HttpTransfer::perform(to("file:///etc/passwd"), body).completed());
    EXPECT_TRUE(body.empty());
}

TEST(HttpTransfer, ParsesTheAddressPartsDownloadsDecideOn) {
    const auto plain = parseHttpUrl("HTTP://Example.COM/a/B.png?x");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scheme, "http");
    EXPECT_EQ(plain->host, "example.com");
    EXPECT_EQ(plain->port, 80);
    EXPECT_EQ(plain->path, "/a/B.png");
    const auto v6 = parseHttpUrl("https://[::1]:8443/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 8443);
    EXPECT_FALSE(parseHttpUrl("not an address"));
}

namespace {

bool curlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl") != std::string::npos) return true;
    return false;
}

}  // namespace

// Made at start-up, a transfer object loads no libcurl, nor the TLS libraries it brings, until a
// transfer or an address needs it. In a fresh process: the tests above have loaded it here.
TEST(HttpTransfer, OpensLibcurlOnlyWhenFirstUsed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto transfer = std::make_unique<HttpTransfer>();
            const bool early = curlMapped();
            transfer.reset();
            const bool parsed = parseHttpUrl("https://example.org/").has_value();
            std::exit(!early && parsed && curlMapped() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
