// StyleSheet.hpp - a piece of CSS of the application's own, added to the default display once.
#pragma once

#include <string_view>

namespace tovra {

/// Adds `css` at application priority to the default display, once per distinct text; does
/// nothing while there is no display.
void addStyleSheet(std::string_view css);

}  // namespace tovra
