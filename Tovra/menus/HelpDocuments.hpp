// HelpDocuments.hpp - the help documents: their titles in the Help menu, and the read-only
// copies in the user's data folder that editor windows open as ordinary files.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tovra::HelpDocuments {

/// The Help menu's documents by English title, in groups divided by separators. Each title
/// followed by ".md" names its file.
const std::vector<std::vector<const char*>>& menuGroups();

/// "tovra/Help" under $XDG_DATA_HOME (~/.local/share when unset).
std::filesystem::path defaultFolder();

/// Keeps one copy up to date: a missing or read-only copy whose bytes differ from `source` is
/// replaced and made read-only. A copy the user made writable is left as the user made it.
/// Nothing when `source` is missing or a folder; file-system failures are ignored.
void renewCopy(const std::filesystem::path& source, const std::filesystem::path& target);

/// Renews the copy of every file below `resources` (the resource "Help" folder; entries whose
/// name or folder's name begins with "." are skipped) in `folder`, then of `extra` (a
/// top-level resource document such as the acknowledgments) as `folder`/<name>.md. Answers
/// `folder`/<name>.md when that file exists afterwards.
std::optional<std::filesystem::path> refresh(const std::filesystem::path& resources,
                                             const std::filesystem::path& folder, std::string_view name,
                                             const std::filesystem::path& extra = {});

}  // namespace tovra::HelpDocuments
