// PrivateFile.hpp - a file only this user can read, written whole or not at all: scripts and
// other short-lived files handed to outside programs, in the private scratch folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace tovra {

/// Writes `bytes` to `folder`/`name`, readable by this user only, through a new sibling made
/// with O_EXCL and renamed over the name. False when anything failed; nothing is left behind
/// then.
bool writePrivateFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

}  // namespace tovra
