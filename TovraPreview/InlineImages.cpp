// InlineImages.cpp
#include "InlineImages.hpp"

#include <gio/gio.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "PreviewText.hpp"
#include "platform/ReadFile.hpp"

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// Embeds the local pictures of an HTML page in the page itself, as base64 data URLs. inlineImages
// finds the picture sources and hands them to an Inliner, which turns a source into a path with
// pictureFile, checks its type and size, and reads the file. One Inliner serves a whole page,
// because it holds the remaining byte budget and the pictures already encoded. A source that fails
// a check keeps its text in the page. rootFolder reads from the note's front matter the folder
// against which sources beginning with a slash can be resolved.
std::optional<fs::path> fileUriPath(const std::string& uri) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) return std::nullopt;
    fs::path result(path);
    g_free(path);
    return result;
}

// `path` appended to `base` as a relative path.
fs::path appended(const fs::path& base, std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    // The leading slashes had to go first: joining an absolute path discards the base, so /r
    // joined with /a.png would give /a.png instead of /r/a.png.
    return base / fs::path(path);
}

std::optional<std::string> mediaType(const fs::path& file) {
    gboolean uncertain = FALSE;
    // The guess uses the name alone, so a source like notes.txt is turned down before the file is
    // looked at.
    gchar* type = g_content_type_guess(file.filename().c_str(), nullptr, 0, &uncertain);
    if (!type) return std::nullopt;
    gchar* mime = g_content_type_get_mime_type(type);
    g_free(type);
    if (!mime) return std::nullopt;
    std::string result(mime);
    g_free(mime);
    if (!result.starts_with("image/")) return std::nullopt;
    return result;
}

class Inliner {
public:
    Inliner(const fs::path& folder, const std::optional<fs::path>& root, const InlineLimits& limits)
        : folder_(folder), root_(root), limits_(limits), budget_(limits.pageBytes) {}

    /// The data URL of the picture `source` names, or nothing to leave it as it is.
    std::optional<std::string> dataUrl(std::string_view source) {
        std::string src(source);
        // Searching on from at + 1 decodes one level only: "&amp;amp;" becomes "&amp;" and stays
        // that way.
        for (std::size_t at = src.find("&amp;"); at != std::string::npos; at = src.find("&amp;", at + 1))
            src.replace(at, 5, "&");
        const std::optional<fs::path> address = resolve(src);
        if (!address) return std::nullopt;
        // A repeated picture is charged to the budget once. Refusals are not remembered, so a
        // refused source is checked again at its next appearance.
        if (const auto known = memo_.find(*address); known != memo_.end()) return known->second;

        const std::optional<std::string> type = mediaType(*address);
        if (!type) return std::nullopt;
        // Resolved first, so the file sized is the file read.
        std::error_code error;
        const fs::path real = fs::canonical(*address, error);
        if (error) return std::nullopt;
        struct ::stat st {};
        // Anything but a regular file is refused, since a directory has no bytes to embed and a
        // pipe could block the read.
        if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        const auto size = static_cast<std::size_t>(st.st_size);
        // Both limits count the file's raw bytes; the base64 text in the page is about a third
        // longer, so 3 MB of picture adds 4 MB.
        if (size > std::min(budget_, limits_.pictureBytes)) return std::nullopt;
        ReadOptions options;
        options.limit = size;
        options.noFollow = true;
        const std::optional<std::string> bytes = readFile(real, options);
        if (!bytes) return std::nullopt;

        budget_ -= size;
        gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
        std::string url = "data:" + *type + ";base64," + base64;
        g_free(base64);
        memo_.emplace(*address, url);
        return url;
    }

private:
    std::optional<fs::path> resolve(const std::string& src) const { return pictureFile(src, folder_, root_); }

    fs::path folder_;
    std::optional<fs::path> root_;
    InlineLimits limits_;
    std::size_t budget_;
    std::map<fs::path, std::string> memo_;
};

}  // namespace

