// Support.cpp
#include "menus/Support.hpp"

#include <glib.h>
#include <sys/utsname.h>

namespace tovra::Support {

namespace {

// Composes the website address and the support mail link from fixed bases and the caller's
// strings, and reads the kernel release, falling back to plain "Linux" when uname fails.
std::string escaped(const std::string& text) {
    gchar* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result(out);
    g_free(out);
    return result;
}

}  // namespace

std::string website(std::string_view language) {
    return std::string(kWebsiteBase) + std::string(language.empty() ? "en" : language) + "/";
}

std::string supportMessage(std::string_view shortVersion, std::string_view buildVersion, std::string_view system) {
    const std::string body = "\n\n—\nTovra " + std::string(shortVersion) + " (" + std::string(buildVersion) + "), " +
                             std::string(system);
    // Escaping covers the body alone, so the separators before it keep their meaning. Line breaks
    // become "%0A" and the em dash "%E2%80%94".
    return "mailto:" + std::string(kSupportAddress) + "?subject=Tovra&body=" + escaped(body);
}

std::string systemVersion() {
    utsname name{};
    if (::uname(&name) != 0) return "Linux";
    return std::string("Linux ") + name.release;
}

}  // namespace tovra::Support
