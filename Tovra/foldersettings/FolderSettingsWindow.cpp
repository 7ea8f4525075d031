// FolderSettingsWindow.cpp - the kept window: not resizable, hidden on close, retitled and given a
// new form for each folder.
#include "foldersettings/FolderSettingsWindow.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "foldersettings/FolderSettingsForm.hpp"
#include "foldersettings/FolderSettingsLimits.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "ui/ScreenHeight.hpp"

namespace tovra {

FolderSettingsWindow::FolderSettingsWindow(Glib::RefPtr<Gtk::Application> application)
    : application_(std::move(application)) {}

FolderSettingsWindow::~FolderSettingsWindow() {
    if (!window_) return;
    window_->unset_default_widget();
    window_->unset_child();
}

Gtk::Window* FolderSettingsWindow::window() const noexcept { return window_.get(); }

void FolderSettingsWindow::show(const std::filesystem::path& root) {
    auto form = std::make_unique<FolderSettingsForm>(root);
    if (!window_) {
        window_ = std::make_unique<Gtk::Window>();
        window_->set_hide_on_close(true);
        window_->set_resizable(false);
        if (application_) application_->add_window(*window_);
    }
    auto& window = *window_;
    window.set_title(Localization::format("Folder Settings: %@", {displayBaseName(root)}));
    // A taller form (a long error text) scrolls rather than growing past what the screen holds.
    auto* scroller = &ScreenHeight::wrap(form->content());
    scroller->set_min_content_height(std::min(kWindowHeight, scroller->get_max_content_height()));
    // The window forgets the old Save button before it goes.
    window.unset_default_widget();
    window.set_child(*scroller);
    form->setDefaultIn(window);
    // The previous form goes only now: its content has left the window.
    form_ = std::move(form);
    window.present();
}

}  // namespace tovra
