// Assets.cpp - folder rules, link destinations and safe names for stored images.
#include "assets/Assets.hpp"

#include <glib.h>

#include <string_view>
#include <vector>

#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "assets/ImageTypes.hpp"
#include "document/Graphemes.hpp"
#include "document/MarkdownDocument.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace fs = std::filesystem;

namespace tovra::Assets {
namespace {

// Decides where a document's images live, how its text links to them and what the stored files are
// called. The folder comes from the front matter if it names one, else from the settings, and
// custom values from both go through the same expansion. A link is built as a relative path or a
// file address, and both are encoded by markdownPath. File names are composed to the same Unicode
// form as links, so the two keep matching. Paths are compared and joined as text, without
// resolving symbolic links.
constexpr std::string_view kReferenceSet =
    "-._~/!$'*+,;=@0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kEntityWindow = 34;  // characters, "&" and ";" included

// "." and ".." resolved without touching the disk (links are not followed), and no trailing
// separator.
fs::path standardized(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    // "/a/b/" normalises with its trailing separator and would have an empty file name; its parent
    // is "/a/b". The root has no relative part and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

std::string fileStem(const fs::path& document) { return document.stem().string(); }

// A configured folder: "${filename}" filled in, "~" expanded, relative to the document's folder.
fs::path resolveCustom(const fs::path& document, std::string value) {
    constexpr std::string_view kPlaceholder = "${filename}";
    const std::string stem = fileStem(document);
    // The search resumes behind the inserted stem, so a document whose own name contains the
    // placeholder cannot make this loop endlessly.
    for (std::size_t at = value.find(kPlaceholder); at != std::string::npos;
         at = value.find(kPlaceholder, at + stem.size())) {
        value.replace(at, kPlaceholder.size(), stem);
    }
    // Only "~" alone or before a slash means the home folder; "~x/y" is taken as an ordinary
    // relative path.
    if (value == "~" || value.starts_with("~/")) value = std::string(g_get_home_dir()) + value.substr(1);
    // For the document /n/Trip.md, the value "../img/${filename}" becomes /n/../img/Trip and then
    // /img/Trip.
    const fs::path path = value.starts_with("/") ? fs::path(value) : document.parent_path() / value;
    return standardized(path);
}

void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// The root is a component of its own: "/a/b" gives "/", "a" and "b". relativePath counts on this.
std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& part : standardized(path)) out.push_back(part.string());
    return out;
}

// The extension behind the last "." of a name, empty when there is none.
std::string_view extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// The byte length of the longest prefix of `text` no longer than `limit` that ends between
// UTF-8 characters.
std::size_t utf8Cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // Steps back while the first byte left out is a continuation byte. For "aé", three bytes long,
    // a limit of 2 would split the "é", so the cut falls to 1.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

fs::path folderOf(const Defaults& defaults, const fs::path& document) {
    switch (defaults.get(keys::assetsFolder)) {
        case AssetsFolder::shared: return document.parent_path() / "assets";
        case AssetsFolder::document: return document.parent_path();
        case AssetsFolder::custom:
            // An empty custom path falls through to the per-document folder below.
            if (const auto custom = defaults.get(keys::assetsCustomPath); !custom.empty())
                return resolveCustom(document, custom);
            break;
        case AssetsFolder::perFile: break;
    }
    fs::path folder = document;
    // Replaces the last extension only: /n/Trip.md gives /n/Trip.assets.
    return folder.replace_extension("assets");
}

fs::path folderFor(const Defaults& defaults, std::string_view head, const fs::path& document) {
    const auto values = TovraCore::frontMatterValues(head);
    const auto found = values.find(std::string(kFolderKey));
    // A key without a value counts as absent, so the settings decide.
    if (found != values.end() && !found->second.empty()) return resolveCustom(document, found->second);
    return folderOf(defaults, document);
}

fs::path folderFor(const Defaults& defaults, TovraCore::RopeMirror& text, const fs::path& document) {
    return folderFor(defaults, text.head(kFrontMatterHead), document);
}

fs::path folderFor(const Defaults& defaults, MarkdownDocument& document, const fs::path& at) {
    const auto& mirror = document.mirror();
    // Without a mirror there is no text to search for the key, so the settings alone decide.
    return mirror ? folderFor(defaults, *mirror, at) : folderOf(defaults, at);
}

std::string markdownPath(std::string_view path) {
    std::string out;
    // File names are bytes: text that is no UTF-8 keeps its bytes, each one escaped, so the
    // destination is still text and still names the same file.
    const bool valid = g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr);
    // Null for text that is no UTF-8, and the loop then takes the original bytes. Otherwise an "e"
    // followed by a combining accent becomes the single character "é".
    gchar* composed = valid ? g_utf8_normalize(path.data(), static_cast<gssize>(path.size()), G_NORMALIZE_NFC) : nullptr;
    const std::string_view text = composed ? std::string_view(composed) : path;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // "%" is not in the set, so it is escaped too: "50% a.png" becomes "50%25%20a.png" and
        // decodes to the same name.
        if ((c >= 0x80 && composed) || (c < 0x80 && kReferenceSet.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            appendEscaped(out, c);
        }
    }
    // The view read by the loop points into this buffer, so it can be freed only now; g_free
    // accepts null.
    g_free(composed);
    return out;
}

