// SidebarLimits.hpp - the sidebar's delays and slices.
#pragma once

#include <chrono>
#include <cstddef>

namespace tovra {

/// Backlinks are refreshed this long after the last of a burst of file changes.
inline constexpr std::chrono::milliseconds kBacklinksDelay{2000};

/// Relisted folders are taken into the tree for this long at a time, so the main loop turns
/// between slices.
inline constexpr std::chrono::milliseconds kRelistSlice{8};

/// A new root's first level shows its first screenful at once and the rest in slices of this
/// length, one a main-loop turn, so that the list's row widgets are not all made in one stretch.
inline constexpr std::chrono::milliseconds kFillSlice{6};
/// Rows taken into the list per splice while filling.
inline constexpr std::size_t kFillChunk = 8;
/// A screenful: rows are at least this tall, in pixels...
inline constexpr int kShortestRow = 24;
/// ...and before the list has a height, this many fill a tall window.
inline constexpr std::size_t kFirstScreenRows = 48;

}  // namespace tovra
