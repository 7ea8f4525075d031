// Thumbnail.hpp - the first page of the preview as a PNG, for file managers' thumbnails: the
// page printed to PDF in a hidden web view, its first sheet drawn at the asked size.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tovra::preview {

/// Writes the picture of `page` to `out`, whose longer side is `size` pixels, through a
/// temporary sibling and a rename; calls `done` once with an error message, empty on success.
/// GTK must be initialised.
void makeThumbnail(std::string page, int size, std::filesystem::path out, std::function<void(std::string)> done);

}  // namespace tovra::preview
