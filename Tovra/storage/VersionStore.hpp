// VersionStore.hpp - earlier contents of the user's files, kept under the data folder so that
// reverting, converting and comparing can reach them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/FileVersion.hpp"

namespace tovra {

/// How many earlier contents of one file the store keeps; the oldest go first.
inline constexpr std::size_t kMaxVersionsPerFile = 32;

/// One kept content of a file.
struct StoredVersion {
    std::string id;          // names the version within its file's versions
    FileTime date;           // the file's modification time while it held this content
    std::int64_t size = 0;   // bytes
    FileVersion::Digest sha{};
    bool operator==(const StoredVersion&) const = default;
};

/// Earlier contents per file, in a folder of their own under `root` named after the file's
/// canonical path. Folders are made with mode 0700 and contents written with mode 0600; a root
/// or file folder owned by someone else, or writable by others, is not trusted and reads as
/// empty. Safe from any thread.
class VersionStore {
public:
    /// "tovra/Versions" under $XDG_DATA_HOME (~/.local/share when unset).
    static std::filesystem::path defaultRoot();

    explicit VersionStore(std::filesystem::path root, std::size_t keep = kMaxVersionsPerFile);

    const std::filesystem::path& root() const noexcept { return root_; }
    /// Keeps `bytes` as a content of `file` from `date`. Content equal to the newest version is
    /// not kept twice; that version comes back instead. Beyond the limit the oldest versions
    /// go. Nothing when the store cannot be written.
    std::optional<StoredVersion> add(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                     FileTime date);
    /// The versions of `file`, newest first; empty when there are none.
    std::vector<StoredVersion> list(const std::filesystem::path& file) const;
    /// The content of a version of `file`; nothing when it is gone or no longer matches its digest.
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& file, const StoredVersion& version) const;

private:
    std::filesystem::path folderOf(const std::filesystem::path& file) const;

    std::filesystem::path root_;
    std::size_t keep_;
    mutable std::mutex mutex_;
};

}  // namespace tovra
