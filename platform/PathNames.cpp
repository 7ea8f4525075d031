// PathNames.cpp
#include "platform/PathNames.hpp"

#include <glib.h>

#include "platform/CHandle.hpp"

namespace tovra {

using GString = CHandle<char, g_free>;

std::string displayBaseName(const std::filesystem::path& path) {
    const GString name(g_filename_display_basename(path.c_str()));
    // The returned string is built before `name` frees GLib's buffer.
    return name.get();
}

std::string displayPath(const std::filesystem::path& path) {
    const GString name(g_filename_display_name(path.c_str()));
    return name.get();
}

std::string homeAbbreviated(const std::filesystem::path& path, const std::filesystem::path& home) {
    // Only `home` is normalized; a ".." inside `path` is compared as it stands.
    const auto folder = home.lexically_normal();
    if (folder.empty() || folder == folder.root_path()) return displayPath(path);
    auto part = path.begin();
    for (const auto& homePart : folder) {
        if (homePart.empty()) continue;  // a trailing separator
        if (part == path.end() || *part != homePart) return displayPath(path);
        ++part;
    }
    std::filesystem::path rest;
    // Skipping empty parts drops a trailing separator: with home "/home/ann", "/home/ann/docs/"
    // becomes "~/docs".
    for (; part != path.end(); ++part)
        if (!part->empty()) rest /= *part;
    // The loop over `folder` already consumed the root, so `rest` is relative and joins cleanly
    // after "~/".
    return rest.empty() ? std::string("~") : "~/" + displayPath(rest);
}

std::string homeAbbreviated(const std::filesystem::path& path) {
    return homeAbbreviated(path, g_get_home_dir());
}

bool isValidUtf8(std::string_view text) {
    // With an explicit length, GLib counts an embedded NUL as invalid.
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string validUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    // Embedded NULs are replaced as well, so reading the result as a C string cuts nothing off.
    const GString valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid.get();
}

std::string fileUri(const std::filesystem::path& file) {
    const GString uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    // GLib returns null on failure, which std::string must not be built from.
    return uri ? uri.get() : std::string();
}

}  // namespace tovra
