// workspace.hpp - reading, rewriting and checking the per-folder settings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "daily/daily_plan.hpp"
#include "daily/date_names.hpp"
#include "daily/moment.hpp"
#include "workspace/workspace_settings.hpp"

namespace tovra::core::workspace {

/// Largest settings text read, and the bound on rewritten text before its final line feed.
inline constexpr std::size_t kMaxSettingsBytes = 65536;
/// Longest configured path accepted.
inline constexpr std::size_t kMaxPathBytes = 4096;

/// Returns the settings held by `text`, the content of the settings file. Absent keys take
/// their defaults ("templates" is "Templates"). Throws `CoreError::InvalidWorkspace` for text
/// that is too large, not one strict JSON object (a byte-order mark included), has an
/// unsupported "version", a value of the wrong type, or a path that fails validation.
WorkspaceSettings workspace_settings(std::string_view text);

/// Returns `text` rewritten with `settings` and "version" 1, keeping every other member: keys
/// sorted at every level, indented by two spaces, ending in a line feed. Throws
/// `CoreError::InvalidWorkspace` when `text` cannot be read (pass "{}" when there is no file),
/// `settings` fails validation, or the result would be too large.
std::string update_workspace_settings(std::string_view text, const WorkspaceSettings& settings);

/// Returns the canonical `root` joined with `relativePath` after proving on disk that it stays
/// inside the root and is a folder (`directory`) or a regular file, or does not exist yet
/// under an existing folder. Throws `CoreError::InvalidWorkspace` otherwise.
std::string workspace_path(std::string_view root, std::string_view relativePath, bool directory);

/// Returns today's note (the journal folder and "YYYY-MM-DD.md") and the daily template of
/// `settings`, each checked by `workspace_path` as a file. Throws `CoreError::InvalidWorkspace`.
DailyPlan workspace_daily_plan(std::string_view root, const WorkspaceSettings& settings,
                               const Moment& at, const DateNames& names);

}  // namespace tovra::core::workspace
