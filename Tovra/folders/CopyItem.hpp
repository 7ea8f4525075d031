// CopyItem.hpp - copying a file or a whole folder without overwriting anything.
#pragma once

#include <filesystem>
#include <system_error>

namespace tovra {

/// Copies the item at `from` to `to`, a folder with everything in it. Links are copied as
/// links, never followed; every item is created exclusively, so nothing existing is replaced;
/// modes (without set-id bits) and modification times are kept. Sockets and devices are
/// refused. On failure what was made at `to` is removed again.
std::error_code copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tovra
