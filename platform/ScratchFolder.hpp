// ScratchFolder.hpp - the user's private folder for temporary copies (web images to preview,
// files handed to filters): no one else can read it, put files into it or swap what is in it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/UniqueFd.hpp"

namespace tovra {

/// Holds the folder open, so a rename or a replacement of its path later changes nothing about
/// where its files go. Any thread.
class ScratchFolder {
public:
    /// The folder "tovra" in $XDG_RUNTIME_DIR, or without one "tovra-<uid>" in the temporary
    /// folder; see `openAt`.
    static std::shared_ptr<const ScratchFolder> open(int* error = nullptr);
    /// The folder `folder`, made with mode 0700 when missing. Null, with `*error` (an errno
    /// value), when it cannot be made or opened, is not a folder (a symbolic link counts as
    /// none), or is owned by someone else (EPERM) or open to others (EACCES).
    static std::shared_ptr<const ScratchFolder> openAt(const std::filesystem::path& folder, int* error = nullptr);

    /// The folder's path, standardised.
    const std::filesystem::path& path() const noexcept { return path_; }
    /// Makes the new file `name` directly in the folder, readable and writable by the user only,
    /// and opens it for writing. Empty, with `*error`, when `name` is not a plain file name or
    /// something of that name exists (a symbolic link included).
    UniqueFd create(const std::string& name, int* error = nullptr) const;
    /// Whether `file`, standardised, lies directly in the folder.
    bool holds(const std::filesystem::path& file) const;
    /// Deletes the regular file `name` directly in the folder; a symbolic link, a folder or
    /// anything else of that name stays. Returns whether a file was deleted.
    bool remove(const std::string& name) const;

    ScratchFolder(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

private:
    std::filesystem::path path_;
    UniqueFd fd_;
};

/// The path of `ScratchFolder::open()`; none when it is refused. For callers that hand the
/// folder to another program by name.
std::optional<std::filesystem::path> scratchPath();

}  // namespace tovra
