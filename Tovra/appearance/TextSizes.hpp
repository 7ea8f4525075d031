// TextSizes.hpp - the text size the typography controls show and step, and whether the four text
// settings all follow the theme.
#pragma once

#include <cstdint>

namespace tovra {

class Defaults;

namespace TextSizes {

/// The smallest and largest size the Smaller and Larger buttons store.
inline constexpr double kMinimum = 12;
inline constexpr double kMaximum = 28;

/// `size` cut to a whole number for a label, saturating at the ends of the range, so that no
/// value (an infinity, a not-a-number, a huge size) makes the conversion undefined.
std::int64_t wholePoints(double size) noexcept;
/// `fontSize` when it is above 0, else `themeSize`.
double effective(double fontSize, double themeSize) noexcept;
/// What Smaller and Larger store: one point less or more, kept within kMinimum-kMaximum.
double smaller(double fontSize, double themeSize) noexcept;
double larger(double fontSize, double themeSize) noexcept;

/// `font`, `fontSize`, `lineHeight` and `lineLength` all hold the theme's values ("theme" and 0).
bool followsTheme(const Defaults& defaults);
/// Sets those four keys back to the theme's values.
void useTheme(Defaults& defaults);

}  // namespace TextSizes
}  // namespace tovra
