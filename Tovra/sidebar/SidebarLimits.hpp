// SidebarLimits.hpp - the sidebar's delays.
#pragma once

#include <chrono>

namespace tovra {

/// Backlinks are refreshed this long after the last of a burst of file changes.
inline constexpr std::chrono::milliseconds kBacklinksDelay{2000};

}  // namespace tovra
