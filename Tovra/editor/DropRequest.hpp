// DropRequest.hpp - what a drop on the editor page carries, as handed to the application's drop
// service.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovra {

/// What a drop carries, after precedence: files win over links, links over an image.
struct DropContent {
    std::vector<std::filesystem::path> files;
    std::vector<std::string> links;
    /// An image's data and its MIME type.
    std::optional<std::pair<std::string, std::string>> image;
    bool empty() const { return files.empty() && links.empty() && !image; }
};

/// A drop handed to the drop service.
struct DropRequest {
    DropContent content;
    /// Insert links to the files instead of copies (a link-only drag).
    bool link = false;
    /// The drop point in page coordinates; none: at the page's selection.
    std::optional<std::pair<double, double>> at;
    /// Markdown documents to ask about first (open them, or link to them); empty: ask nothing.
    std::vector<std::filesystem::path> askAbout;
};

}  // namespace tovra
