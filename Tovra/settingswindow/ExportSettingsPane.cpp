// ExportSettingsPane.cpp
#include "settingswindow/ExportSettingsPane.hpp"

#include <gtkmm.h>

#include "ui/GroupedForm.hpp"

namespace tovra {

ExportSettingsPane::ExportSettingsPane(int width, Hooks hooks) : form_(std::make_unique<GroupedForm>(width)) {
    if (hooks.profiles) profiles_ = hooks.profiles();
    if (profiles_) form_->widget().append(profiles_->widget());
}

// The form's widgets go with the window, before the section that binds them.
ExportSettingsPane::~ExportSettingsPane() = default;

Gtk::Widget& ExportSettingsPane::widget() { return form_->widget(); }

}  // namespace tovra
