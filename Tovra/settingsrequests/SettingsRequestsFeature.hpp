// SettingsRequestsFeature.hpp - what a window's page asks of the settings: the code language
// last chosen remembered for the next code block, and the AI pane opened.
#pragma once

#include <memory>

#include "editor/WindowFeature.hpp"

namespace tovra {

class SettingsRequestsFeature final : public WindowFeature {
public:
    explicit SettingsRequestsFeature(WindowContext& context) : WindowFeature(context) {}

    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
};

std::shared_ptr<WindowFeature> makeSettingsRequests(WindowContext& context);

}  // namespace tovra
