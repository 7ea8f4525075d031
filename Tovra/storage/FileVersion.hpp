// FileVersion.hpp - the identity of a file's bytes: size, modification time and SHA-256.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace tovra {

/// A file-system modification time, to the nanosecond.
using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

/// A modification time as the page's dates count it: milliseconds since 1970.
inline double millisecondsSince1970(FileTime time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

/// What a document last read or wrote. Two versions are equal only when size, time and digest
/// all are; times compare exactly, so a rewrite within the same second still counts.
struct FileVersion {
    using Digest = std::array<std::uint8_t, 32>;

    std::int64_t size = 0;
    FileTime mtime{};
    Digest sha{};

    bool operator==(const FileVersion&) const = default;

    struct Stat {
        std::int64_t size;
        FileTime mtime;
    };

    /// The size and modification time the file system reports for `path` (following symbolic
    /// links), or nothing when it cannot tell.
    static std::optional<Stat> stat(const std::filesystem::path& path);
    /// `stat` of `path` now with the digest of `data`, the bytes just read from or written to it;
    /// nothing when `stat` fails. The two are not checked against each other.
    static std::optional<FileVersion> of(std::span<const std::uint8_t> data, const std::filesystem::path& path);
    static Digest sha256(std::span<const std::uint8_t> data);
};

}  // namespace tovra
