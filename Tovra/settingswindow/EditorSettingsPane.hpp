// EditorSettingsPane.hpp - the Editor tab: typing, suggestions, display, and how Focus Mode and
// Typewriter Mode behave.
#pragma once

#include "ui/PaneTable.hpp"
#include "settingswindow/SettingsWindow.hpp"

namespace tovra {

class EditorSettingsPane final : public SettingsPaneView {
public:
    static const PaneTable& table();

    EditorSettingsPane(Defaults& defaults, int width);
    Gtk::Widget& widget() override { return form_.widget(); }
    const PaneForm& form() const { return form_; }

private:
    PaneForm form_;
};

}  // namespace tovra
