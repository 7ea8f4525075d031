// SidebarLimits.hpp - the sidebar's delays and slices.
#pragma once

#include <chrono>

namespace tovra {

/// Backlinks are refreshed this long after the last of a burst of file changes.
inline constexpr std::chrono::milliseconds kBacklinksDelay{2000};

/// Relisted folders are taken into the tree for this long at a time, so the main loop turns
/// between slices.
inline constexpr std::chrono::milliseconds kRelistSlice{8};

}  // namespace tovra
