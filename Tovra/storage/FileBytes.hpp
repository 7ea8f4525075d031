// FileBytes.hpp - whole-file reads for the document layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

/// Appends everything left in `fd` to `out`, retrying interrupted reads. Returns false on a read
/// error, with errno kept.
bool readToEnd(int fd, std::string& out);
bool readToEnd(int fd, std::vector<std::uint8_t>& out);

/// Returns the whole file, opened without blocking (a FIFO cannot hang the caller), or nothing
/// when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readWhole(const std::filesystem::path& file);

}  // namespace tovra
