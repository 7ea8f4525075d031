// SidebarRootWatch.hpp - what a window's feature offers the application when it follows the
// root folder of the window's sidebar: the application tells it the root changed.
#pragma once

namespace tovra {

/// Main thread only; offered through the window (WindowContext::find). A window without one
/// has nothing that follows its sidebar's root.
class SidebarRootWatch {
public:
    /// The sidebar took another root folder, or lost it.
    virtual void sidebarRootChanged() = 0;

protected:
    ~SidebarRootWatch() = default;
};

}  // namespace tovra
