// EditorController+Features.cpp - the tab's window features: made with its window, each with
// its own actions, which the window offers while the tab is current, and its own page kinds.
#include <giomm/simpleactiongroup.h>

#include "editor/CommandRules.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/LinkPort.hpp"
#include "editor/PreviewControl.hpp"
#include "editor/WikiIndex.hpp"
#include "editor/WindowActions.hpp"
#include "editor/WindowFeature.hpp"

namespace tovra {

void EditorController::makeFeatures() {
    // What the window itself offers its features, before they look for it.
    provide<EditorTab>(*this);
    provide(tools_);
    provide(wikiIndex());
    provide(previewControl());
    provide(outline_);
    if (auto* port = links()) provide(*port);
    for (const auto& make : services_->features) {
        auto feature = make(*this);
        if (!feature) continue;
        auto actions = Gio::SimpleActionGroup::create();
        feature->install(kinds_, *actions);
        window_->featureActions().offer(actions);
        features_.push_back(std::move(feature));
        featureActions_.push_back(std::move(actions));
    }
    if (isCurrentTab()) showFeatureActions();
}

void EditorController::showFeatureActions() {
    if (!window_) return;
    std::vector<Glib::RefPtr<Gio::ActionGroup>> groups(featureActions_.begin(), featureActions_.end());
    window_->featureActions().follow(std::move(groups));
}

bool EditorController::featurePaste() {
    for (const auto& feature : features_)
        if (feature->paste()) return true;
    return false;
}

void* EditorController::offered(std::type_index type, void* service) {
    if (service) offered_[type] = service;
    const auto found = offered_.find(type);
    return found == offered_.end() ? nullptr : found->second;
}

Gtk::ApplicationWindow* EditorController::gtkWindow() const { return window_ ? &window_->gtkWindow() : nullptr; }

bool EditorController::isCurrentTab() const { return window_ && window_->current().get() == this; }

}  // namespace tovra
