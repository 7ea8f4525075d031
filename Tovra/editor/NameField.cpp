// NameField.cpp - the keys and the closing that end an in-place rename.
#include "editor/NameField.hpp"

#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/popover.h>

namespace tovra {

void wireNameField(Gtk::Popover& popover, Gtk::Entry& entry,
                   const std::function<void(std::optional<std::string>)>& finish) {
    entry.signal_activate().connect([finish, &entry] { finish(entry.get_text().raw()); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [finish](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            finish(std::nullopt);
            return true;
        },
        false);
    entry.add_controller(keys);
    // Leaving the field takes the name.
    popover.signal_closed().connect([finish, &entry] { finish(entry.get_text().raw()); });
}

}  // namespace tovra
