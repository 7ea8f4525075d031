// DropPlan.cpp - the display-free half of a drop on the editor page.
#include "contextmenu/DropPlan.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "editor/EditorLimits.hpp"

namespace tovra::DropPlan {

bool takes(const std::vector<std::string>& mimeTypes) {
    return std::any_of(mimeTypes.begin(), mimeTypes.end(), [](const std::string& type) {
        return type == "text/uri-list" || type == "application/vnd.portal.files" || type == "GdkFileList" ||
               type.rfind("image/", 0) == 0;
    });
}

bool carriesLocalFiles(const std::vector<std::string>& mimeTypes) {
    return std::any_of(mimeTypes.begin(), mimeTypes.end(), [](const std::string& type) {
        return type == "GdkFileList" || type == "application/vnd.portal.files";
    });
}

std::pair<double, double> pagePoint(double x, double y, double zoom) {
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
        if (extension.size() < 2) continue;
        extension.erase(0, 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!extensions.count(extension)) continue;
        gboolean uncertain = false;
        char* type = g_content_type_guess(file.filename().c_str(), nullptr, 0, &uncertain);
        char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
        const bool image = mime && g_str_has_prefix(mime, "image/");
        g_free(mime);
        g_free(type);
        if (!image) out.push_back(file);
    }
    return out;
}

DropRequest plan(DropContent content, bool link, std::pair<double, double> at, const std::string& mode,
                 const std::set<std::string>& extensions) {
    DropRequest request;
    request.link = link;
    request.at = at;
    if (mode == "ask" && !link) request.askAbout = markdownAmong(content.files, extensions);
    request.content = std::move(content);
    return request;
}

}  // namespace tovra::DropPlan
