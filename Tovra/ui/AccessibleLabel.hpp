// AccessibleLabel.hpp - the name a screen reader gives a widget that shows no text of its own.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace tovra {

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

}  // namespace tovra
