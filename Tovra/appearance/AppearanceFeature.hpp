// AppearanceFeature.hpp - what the page of a window is told outside its attachment: the editor
// settings with the theme's page colour under the page and behind the window, the user themes and
// presets, and whether a screen reader runs; all follow later changes.
#pragma once

#include <memory>

#include "editor/WindowFeature.hpp"
#include "themes/ThemeTarget.hpp"

namespace tovra {

/// Offers itself to the application as the window's ThemeTarget (WindowContext::find).
class AppearanceFeature final : public WindowFeature, public ThemeTarget {
public:
    explicit AppearanceFeature(WindowContext& context);
    ~AppearanceFeature() override;

    /// No actions and no page kinds of its own.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// The colour under the page, the screen reader's state, then the user themes and the
    /// presets, on every attachment.
    void pageAttached() override;

    /// Pushes the editor settings to an attached page and sets the page colour under the view
    /// and behind the window from the light or dark appearance, following later changes of it.
    void applySettings() override;
    /// The page holds the window's document now.
    bool attached() const override;
    /// Sends `theme.user` or `theme.presets` to the page.
    void request(Request request, nlohmann::json payload, Answered answered) override;
    /// Tells an attached page whether a screen reader runs, following later changes of it.
    void sendAssistive();
    /// Sets the view's under-page colour and the window's background from the theme shown in the
    /// light or dark appearance; the first call with a view starts following the appearance.
    void applyPageColor();

private:
    /// The desktop's light or dark style changed: the colour under the page follows, and the
    /// page repaints under the new style while the window holds what it shows.
    void appearanceChanged();

    // Signal connections that end with the feature.
    std::shared_ptr<void> appearanceWatch_;
    std::shared_ptr<void> assistiveWatch_;
};

std::shared_ptr<WindowFeature> makeAppearance(WindowContext& context);

}  // namespace tovra
