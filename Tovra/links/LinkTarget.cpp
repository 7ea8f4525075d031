// LinkTarget.cpp - a link reference resolved the way a browser resolves one against its page.
#include "links/LinkTarget.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <memory>

#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using GUriPtr = CHandle<GUri, g_uri_unref>;
using GCharPtr = CHandle<char, g_free>;

// Components stay encoded: an address goes on as written, and a path is decoded once, below.
constexpr auto kFlags = G_URI_FLAGS_ENCODED;

GUriPtr parse(const GUri* base, const std::string& reference) {
    GUri* uri = base ? g_uri_parse_relative(const_cast<GUri*>(base), reference.c_str(), kFlags, nullptr)
                     : g_uri_parse(reference.c_str(), kFlags, nullptr);
    return GUriPtr(uri);
}

bool anythingAt(const fs::path& path) {
    struct ::stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

LinkTarget LinkTarget::resolve(std::string_view href, const std::optional<fs::path>& folder) {
    // An anchor in the document itself is not a file to open.
    if (href.empty() || href.front() == '#') return {};
    const std::string link(href);

    GUriPtr base;
    if (folder) {
        const GCharPtr uri(g_filename_to_uri(folder->c_str(), nullptr, nullptr));
        if (uri) base = GUriPtr(g_uri_parse((std::string(uri.get()) + "/").c_str(), kFlags, nullptr));
    } else if (link.front() == '/') {
        base = GUriPtr(g_uri_parse("file:///", kFlags, nullptr));
    }

    auto uri = parse(base.get(), link);
    if (!uri) {
        // Written by hand: "%", spaces and the like are taken as themselves.
        const GCharPtr escaped(g_uri_escape_string(link.c_str(), "!$&'()*+,;=:@/?", true));
        uri = parse(base.get(), escaped.get());
    }
    if (!uri || !g_uri_get_scheme(uri.get())) return {};

    const GCharPtr scheme(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1));
    const std::string_view kind = scheme.get();
    if (kind == "http" || kind == "https" || kind == "mailto") {
        const GCharPtr whole(g_uri_to_string(uri.get()));
        return {Kind::address, whole.get(), {}};
    }
    if (kind != "file") return {};

    // Another computer's file is not ours to open.
    const char* host = g_uri_get_host(uri.get());
    if (host && *host && g_ascii_strcasecmp(host, "localhost") != 0) return {};
    // No encoded "/" or NUL: a decoded path must name the file the link spelled.
    const GCharPtr decoded(g_uri_unescape_string(g_uri_get_path(uri.get()), "/"));
    if (!decoded || !*decoded) return {};
    fs::path file = fs::path(decoded.get()).lexically_normal();
    if (file.has_parent_path() && !file.has_filename() && file != file.root_path()) file = file.parent_path();
    if (!file.has_extension() && !anythingAt(file)) file += ".md";
    std::optional<std::string> fragment;
    if (const char* written = g_uri_get_fragment(uri.get()); written && *written) {
        const GCharPtr plain(g_uri_unescape_string(written, nullptr));
        fragment = validUtf8(plain ? plain.get() : written);
    }
    return {Kind::file, {}, std::move(file), std::move(fragment)};
}

}  // namespace tovra