std::string fileAddress(const fs::path& file) { return "file://" + markdownPath(standardized(file).string()); }

std::string relativePath(const fs::path& base, const fs::path& target) {
    const auto from = components(base);
    const auto to = components(target);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    // One shared component is just the root, so the absolute path is returned. From /n/docs to
    // /n/img/a.png two are shared, one folder is left to climb, and the result is "../img/a.png".
    if (common < 2) return standardized(target).string();
    std::string out;
    auto add = [&](const std::string& part) {
        if (!out.empty()) out += '/';
        out += part;
    };
    for (std::size_t i = common; i < from.size(); ++i) add("..");
    for (std::size_t i = common; i < to.size(); ++i) add(to[i]);
    return out;
}

std::string reference(const Defaults& defaults, const fs::path& image, const std::optional<fs::path>& document) {
    if (!document) return fileAddress(image);
    // Only a stored false selects addresses; any other value counts as relative.
    const auto relative = defaults.value(keys::imagePathsRelative.name);
    if (relative && relative->is_boolean() && !relative->get<bool>()) return fileAddress(image);
    const std::string rel = relativePath(document->parent_path(), image);
    // relativePath answers with an absolute path when nothing below the root is shared; such a
    // link is written as an address.
    if (rel.starts_with("/")) return fileAddress(image);
    // The "./" goes only before paths that do not climb: "img/a.png" becomes "./img/a.png", while
    // "../img/a.png" stays.
    const bool dot = defaults.find(keys::imagePathsDot).value_or(false) && !rel.starts_with("../");
    return (dot ? "./" : "") + markdownPath(rel);
}

std::string fileName(std::string_view suggested, std::string_view type) {
    std::string name;
    for (const char ch : suggested) {
        const auto c = static_cast<unsigned char>(ch);
        name += (ch == ':' || c < 0x20 || c == 0x7F) ? '-' : ch;
    }
    // Composed like the references to it: Linux file names are bytes, so a decomposed name
    // would not be the file its composed reference names.
    if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        gchar* composed = g_utf8_normalize(name.data(), static_cast<gssize>(name.size()), G_NORMALIZE_NFC);
        if (composed) name = composed;
        g_free(composed);
    }
    // Keeps the last component only, and has to come before the dots are stripped: "x/.shot.png"
    // becomes ".shot.png" here and "shot.png" below.
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // Strips all leading dots, so "." and ".." end up empty and take the default name.
    name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
    if (name.empty()) name = "image";

    // A stored name is always an image's: any other extension counts as none.
    std::string extension(extensionOf(name));
    // With an extension that is no image's, the whole name stays the base: "notes.txt" without an
    // image type becomes "notes.txt.png".
    std::string base = name;
    if (!extension.empty() && ImageTypes::isImageExtension(extension)) {
        base.resize(name.size() - extension.size() - 1);
    } else {
        const auto preferred = ImageTypes::isImageType(type) ? ImageTypes::preferredExtension(type) : std::nullopt;
        extension = preferred ? std::string(*preferred) : "png";
    }
    // Room is kept for the dot and the extension: with "png" the base gets at most 255 - 3 - 1 =
    // 251 bytes.
    base.resize(utf8Cut(base, kMaxNameBytes - extension.size() - 1));
    // A long name that is no UTF-8 and consists of continuation bytes is cut down to nothing.
    if (base.empty()) base = "image";
    return base + "." + extension;
}

std::optional<std::pair<std::string, std::size_t>> entity(std::string_view text, std::size_t start) {
    // The position must not lie beyond the end of the text, or substr throws.
    const std::string_view rest = text.substr(start);
    // The window keeps a lone "&" from being paired with a semicolon far behind it.
    const std::string_view window = rest.substr(0, graphemePrefix(rest, kEntityWindow));
    const auto semicolon = window.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    auto decoded = TovraCore::decodeEntity(window.substr(0, semicolon + 1));
    if (!decoded) return std::nullopt;
    // The position counts from the start of the whole text: in "x &amp; y" with start 2, the
    // semicolon is at 4 in the window, which gives 7.
    return std::pair{std::move(*decoded), start + semicolon + 1};
}

}  // namespace tovra::Assets
