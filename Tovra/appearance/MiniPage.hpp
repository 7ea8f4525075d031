// MiniPage.hpp - the miniature of a theme's page in a theme tile: a heading in the theme's
// heading font, an optional rule, a body line, a link row and a code chip, in the theme's
// preview colours.
#pragma once

#include <set>
#include <string>

typedef struct _cairo cairo_t;

namespace tovra {

struct Theme;

namespace MiniPage {

/// The preview's size.
inline constexpr double kWidth = 64;
inline constexpr double kHeight = 44;

/// Draws the miniature of `theme` into the `width` × `height` box at the origin, in its dark
/// colours when `dark`; `installed` are the font families the heading may use.
void draw(cairo_t* cr, const Theme& theme, bool dark, double width, double height,
          const std::set<std::string>& installed);

/// Draws a whole tile preview at the origin: the rounded page in the theme's background, the
/// miniature and the border, in the accent colour when `selected`.
void drawPreview(cairo_t* cr, const Theme& theme, bool dark, bool selected, const std::set<std::string>& installed);

}  // namespace MiniPage
}  // namespace tovra
