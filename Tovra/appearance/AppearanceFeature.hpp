// AppearanceFeature.hpp - what the page of a window is told outside its attachment: the editor
// settings with the colour under the page, and whether a screen reader runs; both follow the
// desktop's later changes.
#pragma once

#include <memory>

#include "editor/WindowFeature.hpp"

namespace tovra {

class AppearanceFeature final : public WindowFeature {
public:
    explicit AppearanceFeature(WindowContext& context);
    ~AppearanceFeature() override;

    /// No actions and no page kinds of its own.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// The colour under the page and the screen reader's state, on every attachment.
    void pageAttached() override;

    /// Pushes the editor settings to an attached page and sets the view's under-page colour
    /// from the light or dark appearance, following later changes of it.
    void applySettings();
    /// Tells an attached page whether a screen reader runs, following later changes of it.
    void sendAssistive();
    /// Sets the view's under-page colour from the light or dark appearance; the first call with
    /// a view starts following the desktop's appearance.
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
