// WindowFrame.cpp
#include "editor/WindowFrame.hpp"

#include <nlohmann/json.hpp>

#include "editor/EditorLimits.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"

namespace tovra {

namespace {

// X11 and GTK keep window sizes in 16 bits.
constexpr int kLargestSide = 32767;

// A missing key, a fraction such as 800.5 or a side out of range gives nothing; both limits
// themselves are accepted.
std::optional<int> sideAt(const nlohmann::json& value, const char* key, int smallest) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_number_integer()) return std::nullopt;
    // Read in 64 bits so that the range is checked before narrowing: 4294968096 is refused here,
    // where a 32-bit read could turn it into 800.
    const auto side = it->get<std::int64_t>();
    if (side < smallest || side > kLargestSide) return std::nullopt;
    return static_cast<int>(side);
}

}  // namespace

nlohmann::json toJson(const WindowFrame& frame) {
    return {{"width", frame.width}, {"height", frame.height}, {"maximized", frame.maximized}};
}

std::optional<WindowFrame> frameFrom(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto width = sideAt(value, "width", kWindowMinWidth);
    const auto height = sideAt(value, "height", kWindowMinHeight);
    if (!width || !height) return std::nullopt;
    const auto maximized = value.find("maximized");
    // A missing flag counts as not maximised, but one of another type rejects the whole frame,
    // size included.
    if (maximized != value.end() && !maximized->is_boolean()) return std::nullopt;
    return WindowFrame{*width, *height, maximized != value.end() && maximized->get<bool>()};
}

std::optional<WindowFrame> rememberedFrame(const Defaults& defaults) {
    return frameFrom(defaults.get(keys::windowFrame));
}

void rememberFrame(Defaults& defaults, const WindowFrame& frame) {
    // The round trip puts the frame through the same checks as reading, so a bad size leaves the
    // stored one untouched. An equal frame is not written again.
    const auto kept = frameFrom(toJson(frame));
    if (kept && rememberedFrame(defaults) != kept) defaults.set(keys::windowFrame, toJson(*kept));
}

}  // namespace tovra
