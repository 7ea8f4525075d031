// NameCase.hpp - whether a folder's file names tell letter case apart.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace tovra {

/// True unless the folder's file system ignores letter case (FAT, exFAT, NTFS, HFS, SMB and the
/// like) or the folder itself folds case (ext4's and f2fs's casefold flag). Asks the file system
/// only, never creates probe files. Nothing, with `error` set, when the folder cannot be queried.
std::optional<bool> namesCaseSensitive(const std::filesystem::path& folder, std::error_code& error);
/// The same for an open descriptor of the folder.
std::optional<bool> namesCaseSensitive(int folderFd, std::error_code& error);

}  // namespace tovra
