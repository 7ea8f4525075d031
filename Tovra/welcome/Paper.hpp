// Paper.hpp - the welcome pages' palette: ink, the band's gradient, vermilion for Markdown's marks
// and rubric for the window's tint. Ink and the gradient follow the light or dark appearance, as
// style classes on the window that change with it at once.
#pragma once

#include <sigc++/connection.h>

#include <string>

namespace Gtk {
class Widget;
}

namespace tovra {

class AppearanceService;

namespace Paper {

struct Colour {
    double red, green, blue;
    /// "#rrggbb".
    std::string hex() const;
};

Colour ink(bool dark);
Colour top(bool dark);
Colour bottom(bool dark);
Colour vermilion();
Colour rubric();

/// The style class of the appearance in force: "tovra-paper-dark" or "tovra-paper-light".
const char* styleClass(bool dark);
/// The welcome window's style sheet, both appearances; installed once per display.
std::string styleSheet();
void installStyle();

/// Gives `window` the appearance's class now and at each change, until the connection goes.
sigc::connection follow(Gtk::Widget& window, AppearanceService& appearance);

}  // namespace Paper

}  // namespace tovra
