// SystemProxy.hpp - the desktop's proxy for an address, as GIO's proxy resolver sees it.
#pragma once

#include <string>

namespace tovra {

/// The proxy the desktop names for `url` ("http://host:port", "socks5://…"); empty when it says
/// to connect directly or names none libcurl can use. May block while a proxy script is read:
/// call it off the main thread.
std::string desktopProxy(const std::string& url);

}  // namespace tovra
