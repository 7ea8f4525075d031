// MenuIcons.hpp - the symbol each menu item would show beside its title, by English identifier.
#pragma once

#include <optional>
#include <string_view>

namespace tovra::MenuIcons {

/// The symbol name for an item's English identifier (or, for an item without one, its title).
/// GTK 4 menus show no icon beside a labelled item, so the table is kept as data for menus
/// that can show one.
std::optional<std::string_view> symbol(std::string_view identifier);

}  // namespace tovra::MenuIcons
