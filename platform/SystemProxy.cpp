// SystemProxy.cpp - GIO's default proxy resolver: the desktop's settings (or libproxy's).
#include "platform/SystemProxy.hpp"

#include <gio/gio.h>

#include <string_view>

namespace tovra {

std::string desktopProxy(const std::string& url) {
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    if (!resolver) return {};
    gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, nullptr);
    std::string out;
    // The first usable entry: the resolver lists them in the order to try.
    for (gchar** entry = proxies; entry && *entry; ++entry) {
        const std::string_view proxy(*entry);
        if (proxy == "direct://") break;
        // The desktop's SOCKS host, version unsaid: the current one.
        if (proxy.starts_with("socks://")) {
            out = "socks5://" + std::string(proxy.substr(8));
            break;
        }
        if (proxy.starts_with("http://") || proxy.starts_with("https://") || proxy.starts_with("socks4://") ||
            proxy.starts_with("socks4a://") || proxy.starts_with("socks5://")) {
            out = proxy;
            break;
        }
    }
    g_strfreev(proxies);
    return out;
}

}  // namespace tovra
