// ColumnLayout.cpp - divider hits, the coming text width, hold placement and saved widths.
#include "editor/ColumnLayout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"

namespace tovra {

// Works out column geometry from plain numbers: the divider under a point, the widths side columns
// get in a split, the width left to the editor and the placement of a held page. The results
// depend on the arguments alone, except in savedNavWidths, which reads Defaults and may remove a
// key there. Saved widths are clamped on reading, and textWidth clamps again because the list's
// lower limit depends on the sidebar being shown.
std::optional<int> dividerAt(std::span<const ColumnFrame> columns, double width, double height, double x, double y) {
    if (x < 0 || y < 0 || x > width || y > height)
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        if (columns[i].collapsed)
            continue;
        const bool shownAfter = std::any_of(columns.begin() + static_cast<std::ptrdiff_t>(i) + 1, columns.end(),
                                            [](const ColumnFrame& c) { return !c.collapsed; });
        if (shownAfter && std::abs(x - (columns[i].x + columns[i].width)) <= kDividerReach)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::array<double, 2> fittedWidths(double splitWidth, const std::array<SideSpan, 2>& sides) {
    std::array<double, 2> widths{sides[0].width, sides[1].width};
    // With a split of 1000 and fully shown widths of 260 and 300, the excess is 560 - 520 = 40,
    // and the list drops to 260.
    double excess = widths[0] * sides[0].shown + widths[1] * sides[1].shown - (splitWidth - kEditorMin);
    // The list holds its width less firmly than the sidebar.
    for (const std::size_t i : {std::size_t(1), std::size_t(0)}) {
        if (excess <= 0 || sides[i].shown <= 0)
            continue;
        // A pixel cut from a half-shown column frees only half a pixel, hence the division: an
        // excess of 20 at 0.5 needs a cut of 40. The inner max keeps clamp's bounds in order when
        // a width is already under its minimum.
        const double cut = std::clamp(excess / sides[i].shown, 0.0, std::max(0.0, widths[i] - sides[i].minimum));
        widths[i] -= cut;
        excess -= cut * sides[i].shown;
    }
    return widths;
}

double widestDrag(double splitWidth, double minimum, double otherShown) {
    return std::max(minimum, splitWidth - otherShown - kEditorMin);
}

double textWidth(double splitWidth, bool sidebarCollapsed, bool listCollapsed, NavWidths widths,
                 double dividerThickness) {
    const double sidebar = sidebarCollapsed ? 0 : std::clamp(widths.tree, kSidebarMin, kSidebarMax);
    const double listLow = sidebarCollapsed ? kListMinAlone : kListMin;
    const double list = listCollapsed ? 0 : std::min(std::max(listLow, widths.list), kListMax);
    const int shown = (sidebarCollapsed ? 0 : 1) + (listCollapsed ? 0 : 1);
    // A split of 900 less 260 and 300 leaves 340, which is raised to 480.
    return std::max(splitWidth - sidebar - list - dividerThickness * shown, kEditorMin);
}

std::optional<HoldPlacement> holdPlacement(double zoom, double from, double to, double pageFrom, double pageTo,
                                           double held) {
    // Also keeps the slope's division below away from zero.
    if (std::abs(to - from) <= kHoldThreshold)
        return std::nullopt;
    HoldPlacement p;
    // The offset makes the leading edge zoom × (pageFrom - held) at `from` and zoom × (pageTo -
    // held) at `to`. At zoom 1, 600 to 800, page 50 to 100 and held 50, slope is 0.25, offset -150
    // and width 750.
    p.width = std::max(from - zoom * pageFrom, to - zoom * pageTo) + zoom * held;
    p.slope = zoom * (pageTo - pageFrom) / (to - from);
    p.offset = zoom * (pageFrom - held) - from * p.slope;
    return p;
}

namespace {

// The width in a saved frame ("x, y, width, height, …"): its third non-empty part.
std::optional<double> frameWidth(const std::string& frame) {
    std::vector<std::string> parts;
    std::istringstream in(frame);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty())
            parts.push_back(part);
    if (parts.size() < 3)
        return std::nullopt;
    const std::string& text = parts[2];
    const auto first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    // Trailing text such as "300px" stops strtod early and is refused.
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// The saved width within its limits, and whether the limits moved it too far to keep the frames.
double fitSaved(const std::string& frame, double fallback, double low, double high, bool& bad) {
    const auto width = frameWidth(frame);
    if (!width)
        return fallback;
    const double fitted = std::clamp(*width, low, high);
    if (std::abs(fitted - *width) > kSavedWidthSlack)
        bad = true;
    return fitted;
}

}  // namespace

NavWidths savedNavWidths(Defaults& defaults, FileView fileView) {
    const auto key = keys::columnFrames(fileView);
    NavWidths widths{fileView == FileView::list ? kTreeWidthInList : kTreeWidth, kListWidth};
    const auto frames = defaults.find(key);
    if (!frames || frames->empty())
        return widths;
    bool bad = false;
    widths.tree = fitSaved((*frames)[0], widths.tree, kSidebarMin, kSidebarMax, bad);
    if (frames->size() > 1)
        widths.list = fitSaved((*frames)[1], kListWidth, kListMin, kListMax, bad);
    // One frame out of limits drops the key for both columns; this call still returns the fitted
    // widths.
    if (bad)
        defaults.remove(key);
    return widths;
}

}  // namespace tovra
