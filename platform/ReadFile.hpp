// ReadFile.hpp - whole-file reads: without blocking, with a size limit, and where asked only
// from files of our own that no one else can write.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.hpp"

namespace tovra {

struct ReadOptions {
    /// The most bytes read. A longer file fails with EFBIG, unless `prefix` is set: then only
    /// its first `limit` bytes are read.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    bool prefix = false;
    /// A symbolic link as the last component fails with ELOOP instead of being followed.
    bool noFollow = false;
    /// Only a file owned by this user that no one else can write; any other fails with EPERM.
    bool ownerOnly = false;
    /// Anything but a regular file (a FIFO, a device, a folder) fails with EINVAL.
    bool regularOnly = true;
    /// Where a relative path starts.
    int dirFd = AT_FDCWD;
};

/// Opens `file` for reading as `options` ask, without blocking: a FIFO or a device cannot hang
/// the caller. An empty descriptor and `*error` (an errno value) when it cannot be opened or is
/// refused.
UniqueFd openForReading(const std::filesystem::path& file, const ReadOptions& options = {}, int* error = nullptr);

/// Appends what is left in `fd` to `out`, retrying interrupted reads, up to `options.limit`
/// bytes (see ReadOptions). False with `*error` set on a read error or an overlong file.
bool readAll(int fd, std::string& out, const ReadOptions& options = {}, int* error = nullptr);
bool readAll(int fd, std::vector<std::uint8_t>& out, const ReadOptions& options = {}, int* error = nullptr);

/// The file's content; nothing, with `*error` set, when it cannot be opened, is refused by
/// `options`, or cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& file, const ReadOptions& options = {},
                                    int* error = nullptr);
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file,
                                                       const ReadOptions& options = {}, int* error = nullptr);

}  // namespace tovra
