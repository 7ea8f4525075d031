// InlineImages.hpp - the page's local pictures as data URLs, so the page travels alone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "PreviewProvider.hpp"

namespace tovra::preview {

/// The folder that the front matter's "typora-root-url:" line names, resolved against
/// `folder` (the note's folder); nothing without one or with an empty value.
std::optional<std::filesystem::path> rootFolder(std::string_view text, const std::filesystem::path& folder);

struct InlineLimits {
    std::size_t pageBytes = kMostImageBytes;
    std::size_t pictureBytes = kMostOneImageBytes;
};

/// `page` with the source of every `<img src="…"` that names a local picture replaced by its
/// data URL, within the byte budget; every other source stays as it was.
std::string inlineImages(std::string_view page, const std::filesystem::path& folder,
                         const std::optional<std::filesystem::path>& root, const InlineLimits& limits = {});

/// The file a picture's source names: a file URL, a path in `root` for one beginning with "/"
/// (else that absolute path), or a path in `folder`, its percent escapes decoded; nothing for a
/// network address or a data URL.
std::optional<std::filesystem::path> pictureFile(const std::string& src, const std::filesystem::path& folder,
                                                 const std::optional<std::filesystem::path>& root);

/// The user's home folder: $HOME, else the user database's entry.
std::filesystem::path homeFolder();

}  // namespace tovra::preview
