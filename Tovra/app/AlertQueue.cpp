// AlertQueue.cpp
#include "app/AlertQueue.hpp"

#include <gtkmm.h>

#include "platform/Guarded.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace tovra {

AlertQueue::AlertQueue(Glib::RefPtr<Gtk::Application> application) : application_(std::move(application)) {}

AlertQueue::~AlertQueue() = default;

void AlertQueue::show(Alert alert, std::function<void(std::size_t)> answered) {
    if (alert.buttons.empty()) alert.buttons.push_back(Localization::title("OK"));
    pending_.push_back({std::move(alert), std::move(answered)});
    if (!showing_) showNext();
}

// The most recently focused window that still shows. A file chooser that answered has hidden
// itself and goes right after its answer asked something: an alert over it would lose its
// parent, and with it its place and its kind (a plain window instead of a dialog).
Gtk::Window* AlertQueue::visibleParent() const {
    for (auto* window : application_->get_windows())
        if (window->get_visible()) return window;
    return nullptr;
}

void AlertQueue::showNext() {
    if (pending_.empty()) return;
    showing_ = true;
    auto pending = std::move(pending_.front());
    pending_.pop_front();
    AlertOptions options{.message = pending.alert.message, .detail = pending.alert.detail, .defaultResponse = 0,
                         .parent = visibleParent()};
    const auto& buttons = pending.alert.buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i) options.buttons.push_back({buttons[i], static_cast<int>(i)});
    const auto last = buttons.size() - 1;
    showAlert(options, [this, alive = alive_.watch(), last, done = std::move(pending.answered)](int response) {
        if (alive.expired()) return;
        // Escape or closing the dialog is the last button, "Cancel" where there is one.
        const auto button = response >= 0 ? static_cast<std::size_t>(response) : last;
        if (done) runGuarded([&] { done(button); }, "alert answer");
        if (alive.expired()) return;
        showing_ = false;
        showNext();
    });
}

}  // namespace tovra
