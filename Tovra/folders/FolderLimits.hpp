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

}  // namespace tovra
