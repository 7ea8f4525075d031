// StampedBytes.hpp - a file's bytes as one read gave them, with what the file said of itself
// then, so a later step can take them instead of reading the file again while it is unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/ReadFile.hpp"

namespace tovra {

struct StampedBytes {
    /// What stat says of a file. A write moves the change time, which no one can set back.
    struct Stamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0, changedNs = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    std::vector<std::uint8_t> bytes;
    Stamp stamp;

    /// Reads `file` as `options` ask, stamped before the read; nothing, with `*error` set, as
    /// readFileBytes fails.
    static std::optional<StampedBytes> read(const std::filesystem::path& file, const ReadOptions& options,
                                            int* error = nullptr);
    /// Whether the file at `file` (not followed when a link) still has the stamp of the read.
    bool current(const std::filesystem::path& file) const;
};

}  // namespace tovra
