// DropPlan.cpp - the display-free half of a drop on the editor page.
#include "contextmenu/DropPlan.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>

#include "editor/EditorLimits.hpp"

namespace tovra::DropPlan {

// Decides from a drag's type names whether and how to read it, then turns the bytes into files,
// links or an image and packs them into a request. takes and carriesLocalFiles answer while the
// drag is still moving, linkType and imageType pick the format to read, and readLinks or choose
// fills the content that plan wraps with the point and mode. The functions share no state and work
// on plain values, though markdownAmong does ask the file system about folders.
bool takes(const std::vector<std::string>& mimeTypes) {
    return std::any_of(mimeTypes.begin(), mimeTypes.end(), [](const std::string& type) {
        return type == "text/uri-list" || type == "text/x-moz-url" || type == "_NETSCAPE_URL" ||
               type == "application/vnd.portal.files" || type == "GdkFileList" || type.rfind("image/", 0) == 0;
    });
}

bool carriesLocalFiles(const std::vector<std::string>& mimeTypes) {
    return std::any_of(mimeTypes.begin(), mimeTypes.end(), [](const std::string& type) {
        return type == "GdkFileList" || type == "application/vnd.portal.files";
    });
}

bool linking(bool linkActionOnly, const std::vector<std::string>& mimeTypes) {
    return linkActionOnly || std::find(mimeTypes.begin(), mimeTypes.end(), kSidebarFormat) != mimeTypes.end();
}

std::optional<std::string> imageType(const std::vector<std::string>& mimeTypes) {
    // The veto needs its own pass, since the rich-text type may come after the image: image/png
    // followed by text/html gives none.
    for (const auto& type : mimeTypes)
        if (type == "text/html" || type == "text/rtf" || type == "application/rtf") return std::nullopt;
    for (const auto& type : mimeTypes)
        if (type.rfind("image/", 0) == 0) return type;
    return std::nullopt;
}

std::optional<std::string> linkType(const std::vector<std::string>& mimeTypes) {
    const auto has = [&](std::string_view type) { return std::find(mimeTypes.begin(), mimeTypes.end(), type) != mimeTypes.end(); };
    for (const auto& type : mimeTypes)
        if (type.rfind("image/", 0) == 0) return std::nullopt;
    // The order of this list decides, not the order of the offer: a drag naming text/uri-list
    // before text/x-moz-url is still read as the latter, which carries titles.
    for (const char* type : {"text/x-moz-url", "_NETSCAPE_URL", "text/uri-list"})
        if (has(type)) return std::string(type);
    return std::nullopt;
}

DropContent readLinks(const std::string& mimeType, const std::string& bytes) {
    DropContent content;
    std::string text = bytes;
    if (mimeType == "text/x-moz-url") {
        // UTF-16 in the machine's order, address and title on alternate lines.
        std::u16string wide(bytes.size() / 2, u'\0');
        // Copying avoids reading 16-bit units from a byte buffer in place. An odd last byte is
        // dropped: 7 bytes give 3 units.
        std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
        // A byte order mark left in place would become part of the first address.
        if (!wide.empty() && wide.front() == 0xfeff) wide.erase(0, 1);
        // Malformed UTF-16 yields null here, which becomes empty text and so no content.
        gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(wide.data()), static_cast<glong>(wide.size()),
                                      nullptr, nullptr, nullptr);
        text = utf8 ? utf8 : "";
        g_free(utf8);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test includes the end, so empty text still gives one empty line. For "a\nb" start goes
    // 0, 2, 4 and the loop stops past size 3.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    const auto add = [&](const std::string& address, const std::string* title) {
        if (address.empty()) return;
        // Null means the address is no file URI, and it is then kept as a link.
        if (char* path = g_filename_from_uri(address.c_str(), nullptr, nullptr)) {
            content.files.emplace_back(path);
            g_free(path);
            return;
        }
        content.links.push_back(title ? address + "\n" + *title : address);
    };
    if (mimeType == "text/uri-list") {
        // Lines starting with # are comments in a URI list.
        for (const auto& line : lines)
            if (!line.empty() && line.front() != '#') add(line, nullptr);
    } else {
        // Address, title and a trailing empty line make one link: the pass at index 2 finds an
        // empty address, which add ignores.
        for (std::size_t i = 0; i < lines.size(); i += 2) add(lines[i], i + 1 < lines.size() ? &lines[i + 1] : nullptr);
    }
    // Files win over links.
    if (!content.files.empty()) {
        content.links.clear();
    }
    return content;
}

std::pair<double, double> pagePoint(double x, double y, double zoom) {
    // The negated test also catches NaN, which a plain less-than would let through to the
    // division. At zoom 2 the point (300, 200) becomes (150, 100).
    if (!(zoom >= kMinPageZoom)) zoom = kMinPageZoom;
    zoom = std::min(zoom, kMaxPageZoom);
    return {x / zoom, y / zoom};
}

DropContent choose(std::vector<std::filesystem::path> files, std::vector<std::string> links,
                   std::optional<std::pair<std::string, std::string>> image) {
    DropContent content;
    if (!files.empty()) {
        content.files = std::move(files);
    } else if (!links.empty()) {
        content.links = std::move(links);
    } else {
        content.image = std::move(image);
    }
    return content;
}

std::vector<std::filesystem::path> markdownAmong(const std::vector<std::filesystem::path>& files,
                                                 const std::set<std::string>& extensions) {
    std::vector<std::filesystem::path> out;
    for (const auto& file : files) {
        std::error_code error;
        // A file that cannot be examined counts as no folder.
        if (std::filesystem::is_directory(file, error) && !error) continue;
        std::string extension = file.extension().string();
        // The extension includes its dot, so a bare "." or nothing ends here, while "Note.MD" goes
        // on as "MD" and is compared as "md".
        if (extension.size() < 2) continue;
        extension.erase(0, 1);
        // tolower is undefined for negative values, hence the unsigned char for bytes outside
        // ASCII.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!extensions.count(extension)) continue;
        gboolean uncertain = false;
        // With no data passed, the guess rests on the name and the file is not opened.
        char* type = g_content_type_guess(file.filename().c_str(), nullptr, 0, &uncertain);
        char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
        const bool image = mime && g_str_has_prefix(mime, "image/");
        g_free(mime);
        g_free(type);
        if (!image) out.push_back(file);
    }
    return out;
}

DropRequest plan(DropContent content, bool link, std::pair<double, double> at, DropMarkdown mode,
                 const std::set<std::string>& extensions) {
    DropRequest request;
    request.link = link;
    request.at = at;
    // This has to read the files before the next line moves content away.
    if (mode == DropMarkdown::ask && !link) request.askAbout = markdownAmong(content.files, extensions);
    request.content = std::move(content);
    return request;
}

}  // namespace tovra::DropPlan
