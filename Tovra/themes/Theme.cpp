// Theme.cpp - reading a theme object; every optional key of the wrong type counts as absent.
#include "themes/Theme.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace tovra {

namespace {

// Reads a theme's JSON object into a Theme and later resolves its colours to light and dark pairs.
// Lookups give null for a missing key and for a parent that is no object, so the readers built on
// them need a single check. Theme::parse() insists on an id, a page and a typography body, and
// fills the rest from defaults. It keeps colours as raw text in `page`, `darkPage` and `tile`;
// background() and tileColor() interpret them on request, with the light side standing in where
// the dark one is missing.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

/// The value at a dotted path of nested objects, or null.
const json* at(const json& object, std::initializer_list<std::string_view> path) {
    // The result points into `object`, so it lasts only as long as that does; an empty path gives
    // `object` itself.
    const json* value = &object;
    for (const auto key : path)
        if (!(value = member(*value, key))) return nullptr;
    return value;
}

std::optional<std::string> stringAt(const json& object, std::initializer_list<std::string_view> path) {
    const json* value = at(object, path);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

/// An array whose every element is a string, else nothing.
std::optional<std::vector<std::string>> strings(const json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : *value) {
        // One element of another type rejects the whole list: ["serif", 3] gives nothing, whereas
        // [] gives an empty list.
        if (!element.is_string()) return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

/// Element 0 of an array of strings.
std::optional<std::string> firstString(const json* value) {
    auto list = strings(value);
    if (!list || list->empty()) return std::nullopt;
    return list->front();
}

/// "18px" gives 18. Sizes that are no number, not finite or not above 0 give the default, so
/// that no view turns a non-finite size into a whole number.
double bodySize(const std::optional<std::string>& text) {
    std::string rest = text.value_or("16");
    // Removes "px" wherever it stands, not just at the end, so "1px8px" also reads as 18.
    for (std::size_t at; (at = rest.find("px")) != std::string::npos;) rest.erase(at, 2);
    std::string_view digits = rest;
    // std::from_chars accepts a minus but no leading plus, so "+18px" would otherwise fall to the
    // default.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must use up the whole text: "18 px" leaves a trailing space and "2em" leaves
    // "em", so both give the default.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return kDefaultThemeSize;
    // std::from_chars also parses "inf" and "nan" without an error, hence the finite test.
    return std::isfinite(value) && value > 0 ? value : kDefaultThemeSize;
}

/// False for lengths of zero in any unit ("0", "0px", "+0%", "0.00REM", the empty text).
bool nonZeroIndent(const std::optional<std::string>& text) {
    // An absent indent reads as "0", thus as no indent.
    std::string_view value = text ? std::string_view(*text) : std::string_view("0");
    const auto space = " \t\n\r\v\f";
    const auto first = value.find_first_not_of(space);
    value = first == std::string_view::npos ? std::string_view() : value.substr(first, value.find_last_not_of(space) - first + 1);
    std::size_t i = 0;
    // From here the scan steps over a sign, zeros, a point, more zeros and a unit; whatever is
    // left makes the length non-zero. "0.00REM" is used up and gives false, while "0.5em" stops at
    // the 5 and gives true.
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    while (i < value.size() && value[i] == '0') ++i;
    if (i < value.size() && value[i] == '.') ++i;
    while (i < value.size() && value[i] == '0') ++i;
    while (i < value.size() && (std::isalpha(static_cast<unsigned char>(value[i])) || value[i] == '%')) ++i;
    return i != value.size();
}

/// A link's colour: its decoration colour when links are always underlined and one is given,
/// else its ink.
std::optional<std::string> linkColor(const json& link, std::optional<std::string> ink,
                                     std::optional<std::string> decoration) {
    const json* underline = member(link, "underline");
    if (underline && underline->is_string() && *underline == "always" && decoration) return decoration;
    return ink;
}

}  // namespace

std::optional<Theme> Theme::parse(const json& object, bool user) {
    const json* id = member(object, "id");
    const json* page = member(object, "page");
    const json* typography = member(object, "typography");
    const json* body = at(object, {"typography", "body"});
    // These four parts are the only ones whose absence or wrong type rejects the theme.
    if (!id || !id->is_string() || !page || !page->is_object() || !typography || !typography->is_object() || !body ||
        !body->is_object())
        return std::nullopt;

    Theme theme;
    theme.rawValue = id->get<std::string>();
    theme.label = stringAt(object, {"label"}).value_or(theme.rawValue);
    theme.note = stringAt(object, {"description"}).value_or("");
    // A single bad entry leaves the theme with no body families at all, as strings() takes the
    // list whole or not at all.
    const auto families = strings(member(*body, "families"));
    theme.families = families.value_or(std::vector<std::string>{});
    theme.size = bodySize(stringAt(*body, {"size"}));
    theme.indents = nonZeroIndent(stringAt(object, {"paragraph", "firstLineIndent"}));
    theme.user = user;
    theme.page = stringAt(*page, {"background"}).value_or("system:textBackground");

    // `dark` counts only when every value in it is a string.
    std::map<std::string, std::string> dark;
    if (const json* darkObject = member(object, "dark"); darkObject && darkObject->is_object()) {
        for (const auto& [key, value] : darkObject->items()) {
            if (!value.is_string()) {
                // Entries copied before the bad one must go too, or half a dark palette would be
                // mixed with light colours.
                dark.clear();
                break;
            }
            dark[key] = value.get<std::string>();
        }
    }
    // Keys of `dark` are flat names that contain dots, so "page.background" is one key here and
    // not a path for at().
    auto darkEntry = [&](const std::string& key) -> std::optional<std::string> {
        const auto found = dark.find(key);
        return found == dark.end() ? std::nullopt : std::optional(found->second);
    };
    theme.darkPage = darkEntry("page.background");

    // A null value stands in for a missing link; member() finds nothing in it, so linkColor() then
    // gives the ink.
    const json link = member(object, "link") ? *member(object, "link") : json();
    const auto linkInk = stringAt(object, {"link", "ink"});
    const auto decoration = stringAt(object, {"link", "decoration", "color"});
    std::optional<std::string> darkLink;
    // A dark link exists once either part has a dark value, and the other part is borrowed from
    // the light side. With links always underlined, a light decoration and only a dark ink given,
    // the result is still the light decoration.
    if (darkEntry("link.ink") || darkEntry("link.decoration.color"))
        darkLink = linkColor(link, darkEntry("link.ink") ? darkEntry("link.ink") : linkInk,
                             darkEntry("link.decoration.color") ? darkEntry("link.decoration.color") : decoration);
    // Each dark colour is filed under "dark." plus its light key, the pairing tileColor() relies
    // on.
    const std::pair<const char*, std::optional<std::string>> tiles[] = {
        {"ink", stringAt(*page, {"textPrimary"})},
        {"divider", stringAt(*page, {"divider"})},
        {"heading", firstString(at(object, {"headings", "ink"}))},
        {"link", linkColor(link, linkInk, decoration)},
        {"code", stringAt(object, {"inlineCode", "surface"})},
        {"dark.ink", darkEntry("page.textPrimary")},
        {"dark.divider", darkEntry("page.divider")},
        {"dark.heading", darkEntry("headings.ink.0")},
        {"dark.link", darkLink},
        {"dark.code", darkEntry("inlineCode.surface")},
    };
    // Absent colours get no entry, so that tileColor() can tell them apart and fall back.
    for (const auto& [key, value] : tiles)
        if (value) theme.tile[key] = *value;
    // "center" and "rule" are flags kept among the colours: the key is present or it is not. An
    // absent alignment compares unequal to "center".
    if (firstString(at(object, {"headings", "align"})) == "center") theme.tile["center"] = "1";
    if (const json* border = at(object, {"headings", "bottomBorder"});
        border && border->is_array() && !border->empty() && !(*border)[0].is_null())
        theme.tile["rule"] = "1";

    std::optional<std::vector<std::string>> headingFamilies;
    if (const json* headings = at(object, {"typography", "headings"}); headings && headings->is_array() &&
        !headings->empty()) {
        bool allObjects = true;
        // One heading that is no object discards the heading families altogether; otherwise the
        // first heading's list speaks for all levels.
        for (const auto& element : *headings) allObjects = allObjects && element.is_object();
        if (allObjects) headingFamilies = strings(member((*headings)[0], "families"));
    }
    // Body families stand in only when no valid list was found; an empty list is valid and is kept
    // as empty.
    theme.headingFamilies = headingFamilies ? *headingFamilies : theme.families;
    return theme;
}

DynamicColor Theme::background() const {
    const auto light = pageHexColor(page);
    // Without a usable light colour the system pair serves for both sides, and darkPage is not
    // consulted.
    if (!light) return *systemColor("textBackground");
    return {*light, pageHexColor(darkPage).value_or(*light)};
}

DynamicColor Theme::tileColor(const std::string& key, const DynamicColor& fallback) const {
    auto spec = [&](const std::string& name) -> std::optional<std::string> {
        const auto found = tile.find(name);
        return found == tile.end() ? std::nullopt : std::optional(found->second);
    };
    // The light lookup yields a full pair, whose dark half serves when the "dark." key gives
    // nothing. If "ink" resolves to {A, B} and "dark.ink" to {C, D}, the result is {A, D}; without
    // the latter it is {A, B}.
    const DynamicColor light = themeColor(spec(key)).value_or(fallback);
    return {light.light, themeColor(spec("dark." + key)).value_or(light).dark};
}

}  // namespace tovra
