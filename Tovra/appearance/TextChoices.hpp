// TextChoices.hpp - the choices of the four text settings, as the text options and the
// typography popover offer them, and the styles of those views.
#pragma once

#include <string>
#include <vector>

#include "ui/Segments.hpp"

namespace tovra {

namespace TextChoices {

/// "Theme’s", then the families this system shows for the page's sans-serif, serif and
/// monospace fonts; the stored values stay "theme", "system", "serif" and "mono".
std::vector<PrefChoice> fonts();
/// The size item that follows the theme: "Theme’s (N pt)" for the theme size `themeSize`.
std::string themeSizeLabel(double themeSize);
/// The theme's size, then 13-18, 20, 22 and 24 points.
std::vector<PrefChoice> sizes(double themeSize);
std::vector<PrefChoice> lineHeights();
/// `longLabels`: "Narrow — 60 characters" and so on; else the numbers alone.
std::vector<PrefChoice> lineLengths(bool longLabels);

/// Adds the views' styles to the display once.
void installStyles();

}  // namespace TextChoices
}  // namespace tovra
