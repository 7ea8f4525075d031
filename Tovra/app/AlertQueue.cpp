// AlertQueue.cpp
#include "app/AlertQueue.hpp"

#include <gtkmm.h>

#include "platform/Guarded.hpp"
#include "shell/Localization.hpp"

namespace tovra {

AlertQueue::AlertQueue(Glib::RefPtr<Gtk::Application> application) : application_(std::move(application)) {}

AlertQueue::~AlertQueue() = default;

void AlertQueue::show(Alert alert, std::function<void(std::size_t)> answered) {
    if (alert.buttons.empty()) alert.buttons.push_back(Localization::title("OK"));
    pending_.push_back({std::move(alert), std::move(answered)});
    if (!showing_) showNext();
}

void AlertQueue::showNext() {
    if (pending_.empty()) return;
    showing_ = true;
    auto pending = std::move(pending_.front());
    pending_.pop_front();
    auto* dialog = Gtk::make_managed<Gtk::MessageDialog>(pending.alert.message, false, Gtk::MessageType::WARNING,
                                                         Gtk::ButtonsType::NONE, true);
    if (!pending.alert.detail.empty()) dialog->set_secondary_text(pending.alert.detail);
    const auto& buttons = pending.alert.buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i) dialog->add_button(buttons[i], static_cast<int>(i));
    dialog->set_default_response(0);
    if (const auto front = application_->get_active_window()) dialog->set_transient_for(*front);
    const auto last = buttons.size() - 1;
    dialog->signal_response().connect(
        [this, alive = alive_.watch(), dialog, last, answered = std::move(pending.answered)](int response) {
            // Destroying the dialog may free this handler: what it needs is copied first.
            const auto queue = alive;
            const auto done = answered;
            auto* self = this;
            // Escape or closing the dialog is the last button, "Cancel" where there is one.
            const auto button = response >= 0 ? static_cast<std::size_t>(response) : last;
            dialog->destroy();
            if (queue.expired()) return;
            if (done) runGuarded([&] { done(button); }, "alert answer");
            if (queue.expired()) return;
            self->showing_ = false;
            self->showNext();
        });
    dialog->present();
}

}  // namespace tovra
