// ImageTypes.hpp - our own table of file types by extension and MIME type: the desktop's
// MIME database prefers other extensions ("jpg") than the ones our names use ("jpeg").
#pragma once

#include <optional>
#include <string_view>

namespace tovra::ImageTypes {

/// The kinds of file the image features tell apart.
enum class Category { image, tiff, audiovisual, archive, pdf, font, executable };

struct Entry {
    std::string_view extension;  // lowercase, without the dot
    std::string_view mimeType;
    Category category;
};

/// The entry of a file-name extension (without the dot, in any case).
std::optional<Entry> byExtension(std::string_view extension);
/// The preferred extension of a MIME type (in any case, parameters ignored).
std::optional<std::string_view> preferredExtension(std::string_view mimeType);
/// True for the extensions of images, TIFF included.
bool isImageExtension(std::string_view extension);
/// True for the MIME types of images, TIFF included.
bool isImageType(std::string_view mimeType);

}  // namespace tovra::ImageTypes
