// StyleSheet.cpp - each text is loaded once; the widgets that use it are built many times.
#include "ui/StyleSheet.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <set>
#include <string>

namespace tovra {

void addStyleSheet(std::string_view css) {
    static std::set<std::string, std::less<>> added;
    auto display = Gdk::Display::get_default();
    if (!display || added.contains(css)) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string(css));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    added.emplace(css);
}

}  // namespace tovra
