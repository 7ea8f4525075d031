// AccessibleLabel.cpp - the name a screen reader gives a widget that shows no text of its own.
#include "ui/AccessibleLabel.hpp"

#include <gtkmm/widget.h>

namespace tovra {

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace tovra
