// ThemeColors.hpp - the colour grammar of theme files: "system:" names with a fixed light and
// dark value each, and "#RRGGBB" or "#RRGGBBAA" in sRGB.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra {

/// An sRGB colour, each channel 0-1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Rgba&) const = default;
    /// "#rrggbb", or "#rrggbbaa" when not opaque.
    std::string hex() const;
};

/// A colour that follows the appearance: one value for light, one for dark.
struct DynamicColor {
    Rgba light;
    Rgba dark;

    bool operator==(const DynamicColor&) const = default;
    const Rgba& resolve(bool darkAppearance) const { return darkAppearance ? dark : light; }
};

/// The colour of a `system:` name (case-sensitive), or nothing for a name not in the table.
std::optional<DynamicColor> systemColor(std::string_view name);

/// A colour spec: "system:<name>", "#" with six hexadecimal digits (opaque) or with eight (the
/// last pair the alpha). Anything else, and no spec, gives nothing.
std::optional<DynamicColor> themeColor(const std::optional<std::string>& spec);

/// The narrower reading of a page colour: "#" and exactly six or eight hexadecimal digits, the
/// alpha pair ignored. "#fff" and other lengths give nothing, so callers fall back to the
/// system text background rather than to a wrong colour.
std::optional<Rgba> pageHexColor(const std::optional<std::string>& spec);

}  // namespace tovra
