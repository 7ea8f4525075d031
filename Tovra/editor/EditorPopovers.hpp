// EditorPopovers.hpp - the popovers an editor window shows at a spot of its page: the slots
// they are held in, the page's rectangles turned into the web view's, and the test that an
// open form still belongs to the page it came from. Display-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

class WindowContext;

/// The window's popovers, one of each kind at a time, in the order they are closed.
enum class PopoverSlot : std::size_t { table, link, image, preview, statistics, ai };
inline constexpr std::size_t kPopoverSlots = 6;

/// A rectangle of the web view: origin at its top-left corner, y growing downwards.
struct ViewRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ViewRect&) const = default;
};

/// The page zoom that places popovers: the stored zoom limited as the view limits it, and
/// anything that is not a number as the smallest zoom.
double popoverZoom(double storedZoom);

/// The page's rectangle {x, y, width, height} (unzoomed page coordinates; anything else, or a
/// missing or non-numeric member, counts as 0) in the web view's coordinates at `zoom`, at
/// least `minWidth` wide and 1 high, moved down by `top`.
ViewRect viewRect(const nlohmann::json& rect, double zoom, double minWidth, double top = 0);

/// The attachment a form was opened in: its result counts only while the page still shows it.
struct PopoverToken {
    std::int64_t generation = 0;

    static PopoverToken of(const WindowContext& context);
    /// Whether the window is attached and has not been attached again since.
    bool current(const WindowContext& context) const;
    /// The same, from the window's facts.
    bool current(bool attached, std::int64_t nowGeneration) const { return attached && nowGeneration == generation; }
};

}  // namespace tovra
