// FolderLimits.hpp - the delays, caps and budgets of the folder tree, its watch and the file
// operations, in one place.
#pragma once

#include <chrono>
#include <cstddef>

namespace tovra {

/// File-system events are gathered this long after the first one and reported as one batch.
inline constexpr std::chrono::milliseconds kFolderEventLatency{300};

/// The sidebar's watches, of all windows together, take at most this share of the user's
/// inotify watches (the core's folder cache budgets another share of its own).
inline constexpr std::size_t kWatchBudgetDivisor = 4;
/// The user's inotify watches when the kernel does not say (its long-standing default).
inline constexpr std::size_t kDefaultUserWatches = 8192;

/// A bookmarked item that is not at its old path is looked for below its old parent folder, this
/// many levels deep and among at most this many entries.
inline constexpr int kBookmarkSearchDepth = 2;
inline constexpr std::size_t kBookmarkSearchEntries = 4096;

/// A free name that another program takes before it is created is skipped this often at most.
inline constexpr int kCreateAttempts = 100;

/// While a move or trash runs on another thread, the main loop is turned in slices this long.
inline constexpr std::chrono::milliseconds kOffMainSlice{5};

/// A folder's settings file is read up to this size; a longer one is refused.
inline constexpr std::size_t kSettingsFileLimit = 65536;
/// The daily template of a folder's own settings may be this long at most.
inline constexpr std::size_t kWorkspaceTemplateLimit = 2000000;
/// A vault's daily template must be shorter than this.
inline constexpr std::size_t kVaultTemplateLimit = 1048576;
/// A vault's settings files longer than this are not read: they come with the folder, from
/// anyone, and hold a few short keys.
inline constexpr std::size_t kVaultSettingsLimit = 1048576;

}  // namespace tovra
