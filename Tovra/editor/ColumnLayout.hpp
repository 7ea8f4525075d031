// ColumnLayout.hpp - the geometry of the window's three columns, free of widgets: which divider
// a press grabs, the editor's coming width, the page hold's placement and the saved widths.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "settings/ViewModes.hpp"

namespace tovra {

class Defaults;

/// Limits of the side columns and the editor, in pixels.
inline constexpr double kSidebarMin = 244, kSidebarMax = 400;
inline constexpr double kListMin = 240, kListMinAlone = 300, kListMax = 480;
inline constexpr double kEditorMin = 480;
/// Half the grab band of a divider that takes no width of its own.
inline constexpr double kDividerReach = 4;
/// Remembered widths before any were saved.
inline constexpr double kTreeWidth = 260, kTreeWidthInList = 244, kListWidth = 300;
/// A saved width moved further than this by its limits is not kept.
inline constexpr double kSavedWidthSlack = 0.5;
/// Widths closer than this need no page hold.
inline constexpr double kHoldThreshold = 0.5;

/// One column as laid out: its left edge and width, and whether it is collapsed.
struct ColumnFrame {
    double x = 0, width = 0;
    bool collapsed = false;
};

/// A side column as the split lays it out: the width it keeps, its minimum, and how much of it
/// shows (0 collapsed, 1 shown, in between while it slides).
struct SideSpan {
    double width = 0, minimum = 0, shown = 0;
};

/// The widths the side columns get in a split `splitWidth` wide: their own, except where that
/// would leave the editor less than `kEditorMin`. Then the list gives way first and the sidebar
/// after it, neither below its minimum (the window is kept at least that wide).
std::array<double, 2> fittedWidths(double splitWidth, const std::array<SideSpan, 2>& sides);

/// The widest a side column may be dragged to in a split `splitWidth` wide, beside the other side
/// column's shown width: the editor keeps `kEditorMin`, but the column never goes below its own
/// `minimum`.
double widestDrag(double splitWidth, double minimum, double otherShown);

/// The divider whose grab band holds `x` within a split `width` by `height` (y from the top):
/// divider i lies at column i's right edge and is live while column i is shown and a column
/// after it is too. None outside the bounds or near no live divider.
std::optional<int> dividerAt(std::span<const ColumnFrame> columns, double width, double height, double x, double y);

/// A divider drag: each move places the divider by the distance moved; Escape puts it back.
class DividerDrag {
public:
    DividerDrag(int divider, double startPosition, double startX)
        : divider_(divider), startPosition_(startPosition), startX_(startX) {}
    int divider() const noexcept { return divider_; }
    double moved(double x) const noexcept { return startPosition_ + (x - startX_); }
    double cancelled() const noexcept { return startPosition_; }

private:
    int divider_;
    double startPosition_, startX_;
};

/// The remembered widths of the sidebar ("tree") and of the notes list.
struct NavWidths {
    double tree = kTreeWidth, list = kListWidth;
    bool operator==(const NavWidths&) const = default;
};

/// The editor column's width once the sidebar and the list are in the given states: the split's
/// width less the shown side columns at their remembered widths within their limits.
double textWidth(double splitWidth, bool sidebarCollapsed, bool listCollapsed, NavWidths widths,
                 double dividerThickness = 0);

/// Where the web view sits while the page holds its layout: a fixed `width`, its leading edge at
/// the pane's leading edge + slope × the pane's width + offset.
struct HoldPlacement {
    double width = 0, slope = 0, offset = 0;
};

/// The placement for a slide from `from` to `to` pixels at `zoom`, from the page's answer
/// (its "from", "to" and "held", in page units). None when the width barely changes.
std::optional<HoldPlacement> holdPlacement(double zoom, double from, double to, double pageFrom, double pageTo,
                                           double held);

/// The widths saved for `fileView`, within their limits; defaults where none can be read. Saved
/// frames that had to be moved by more than the slack are removed, so they are not used again.
NavWidths savedNavWidths(Defaults& defaults, FileView fileView);

}  // namespace tovra
