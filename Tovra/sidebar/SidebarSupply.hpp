// SidebarSupply.hpp - what the application gives the sidebar of each editor window: the parts
// every sidebar shares and the hooks that carry one window's requests beyond it.
#pragma once

#include "sidebar/SidebarController.hpp"

namespace tovra {

class WindowContext;

/// Main thread only. Outlives every window's sidebar.
class SidebarSupply {
public:
    virtual ~SidebarSupply() = default;
    /// The parts the sidebar of a new window shares with the others.
    virtual SidebarServices sidebarServices() = 0;
    /// Where the sidebar of `window` sends what goes beyond it; `window` outlives the sidebar.
    virtual SidebarHooks sidebarHooks(WindowContext& window) = 0;
};

}  // namespace tovra
