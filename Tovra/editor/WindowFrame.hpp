// WindowFrame.hpp - the size a note window had, kept with its restorable keys for the next
// launch and remembered from the note window closed last for the next window that opens.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

class Defaults;

/// A window's size as the user left it, and whether it was maximised; the size is the one it
/// has when not maximised.
struct WindowFrame {
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowFrame&) const = default;
};

/// The frame's key among a window's restorable keys.
inline constexpr std::string_view kWindowFrameKey = "windowFrame";

nlohmann::json toJson(const WindowFrame& frame);
/// The frame `value` holds: an object with a whole width and height, each between the smallest
/// a window can be made and 32767, and an optional Bool "maximized"; none otherwise.
std::optional<WindowFrame> frameFrom(const nlohmann::json& value);

/// The frame of the note window closed last; none before one was.
std::optional<WindowFrame> rememberedFrame(const Defaults& defaults);
/// Keeps `frame` for rememberedFrame; one that frameFrom would not take is not kept.
void rememberFrame(Defaults& defaults, const WindowFrame& frame);

}  // namespace tovra
