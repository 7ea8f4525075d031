// AppMenus+About.cpp - Tovra ▸ About, its window: the website and the acknowledgments as links.
#include <gtkmm.h>

#include "app/AppMenus.hpp"
#include "menus/Support.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// A link of our own in the credits, answered here instead of by a browser.
constexpr const char* kAcknowledgmentsLink = "tovra-help:Acknowledgments";

}  // namespace

void AppMenus::showAbout() {
    auto* dialog = new Gtk::AboutDialog();
    dialog->set_program_name("Tovra");
    dialog->set_version(TOVRA_VERSION);
    dialog->set_logo_icon_name("text-x-generic");
    dialog->set_website(Support::website(Localization::language()));
    dialog->set_website_label(std::string(Support::kWebsiteHost));
    const auto title = Localization::title("Acknowledgments");
    dialog->add_credit_section(title, {title + " <" + kAcknowledgmentsLink + ">"});
    dialog->set_hide_on_close(false);
    if (auto* window = services_.application->get_active_window()) dialog->set_transient_for(*window);
    dialog->signal_activate_link().connect(
        [this, dialog](const Glib::ustring& uri) {
            if (uri != kAcknowledgmentsLink) return false;  // the browser opens the website
            openBundledDocument("Acknowledgments");
            dialog->close();
            return true;
        },
        false);
    // The dialog deletes itself once it has closed.
    dialog->signal_close_request().connect(
        [dialog] {
            Glib::signal_idle().connect_once([dialog] { delete dialog; });
            return false;
        },
        false);
    dialog->present();
}

}  // namespace tovra
