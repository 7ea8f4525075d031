// Alert.cpp
#include "ui/Alert.hpp"

#include <gtkmm.h>

#include <utility>

namespace tovra {

namespace {

Gtk::MessageType typeOf(AlertKind kind) {
    return kind == AlertKind::question ? Gtk::MessageType::QUESTION : Gtk::MessageType::WARNING;
}

Gtk::ButtonsType buttonsOf(const AlertOptions& options) {
    return options.buttons.empty() ? Gtk::ButtonsType::OK : Gtk::ButtonsType::NONE;
}

void fill(Gtk::MessageDialog& dialog, const AlertOptions& options) {
    if (!options.detail.empty()) dialog.set_secondary_text(options.detail);
    for (const auto& button : options.buttons) {
        auto* added = dialog.add_button(button.title, button.response);
        if (button.destructive) added->add_css_class("destructive-action");
    }
    if (options.defaultResponse) dialog.set_default_response(*options.defaultResponse);
    if (options.parent) dialog.set_transient_for(*options.parent);
    if (options.closesWithParent) dialog.set_destroy_with_parent(true);
}

}  // namespace

std::unique_ptr<Gtk::MessageDialog> makeAlert(const AlertOptions& options) {
    auto dialog = std::make_unique<Gtk::MessageDialog>(options.message, false, typeOf(options.kind),
                                                       buttonsOf(options), options.modal);
    fill(*dialog, options);
    return dialog;
}

void dismissAlert(std::unique_ptr<Gtk::MessageDialog> dialog) {
    if (!dialog) return;
    dialog->hide();
    // Not inside the dialog's own signal: it goes once the handler has returned.
    std::shared_ptr<Gtk::MessageDialog> dying(dialog.release());
    Glib::signal_idle().connect_once([dying] {});
}

Gtk::MessageDialog& showAlert(const AlertOptions& options, std::function<void(int)> answered) {
    auto* dialog = Gtk::make_managed<Gtk::MessageDialog>(options.message, false, typeOf(options.kind),
                                                         buttonsOf(options), options.modal);
    fill(*dialog, options);
    // Held by the handler only: a dialog that goes with its parent drops it unanswered.
    auto pending = std::make_shared<std::function<void(int)>>(std::move(answered));
    dialog->signal_response().connect([dialog, pending](int response) {
        // Destroying the dialog frees this handler, and the answer may close the dialog's
        // window and the dialog with it: what is needed is held here first.
        const auto done = std::exchange(*pending, nullptr);
        GtkWindow* held = GTK_WINDOW(g_object_ref(dialog->gobj()));
        // Answered while the dialog still stands, so that the answer can read what it holds.
        if (done) done(response);
        gtk_window_destroy(held);
        g_object_unref(held);
    });
    dialog->present();
    return *dialog;
}

}  // namespace tovra
