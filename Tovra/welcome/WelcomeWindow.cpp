// WelcomeWindow.cpp
#include "welcome/WelcomeWindow.hpp"

#include <gtkmm.h>

#include "shell/Localization.hpp"
#include "welcome/Paper.hpp"
#include "welcome/WelcomeView.hpp"

namespace tovra {

// The style goes in first, then the window, and then the view, which takes over the model. The
// view's main button must exist before it can become the default widget.
WelcomeWindow::WelcomeWindow(std::shared_ptr<WelcomeModel> model, Scheduler& scheduler, AppearanceService& appearance,
                             std::function<void()> closed)
    : closed_(std::move(closed)) {
    Paper::installStyle();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_title(Localization::title("Welcome to Tovra"));
    window_->set_resizable(false);
    window_->set_deletable(true);
    // Closing only hides the window; the object lives on until its owner deletes it. The
    // visibility handler below relies on this to report the close.
    window_->set_hide_on_close(true);
    window_->add_css_class("tovra-welcome-window");
    appearance_ = Paper::follow(*window_, appearance);

    const auto settings = Gtk::Settings::get_default();
    // Without a default display there are no settings to ask, and the animations count as wanted.
    const bool animations = !settings || settings->property_gtk_enable_animations().get_value();
    view_ = std::make_unique<WelcomeView>(std::move(model), scheduler, animations);

    // No title bar of the window's own: a transparent header bar lies over the page instead.
    auto* none = Gtk::make_managed<Gtk::Box>();
    // An invisible box as title bar takes the place of the one GTK would otherwise provide.
    none->set_visible(false);
    window_->set_titlebar(*none);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(view_->widget());
    auto* header = Gtk::make_managed<Gtk::HeaderBar>();
    header->add_css_class("tovra-welcome-titlebar");
    // An empty label, since a header bar without a title widget shows the window's title.
    header->set_title_widget(*Gtk::make_managed<Gtk::Label>());
    // Closable only: neither minimized nor resized.
    header->set_decoration_layout(":close");
    header->set_valign(Gtk::Align::START);
    overlay->add_overlay(*header);
    window_->set_child(*overlay);
    window_->set_default_widget(view_->mainButton());

    // Return presses the main button wherever the keyboard is.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees the key before the focused widget does. With the
    // keyboard on Back, Return would otherwise press Back.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return false;
            // Return with Ctrl or Alt goes on to the focused widget. Shift is not looked at, so
            // Shift+Return presses the main button too.
            if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) != Gdk::ModifierType{})
                return false;
            // The key is used up even when the button is hidden or disabled, so that it does not
            // reach another control instead.
            auto& main = view_->mainButton();
            if (main.is_visible() && main.is_sensitive()) main.activate();
            return true;
        },
        false);
    window_->add_controller(keys);

    // The property also changes when the window is shown; only the change to hidden goes on.
    window_->property_visible().signal_changed().connect([this] {
        if (!closed_ || window_->get_visible()) return;
        // Emptied before the call, so the callback runs once even if the window is shown and
        // hidden again. The local copy keeps the function alive while it runs.
        auto closed = std::exchange(closed_, nullptr);
        closed();
    });
}

WelcomeWindow::~WelcomeWindow() {
    appearance_.disconnect();
    closed_ = nullptr;
}

void WelcomeWindow::place(Gtk::Window* over) {
    // Not resizable: the window takes its content's size.
    window_->set_default_size(-1, -1);
    // Without a parent, one set by an earlier call is taken back.
    if (over)
        window_->set_transient_for(*over);
    else
        window_->unset_transient_for();
}

// Takes the same way as the user's close: the window hides, and the visibility handler runs the
// callback.
void WelcomeWindow::close() { window_->close(); }

}  // namespace tovra
