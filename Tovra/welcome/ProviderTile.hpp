// ProviderTile.hpp - the square icon of an AI provider: a rounded square in a vertical gradient of
// the provider's colour, with a white symbol or the first character of its name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "welcome/Paper.hpp"

namespace Gtk {
class Widget;
}

namespace tovra {

namespace ProviderTile {

/// The themed symbol of a provider; none for a provider that shows its initial.
std::optional<std::string> symbol(std::string_view id);
/// The square's colour; grey for a provider without one of its own.
Paper::Colour colour(std::string_view id);
/// What stands on the square when no symbol does: the first character of the preset's name.
std::string initial(std::string_view id);

/// A tile of `size` × `size` pixels, hidden from assistive technologies; the widget tree owns it.
Gtk::Widget& make(const std::string& id, int size);

}  // namespace ProviderTile

}  // namespace tovra