std::optional<fs::path> pictureFile(const std::string& src, const fs::path& folder, const std::optional<fs::path>& root) {
    // This test comes before the search for "://", which would otherwise reject file URLs as
    // network addresses.
    if (g_ascii_strncasecmp(src.c_str(), "file:", 5) == 0) return fileUriPath(src);
    if (src.find("://") != std::string::npos) return std::nullopt;
    if (src.starts_with("data:")) return std::nullopt;
    std::string path = src;
    // "my%20cat.png" becomes "my cat.png". GLib returns null for a malformed escape, as in
    // "100%.png", and the source is then used as written.
    if (gchar* decoded = g_uri_unescape_string(src.c_str(), nullptr)) {
        path = decoded;
        g_free(decoded);
    }
    if (path.starts_with('/')) return root ? appended(*root, path) : fs::path(path);
    return appended(folder, path);
}

fs::path homeFolder() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::optional<fs::path> rootFolder(std::string_view text, const fs::path& folder) {
    if (!text.starts_with("---")) return std::nullopt;
    // Searching from offset 3 lets the newline that ends the opening line also begin the closing
    // "\n---", so an empty front matter is found too.
    const std::size_t end = text.find("\n---", 3);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view matter = text.substr(3, end - 3);
    while (!matter.empty()) {
        const std::size_t newline = matter.find('\n');
        const std::string_view line = matter.substr(0, newline);
        // The rest is cut off before the key is tested, so the continue below still moves on to
        // the next line.
        matter = newline == std::string_view::npos ? std::string_view{} : matter.substr(newline + 1);
        static constexpr std::string_view kKey = "typora-root-url:";
        if (!line.starts_with(kKey)) continue;
        const std::string value(trimmed(line.substr(kKey.size()), " \t\"'"));
        if (value.empty()) return std::nullopt;
        if (g_ascii_strncasecmp(value.c_str(), "file:", 5) == 0)
            if (auto path = fileUriPath(value)) return path;
        std::string expanded = value;
        // The home folder replaces the tilde alone: "~/pics" becomes the home path followed by
        // "/pics", which then passes as absolute below.
        if (expanded.starts_with('~')) expanded = homeFolder().string() + expanded.substr(1);
        if (expanded.starts_with('/')) return fs::path(expanded);
        return folder / expanded;
    }
    return std::nullopt;
}

std::string inlineImages(std::string_view page, const fs::path& folder, const std::optional<fs::path>& root,
                         const InlineLimits& limits) {
    static GRegex* const kPicture = g_regex_new("<img src=\"([^\"]*)\"", G_REGEX_RAW, GRegexMatchFlags(0), nullptr);
    // The page is searched as bytes: a match never depends on its text being valid UTF-8.
    const std::string subject(page);
    GMatchInfo* match = nullptr;
    g_regex_match_full(kPicture, subject.c_str(), static_cast<gssize>(subject.size()), 0, GRegexMatchFlags(0), &match,
                       nullptr);
    Inliner inliner(folder, root, limits);
    std::string out;
    std::size_t copied = 0;
    while (g_match_info_matches(match)) {
        gint start = 0;
        gint end = 0;
        if (g_match_info_fetch_pos(match, 1, &start, &end)) {
            const std::string_view source = std::string_view(subject).substr(start, end - start);
            if (const std::optional<std::string> url = inliner.dataUrl(source)) {
                // Copies the untouched text between the last replaced source and this one. In
                // <p><img src="a.png"> the source spans bytes 13 to 18, so bytes 0 to 13 are
                // copied, the data URL follows, and copying resumes at 18.
                out.append(subject, copied, static_cast<std::size_t>(start) - copied);
                out += *url;
                copied = static_cast<std::size_t>(end);
            }
        }
        g_match_info_next(match, nullptr);
    }
    g_match_info_free(match);
    // A replaced source ends after at least the ten bytes of <img src=", so zero here means that
    // nothing was replaced.
    if (copied == 0) return subject;
    out.append(subject, copied);
    return out;
}

}  // namespace tovra::preview
