// SidebarLimits.hpp - the sidebar's time limits, in one place.
#pragma once

namespace tovra {

/// The file manager has this long to answer a request to show an item.
inline constexpr int kShowItemsTimeoutMs = 2000;

}  // namespace tovra
