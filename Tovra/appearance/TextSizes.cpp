// TextSizes.cpp
#include "appearance/TextSizes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra::TextSizes {

std::int64_t wholePoints(double size) noexcept {
    // A not-a-number compares false with both limits below and would otherwise reach the cast.
    if (std::isnan(size)) return 0;
    // 2^63 is exactly representable; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    if (size >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (size <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(size);
}

// The stored 0 means "follow the theme"; a negative size or a not-a-number fails the comparison
// too and gives the theme's size.
double effective(double fontSize, double themeSize) noexcept { return fontSize > 0 ? fontSize : themeSize; }

// With `fontSize` 0 and a 16-point theme the result is 15, an explicit size; at 12 it stays 12.
double smaller(double fontSize, double themeSize) noexcept {
    return std::max(effective(fontSize, themeSize) - 1, kMinimum);
}

double larger(double fontSize, double themeSize) noexcept {
    return std::min(effective(fontSize, themeSize) + 1, kMaximum);
}

bool followsTheme(const Defaults& defaults) {
    return defaults.get(keys::font) == "theme" && defaults.get(keys::fontSize) == 0 &&
           defaults.get(keys::lineHeight) == 0 && defaults.get(keys::lineLength) == 0;
}

void useTheme(Defaults& defaults) {
    // The keys and values must stay the ones followsTheme() tests, or it would still answer false
    // after this call.
    defaults.setMany({{keys::font, "theme"}, {keys::fontSize, 0}, {keys::lineHeight, 0}, {keys::lineLength, 0}});
}

}  // namespace tovra::TextSizes
