// FileIdentity.hpp - which file a path names: its device and inode, as lstat gives them, with
// its size and modification time. A move or rename within one file system keeps all four;
// another file under the same name differs, even when it got the inode of a deleted one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovra {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;

    /// The identity of the file at `path` (a symbolic link has its own); none when lstat fails.
    static std::optional<FileIdentity> of(const std::filesystem::path& path);
    /// "device:inode:size:modified", decimals (a device number does not fit 32 bits).
    std::string text() const;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace tovra
