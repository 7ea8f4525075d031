// ImageFile.hpp - the local file an image reference of a document names, and whether a file
// really is an image: document text can name any file, and only images get file actions.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tovra {

class MarkdownDocument;

namespace Assets {

/// The local file the image reference `src` (a link destination as written: angle brackets,
/// percent escapes) names for a document stored at `document` (none: untitled) whose text
/// begins with `head`: "/" under the front matter's image root when it names one, relative
/// ones from the document's folder. None for web, data and other addresses with "://".
std::optional<std::filesystem::path> imageFile(std::string_view src, std::string_view head,
                                               const std::optional<std::filesystem::path>& document,
                                               const std::filesystem::path& home = {});
/// The same for an open document, from its text now.
std::optional<std::filesystem::path> imageFile(MarkdownDocument& document, std::string_view src);

/// Whether `file` is a regular file (links followed) with an image's extension (PNG, JPEG, GIF,
/// WebP, BMP, TIFF, HEIF/AVIF, SVG) whose first bytes are that kind of image.
bool isImageFile(const std::filesystem::path& file);

}  // namespace Assets
}  // namespace tovra
