// The desktop's proxy settings as GNOME keeps them (GSettings, in memory for this test, which
// ctest runs as a GNOME session): a request that asks for the user's proxy reaches the one named
// there, a local fake that refuses it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/HttpTransfer.hpp"
#include "platform/SystemProxy.hpp"
#include "testing/HttpServer.hpp"

namespace tovra {
namespace {

using test::HttpServer;

void setProxy(const char* schema, const char* host, int port) {
    GSettings* settings = g_settings_new(schema);
    g_settings_set_string(settings, "host", host);
    g_settings_set_int(settings, "port", port);
    g_object_unref(settings);
}

TEST(DesktopProxy, RequestsThatAskGoThroughTheDesktopsProxy) {
    HttpServer proxy([](const HttpServer::Request&) { return HttpServer::Response{403, {}, "", {}, false}; });
    GSettings* mode = g_settings_new("org.gnome.system.proxy");
    g_settings_set_string(mode, "mode", "manual");
    setProxy("org.gnome.system.proxy.https", "127.0.0.1", proxy.port());
    setProxy("org.gnome.system.proxy.socks", "127.0.0.1", 1080);

    EXPECT_EQ(desktopProxy("https://remote.example/v1"), "http://127.0.0.1:" + std::to_string(proxy.port()));
    // A plain address, with no http proxy named, takes the SOCKS one: without a version, the
    // current one.
    EXPECT_EQ(desktopProxy("http://remote.example/v1"), "socks5://127.0.0.1:1080");

    // Pinned to a closed port: a request that skipped the proxy is refused there.
    HttpRequest request;
    request.url = "https://remote.example:9/v1";
    request.resolve = {"remote.example:9:127.0.0.1"};
    request.systemProxy = true;
    std::string body;
    EXPECT_EQ(HttpTransfer::perform(request, body).head.status, 403);
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    EXPECT_EQ(proxy.requests()[0].target, "remote.example:9");

    g_settings_set_string(mode, "mode", "none");
    EXPECT_EQ(desktopProxy("https://remote.example/v1"), "");
    g_object_unref(mode);
}

}  // namespace
}  // namespace tovra
