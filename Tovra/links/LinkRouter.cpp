// LinkRouter.cpp - the forms of a link and the outcome of each.
#include "links/LinkRouter.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <array>

#include "links/LinkTarget.hpp"
#include "platform/CHandle.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

constexpr std::string_view kTagPrefix = "tovra-tag:";
constexpr std::string_view kWikiPrefix = "wiki:";

// The text is copied because GLib needs a terminating NUL, which a string_view does not promise.
// Unreserved characters and those in `allowed` stay; everything else, non-ASCII bytes included,
// becomes percent codes.
std::string escaped(std::string_view text, const char* allowed) {
    const std::string copy(text);
    const CHandle<char, g_free> out(g_uri_escape_string(copy.c_str(), allowed, false));
    return out ? out.get() : std::string();
}

}  // namespace

LinkAction routeLink(std::string_view href, const LinkFacts& facts) {
    using Kind = LinkAction::Kind;
    if (href.starts_with(kTagPrefix)) {
        std::string tag(href.substr(kTagPrefix.size()));
        if (!facts.sidebarRoot) return {Kind::searchTag, std::move(tag)};
        // Strips each leading "#", so "##work" gives "work"; a tag made only of "#" has no other
        // character to find and becomes empty.
        tag.erase(0, tag.find_first_not_of('#') == std::string::npos ? tag.size() : tag.find_first_not_of('#'));
        return {Kind::selectTag, std::move(tag)};
    }
    if (href.starts_with(kWikiPrefix)) {
        const auto rest = href.substr(kWikiPrefix.size());
        const auto hash = rest.find('#');
        std::optional<std::string> fragment;
        // A "#" with nothing after it counts as no fragment: "Plan#" gives the name "Plan" alone,
        // while "Plan#Goals" gives "Plan" and "Goals".
        if (hash != std::string_view::npos && hash + 1 < rest.size()) fragment = std::string(rest.substr(hash + 1));
        return {Kind::wiki, std::string(rest.substr(0, hash)), std::move(fragment)};
    }

    const auto target = LinkTarget::resolve(href, facts.documentFolder);
    switch (target.kind) {
        case LinkTarget::Kind::none:
            return {};
        case LinkTarget::Kind::address:
            return {Kind::address, target.address};
        case LinkTarget::Kind::file:
            break;
    }
    struct ::stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder, and a dangling one as
    // missing.
    const bool exists = ::stat(target.file.c_str(), &st) == 0;
    const bool folder = exists && S_ISDIR(st.st_mode);
    // A folder whose name looks like a note, such as "old.md", has to skip this branch; it ends as
    // Kind::file below.
    if (!folder && TovraCore::isSupported(target.file.filename().string())) {
        if (exists) return {Kind::note, {}, target.fragment, target.file};
        if (facts.window) return {Kind::create, {}, std::nullopt, target.file};
        return {};
    }
    if (!exists || runnable(target.file)) return {};
    return {Kind::file, {}, std::nullopt, target.file};
}

std::string missingWikiLink(std::string_view name, const std::optional<std::string>& fragment) {
    std::string path(name);
    // The length test comes first, so the pointer never starts before the string. "Plan" becomes
    // "Plan.md", while "Plan.MD" is kept.
    if (path.size() < 3 || g_ascii_strcasecmp(path.c_str() + path.size() - 3, ".md") != 0) path += ".md";
    // What RFC 3986 allows in a path, "/" included.
    std::string link = escaped(path, "!$&'()*+,;=:@/");
    // A ":" before the first "/" would read as a scheme.
    if (const auto colon = link.find(':'); colon != std::string::npos && colon < link.find('/')) link.insert(0, "./");
    // A "#" inside the name was encoded as "%23" above, so the one added here is the first raw "#"
    // and starts the fragment.
    if (fragment) link += "#" + escaped(*fragment, "!$&'()*+,;=:@/?");
    return link;
}

bool runnable(const fs::path& file) {
    struct ::stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    // Folders carry execute bits for searching them, so they must leave before the mode is tested.
    if (S_ISDIR(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    // The type as the desktop would see it, from the name and the first bytes.
    const CHandle<GFile, g_object_unref> handle(g_file_new_for_path(file.c_str()));
    const CHandle<GFileInfo, g_object_unref> info(
        g_file_query_info(handle.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    // The string belongs to `info`, which therefore has to live until the loop below is done.
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type) return false;
    constexpr std::array kRunnable = {
        "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
        "application/x-shellscript", "application/x-desktop",       "application/vnd.appimage",
        "application/x-msdownload", "application/x-ms-dos-executable",
    };
    // Subtypes match too, not just the listed names.
    for (const char* kind : kRunnable)
        if (g_content_type_is_a(type, kind)) return true;
    return false;
}

}  // namespace tovra
