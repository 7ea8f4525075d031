// ScratchFolder.hpp - a folder of this user's own for short-lived files handed to outside
// programs: filter scripts, media an import extracts, print scratch. The system's temporary
// folder is shared, so a name there could be taken over by another user first.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tovra {

/// "$XDG_RUNTIME_DIR/tovra", else a fresh folder in the temporary folder made once for this run
/// and removed at exit; none when neither is a folder owned by this user that no one else can
/// write. Any thread.
std::optional<std::filesystem::path> scratchDir();

/// Writes `bytes` to `folder`/`name`, readable by this user only, through a new sibling made
/// with O_EXCL and renamed over the name. False when anything failed; nothing is left behind
/// then.
bool writePrivateFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

}  // namespace tovra
