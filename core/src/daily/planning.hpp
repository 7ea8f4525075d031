// planning.hpp - finding the vault around a folder and planning today's daily note in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daily/daily_plan.hpp"
#include "daily/date_names.hpp"
#include "daily/moment.hpp"

namespace tovra::core::daily {

/// Returns the normal components of `path`: split at "/", with empty parts, "." and ".."
/// dropped (never applied), so the result cannot climb out of the folder it is joined onto.
std::vector<std::string> inside(std::string_view path);

/// Returns `relative` joined onto `folder` with one "/" between them; `relative` itself when
/// `folder` is empty.
std::string join_path(std::string_view folder, std::string_view relative);

/// Returns the nearest of `folder` and its ancestors that holds a ".obsidian" folder (links
/// followed), or nothing.
std::optional<std::string> vault_of(std::string_view folder);

/// Returns today's note and template paths. Without a vault the note is `base`/YYYY-MM-DD.md
/// and `folder`, `format` and `templatePath` are ignored. With a vault they come from the
/// vault's own settings, which may be shared or synced: when the note or the template would
/// resolve outside the vault on disk (through a link, say), the vault's settings are refused
/// and the plan is the one without a vault.
DailyPlan daily_plan(std::string_view base, const std::optional<std::string>& vault,
                     std::string_view folder, std::string_view format, std::string_view templatePath,
                     const Moment& at, const DateNames& names);

/// The plan of `daily_plan` computed from the text alone, without looking at the disk; for
/// callers that check the paths themselves.
DailyPlan plan_daily_note(std::string_view base, const std::optional<std::string>& vault,
                          std::string_view folder, std::string_view format,
                          std::string_view templatePath, const Moment& at, const DateNames& names);

}  // namespace tovra::core::daily
