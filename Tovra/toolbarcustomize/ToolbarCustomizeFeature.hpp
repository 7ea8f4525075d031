// ToolbarCustomizeFeature.hpp - Customize Toolbar… of a window: opens the window in which the
// user arranges the toolbar.
#pragma once

#include <memory>

#include "editor/WindowFeature.hpp"

namespace tovra {

class ToolbarCustomizer;

class ToolbarCustomizeFeature final : public WindowFeature {
public:
    explicit ToolbarCustomizeFeature(WindowContext& context);
    ~ToolbarCustomizeFeature() override;

    /// customizeToolbar.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;

    /// Shows the customisation window over this window; one per window.
    void customizeToolbar();
    /// The customisation window, once it was opened; null before.
    ToolbarCustomizer* customizer() const noexcept { return customizer_.get(); }

private:
    std::unique_ptr<ToolbarCustomizer> customizer_;
};

std::shared_ptr<WindowFeature> makeToolbarCustomize(WindowContext& context);

}  // namespace tovra
