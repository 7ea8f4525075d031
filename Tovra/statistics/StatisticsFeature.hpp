// StatisticsFeature.hpp - the statistics popover of a window: counts of the document and of the
// selection, from the menu's Document Statistics and from the toolbar's button.
#pragma once

#include <memory>

#include "editor/WindowFeature.hpp"

namespace Gtk {
class Popover;
}  // namespace Gtk

namespace tovra {

class StatisticsFeature final : public WindowFeature {
public:
    explicit StatisticsFeature(WindowContext& context);
    ~StatisticsFeature() override;

    /// Document Statistics, and the toolbar button's toggleStatistics.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// Shows the document's statistics (and the selection's) in a popover; from the toolbar a
    /// shown popover closes instead.
    void showStatistics(bool fromToolbar);
    /// The statistics popover now shown, or null.
    Gtk::Popover* statisticsPopover() const;

private:
    /// Takes the popover out of the window; nothing when it went with its parent.
    void dropPopover();

    // The feature's own group; its window's controller keeps it longer than the feature.
    Gio::ActionMap* actions_ = nullptr;
    // Cleared by GTK when the popover goes with the widget it hangs from.
    Gtk::Popover* statsPopover_ = nullptr;
};

std::shared_ptr<WindowFeature> makeStatistics(WindowContext& context);

}  // namespace tovra
