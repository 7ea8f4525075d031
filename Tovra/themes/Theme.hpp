// Theme.hpp - what the native side reads of one theme: names, body and heading fonts, size,
// indents, the page colours and the colours and flags of its previews.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "themes/ThemeColors.hpp"

namespace tovra {

/// Body size of a theme that gives none, or none that can be used.
inline constexpr double kDefaultThemeSize = 16;

struct Theme {
    std::string rawValue;
    std::string label;
    std::string note;
    /// Body font families, CSS names, first preferred.
    std::vector<std::string> families;
    /// Body size in points (the file's CSS pixels); finite and above 0.
    double size = kDefaultThemeSize;
    /// Paragraphs have a non-zero first-line indent.
    bool indents = false;
    /// From the user's Themes folder.
    bool user = false;
    /// Colour spec of the page background, and of the dark one when the theme gives it.
    std::string page = "system:textBackground";
    std::optional<std::string> darkPage;
    /// Colour specs and flags for previews: "ink", "divider", "heading", "link", "code", each
    /// also with "dark." in front, and "center" and "rule" = "1".
    std::map<std::string, std::string> tile;
    std::vector<std::string> headingFamilies;

    bool operator==(const Theme&) const = default;

    /// The theme `object` describes, or nothing when it lacks a string `id` or an object
    /// `page`, `typography` or `typography.body`. Optional keys of another type count as absent.
    static std::optional<Theme> parse(const nlohmann::json& object, bool user);

    /// The page colour: `page` and `darkPage` read as "#" and six or eight hexadecimal digits;
    /// the system text background when `page` is not such a colour, the light colour in dark
    /// when `darkPage` is not.
    DynamicColor background() const;
    /// The colour of a `tile` key, with "dark." + key for the dark appearance (else the light
    /// one), or `fallback`.
    DynamicColor tileColor(const std::string& key, const DynamicColor& fallback) const;
};

}  // namespace tovra
