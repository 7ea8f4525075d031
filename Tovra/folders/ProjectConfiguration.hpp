// ProjectConfiguration.hpp - whether a folder can serve as the sidebar's root now, and whether
// it is still the folder that was chosen: an identity that survives a move or a new name on
// its volume and changes when the folder is deleted and made again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovra::ProjectConfiguration {

/// Where the volumes' UUIDs are listed, as links to their block devices.
inline constexpr const char* kVolumeUuidDir = "/dev/disk/by-uuid";

/// True for a folder (a link to one counts) that this user may list and enter and whose
/// resolved path is not inside a Trash.
bool available(const std::filesystem::path& folder);

/// "volume:inode:birth seconds:birth nanoseconds" of the folder, links resolved. The volume is
/// its file system's UUID when `uuidDir` lists it, else the device number; a file system
/// without birth times gives 0:0. Nothing when the folder cannot be read.
std::optional<std::string> identity(const std::filesystem::path& folder,
                                    const std::filesystem::path& uuidDir = kVolumeUuidDir);

}  // namespace tovra::ProjectConfiguration
