// LocalURL.cpp - image addresses to local files.
#include "assets/LocalURL.hpp"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace tovra::Assets {
namespace {

fs::path homeOr(const fs::path& home) { return home.empty() ? fs::path(g_get_home_dir()) : home; }

// "~", "~/…" and "~name/…" with the home folder in place of the tilde; nothing for an unknown
// user.
std::optional<std::string> expandTilde(const std::string& path, const fs::path& home) {
    // For "~name/a.png" the slash is at 5, so user is "name" and rest is "/a.png"; "~" alone
    // leaves both empty.
    const auto slash = path.find('/');
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    if (user.empty()) return homeOr(home).string() + rest;
    // sysconf gives -1 when the system sets no limit, hence the fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown user is reported as success with a null result, so both are tested.
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return std::string(found->pw_dir) + rest;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: "%2" fails here, "%20" becomes a space.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<fs::path> localURL(std::string_view address, const std::optional<fs::path>& base,
                                 const std::optional<fs::path>& root, const fs::path& home) {
    if (address.starts_with("file://")) {
        const std::string uri(address);
        std::unique_ptr<gchar, decltype(&g_free)> file(g_filename_from_uri(uri.c_str(), nullptr, nullptr), g_free);
        if (!file) return std::nullopt;
        return fs::path(file.get());
    }
    // "//" has to be refused before the "/" case below, which would take it for an absolute path.
    if (address.find("://") != std::string_view::npos || address.starts_with("data:") || address.starts_with("//"))
        return std::nullopt;
    const std::string path = percentDecoded(address).value_or(std::string(address));
    if (path.starts_with("/")) {
        // Joined as strings because the path operator "/" would discard the root when the right
        // side is absolute.
        if (root) return fs::path(root->string() + path).lexically_normal();
        return fs::path(path);
    }
    if (path.starts_with("~")) {
        const auto expanded = expandTilde(path, home);
        if (!expanded) return std::nullopt;
        return fs::path(*expanded);
    }
    if (base && !path.empty()) return (*base / path).lexically_normal();
    return std::nullopt;
}

fs::path imageRoot(std::string value, const fs::path& document, const fs::path& home) {
    constexpr std::string_view kPlaceholder = "${filename}";
    const std::string stem = document.stem().string();
    // The search resumes behind the inserted stem, so a document name that itself contains the
    // placeholder cannot make the loop endless.
    for (auto at = value.find(kPlaceholder); at != std::string::npos; at = value.find(kPlaceholder, at + stem.size()))
        value.replace(at, kPlaceholder.size(), stem);
    if (value == "~" || value.starts_with("~/")) value = homeOr(home).string() + value.substr(1);
    const fs::path path = value.starts_with("/") ? fs::path(value) : document.parent_path() / value;
    fs::path normal = path.lexically_normal();
    // Drops a trailing slash, so "/n/img/" becomes "/n/img", while "/" stays.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace tovra::Assets
