// ThemeColors.cpp
#include "themes/ThemeColors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace tovra {

namespace {

// Turns colour text into sRGB values and back. A system name is looked up in a constant table,
// while hexadecimal text becomes one number that is then split into channels of 0 to 1.
// themeColor() picks between the two by prefix; pageHexColor() accepts the hexadecimal form alone.
// Text that does not fit gives an empty optional, so the caller picks the fallback.
constexpr Rgba rgb(int r, int g, int b, double alpha = 1) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }

// The desktop's colours in light and dark, the same table the editor page renders with.
const std::array<std::pair<std::string_view, DynamicColor>, 16> kSystemColors{{
    {"label", {rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.85)}},
    {"secondaryLabel", {rgb(0, 0, 0, 0.5), rgb(255, 255, 255, 0.55)}},
    {"tertiaryLabel", {rgb(0, 0, 0, 0.26), rgb(255, 255, 255, 0.25)}},
    {"quaternaryLabel", {rgb(0, 0, 0, 0.1), rgb(255, 255, 255, 0.1)}},
    {"accent", {rgb(0x35, 0x84, 0xe4), rgb(0x35, 0x84, 0xe4)}},
    {"quaternaryFill", {rgb(0, 0, 0, 0.05), rgb(255, 255, 255, 0.06)}},
    {"quinaryFill", {rgb(0, 0, 0, 0.03), rgb(255, 255, 255, 0.04)}},
    {"separator", {rgb(0, 0, 0, 0.1), rgb(255, 255, 255, 0.1)}},
    {"textBackground", {rgb(0xff, 0xff, 0xff), rgb(0x1e, 0x1e, 0x1e)}},
    {"selectedTextBackground", {rgb(0xb3, 0xd7, 0xff), rgb(0x3f, 0x63, 0x8b)}},
    {"red", {rgb(0xff, 0x3b, 0x30), rgb(0xff, 0x45, 0x3a)}},
    {"pink", {rgb(0xff, 0x2d, 0x55), rgb(0xff, 0x37, 0x5f)}},
    {"blue", {rgb(0x00, 0x7a, 0xff), rgb(0x0a, 0x84, 0xff)}},
    {"green", {rgb(0x28, 0xcd, 0x41), rgb(0x32, 0xd7, 0x4b)}},
    {"orange", {rgb(0xff, 0x95, 0x00), rgb(0xff, 0x9f, 0x0a)}},
    {"purple", {rgb(0xaf, 0x52, 0xde), rgb(0xbf, 0x5a, 0xf2)}},
}};

/// The number written by `digits`, all hexadecimal; nothing for any other character.
std::optional<std::uint32_t> hexNumber(std::string_view digits) {
    // Callers check the length first: eight digits fill the 32 bits exactly, and a ninth would
    // push the first one out. Empty text gives 0, not nothing, which pageHexColor() relies on.
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Reads the low 24 bits only, so an eight-digit number must be shifted right by 8 first.
Rgba fromRgb(std::uint32_t n, double alpha) {
    return {((n >> 16) & 255) / 255.0, ((n >> 8) & 255) / 255.0, (n & 255) / 255.0, alpha};
}

}  // namespace

std::string Rgba::hex() const {
    // Clamping comes before rounding, so a channel outside 0-1 still prints as two digits and the
    // text fits the 10 bytes with its end mark.
    auto byte = [](double channel) { return static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255)); };
    char text[10];
    // Opacity is judged after rounding: alpha 0.999 becomes 255 and prints six digits, 0.5 becomes
    // 128 and adds "80".
    if (byte(alpha) == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(red), byte(green), byte(blue));
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(red), byte(green), byte(blue), byte(alpha));
    return text;
}

std::optional<DynamicColor> systemColor(std::string_view name) {
    for (const auto& [known, color] : kSystemColors)
        if (known == name) return color;
    return std::nullopt;
}

std::optional<DynamicColor> themeColor(const std::optional<std::string>& spec) {
    if (!spec) return std::nullopt;
    const std::string_view text = *spec;
    constexpr std::string_view kSystem = "system:";
    if (text.starts_with(kSystem)) return systemColor(text.substr(kSystem.size()));
    if (!text.starts_with('#') || (text.size() != 7 && text.size() != 9)) return std::nullopt;
    const auto n = hexNumber(text.substr(1));
    if (!n) return std::nullopt;
    // For "#33669980" the shift leaves 0x336699 as the colour, and the last pair gives alpha 128 /
    // 255, about 0.5.
    const Rgba color = text.size() == 7 ? fromRgb(*n, 1) : fromRgb(*n >> 8, (*n & 255) / 255.0);
    return DynamicColor{color, color};
}

std::optional<Rgba> pageHexColor(const std::optional<std::string>& spec) {
    if (!spec || !spec->starts_with('#') || (spec->size() != 7 && spec->size() != 9)) return std::nullopt;
    const auto n = hexNumber(std::string_view(*spec).substr(1, 6));
    // The alpha pair is dropped but must still be hexadecimal. With seven characters the rest is
    // empty and passes.
    if (!n || !hexNumber(std::string_view(*spec).substr(7))) return std::nullopt;
    return fromRgb(*n, 1);
}

}  // namespace tovra
