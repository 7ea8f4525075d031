// FolderChoice.hpp - how the Images and Files panes ask for a folder, and how they write one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/FileChooser.hpp"

namespace tovra {

/// Asks for a folder with `options`; the answer, none when cancelled, goes to `chosen`. Tests
/// stand in for the desktop's chooser here.
using ChooseFolderFn =
    std::function<void(const FileChooserOptions& options, std::function<void(std::optional<std::filesystem::path>)> chosen)>;

/// `path` with the home folder `home` written as "~": "~" itself, or "~/" and the rest.
std::string withTilde(const std::filesystem::path& path, const std::filesystem::path& home);

}  // namespace tovra
