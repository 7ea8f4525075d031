// SidebarFeature.hpp - the sidebar as a feature of its editor window: it makes and owns the
// window's sidebar, offers it to the window's columns (SidebarPort) and to the application
// (SidebarController), and shows the page's outline and caret as the window hears them.
#pragma once

#include <memory>

#include "editor/WindowFeature.hpp"
#include "ui/ScopedConnection.hpp"

namespace tovra {

class SidebarController;
class SidebarSupply;

/// Main thread only.
class SidebarFeature final : public WindowFeature {
public:
    SidebarFeature(WindowContext& context, SidebarSupply& supply);
    ~SidebarFeature() override;

    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;

    SidebarController& sidebar() const noexcept { return *sidebar_; }

private:
    std::unique_ptr<SidebarController> sidebar_;
    // After the sidebar, so they end before it goes.
    ScopedConnection outlineChanged_;
    ScopedConnection caretMoved_;
};

/// The window's sidebar, from what its services' sidebars supply; none without them.
std::shared_ptr<WindowFeature> makeSidebar(WindowContext& context);

}  // namespace tovra
