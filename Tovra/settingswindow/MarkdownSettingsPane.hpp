// MarkdownSettingsPane.hpp - the Markdown tab: the markers of new lists, the syntax the editor
// recognises, and the first-line indent of paragraphs, which follows the shown theme until the
// user sets it.
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>

#include "ui/PaneTable.hpp"
#include "settingswindow/SettingsWindow.hpp"

namespace Gtk {
class Switch;
}

namespace tovra {

class MarkdownSettingsPane final : public SettingsPaneView {
public:
    struct Hooks {
        /// The first-line indent of the theme shown now (the dark one in the dark appearance).
        std::function<bool()> themeIndents;
        /// The appearance changed between light and dark; none: it never does. Outlives the pane.
        sigc::signal<void()>* appearanceChanged = nullptr;
    };

    static const PaneTable& table();

    MarkdownSettingsPane(Defaults& defaults, int width, Hooks hooks);
    ~MarkdownSettingsPane() override;
    Gtk::Widget& widget() override { return form_.widget(); }
    const PaneForm& form() const { return form_; }

private:
    void addMarkers(const PaneRow& bullets, FormSection& section);
    void addIndent(const PaneRow& row, FormSection& section);
    // Shows the stored Boolean, else the shown theme's flag.
    void showIndent();

    Defaults& defaults_;
    Hooks hooks_;
    Gtk::Switch* indent_ = nullptr;
    bool showing_ = false;
    sigc::connection changed_;
    sigc::connection appearance_;
    PaneForm form_;
};

}  // namespace tovra
