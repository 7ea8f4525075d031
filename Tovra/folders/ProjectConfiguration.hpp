// ProjectConfiguration.hpp - whether a folder can serve as the sidebar's root now, whether it is
// still the folder that was chosen (an identity that survives a move or a new name on its volume
// and changes when the folder is deleted and made again), and the folder's own settings file:
// read with its size and encoding checks, saved only over the text it was read from.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TovraCore/Records.hpp"
#include "storage/AtomicFile.hpp"

namespace tovra::ProjectConfiguration {

/// Where the volumes' UUIDs are listed, as links to their block devices.
inline constexpr const char* kVolumeUuidDir = "/dev/disk/by-uuid";
/// The settings file, relative to the project folder.
inline constexpr const char* kSettingsFile = ".tovra/workspace.json";

/// True for a folder (a link to one counts) that this user may list and enter and whose
/// resolved path is not inside a Trash.
bool available(const std::filesystem::path& folder);

/// "volume:inode:birth seconds:birth nanoseconds" of the folder, links resolved. The volume is
/// its file system's UUID when `uuidDir` lists it, else the device number; a file system
/// without birth times gives 0:0. Nothing when the folder cannot be read.
std::optional<std::string> identity(const std::filesystem::path& folder,
                                    const std::filesystem::path& uuidDir = kVolumeUuidDir);

/// What was read from a project folder's settings file. Keep it and save a copy with other
/// `settings`: its `source` and `identity` keep the save from overwriting newer changes.
struct Configuration {
    std::filesystem::path root;         // the folder as the caller named it
    std::optional<std::string> source;  // the file's text; nothing when there is no file
    std::string identity;               // the folder's, taken before the read
    TovraCore::WorkspaceSettings settings;
};

/// Reads the settings of the project folder `root`. A missing file gives the core's defaults
/// and no `source`. Throws FolderError (unavailable: the folder is unavailable or was replaced
/// during the read; unreadable: the file is over kSettingsFileLimit bytes or not UTF-8; system:
/// it cannot be read) or the core's CoreError for text or paths it refuses. `afterRead` runs
/// between the read and the second look at the folder (tests replace the folder there).
Configuration configuration(const std::filesystem::path& root, const std::function<void()>& afterRead = {});

/// Writes `configuration.settings` into the folder's settings file (making ".tovra"), keeping
/// the keys the application does not know. Nothing is written when the folder is no longer
/// the one read (FolderError unavailable), the file no longer holds `source`, up to the moment
/// it is replaced (FolderError changed), or the core refuses the settings or one of their
/// folders (CoreError). `afterStep` follows each step of the atomic write (tests change the
/// file there).
void saveConfiguration(const Configuration& configuration,
                       const std::function<void(AtomicFile::Step)>& afterStep = {});

/// The folder where quick notes of the project `root` go: its settings' inbox, or the project
/// folder itself when it has no settings file. Throws as configuration() does.
std::filesystem::path inboxFolder(const std::filesystem::path& root);

}  // namespace tovra::ProjectConfiguration
