// ToolbarCustomizeFeature.cpp
#include "toolbarcustomize/ToolbarCustomizeFeature.hpp"

#include <gtkmm.h>

#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "settings/Defaults.hpp"
#include "toolbarcustomize/ToolbarCustomizer.hpp"

namespace tovra {

// Adds a window action that opens the customisation window over this feature's own window,
// creating it on first use and presenting the same one afterwards.
ToolbarCustomizeFeature::ToolbarCustomizeFeature(WindowContext& context) : WindowFeature(context) {}

// Defined here, where ToolbarCustomizer is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
ToolbarCustomizeFeature::~ToolbarCustomizeFeature() = default;

std::shared_ptr<WindowFeature> makeToolbarCustomize(WindowContext& context) {
    return std::make_shared<ToolbarCustomizeFeature>(context);
}

void ToolbarCustomizeFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    // The action may outlive the feature, so it holds a weak pointer and does nothing once the
    // feature is gone.
    actions.add_action("customizeToolbar", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->customizeToolbar();
    });
}

void ToolbarCustomizeFeature::customizeToolbar() {
    auto* window = context().gtkWindow();
    if (!window) return;
    if (!customizer_) customizer_ = std::make_unique<ToolbarCustomizer>(*window, context().services().defaults);
    customizer_->present();
}

}  // namespace tovra
