// PrintInfo.hpp - how a document is laid out on paper: the paper, its orientation, the margins and
// the scale. Plain values, so the document layer needs no printing library.
#pragma once

#include <string>

namespace tovra {

struct PrintInfo {
    /// The paper's name as the print system knows it ("iso_a4", "na_letter").
    std::string paperName;
    /// The paper's size in points, upright.
    double paperWidth = 0;
    double paperHeight = 0;
    bool landscape = false;
    /// Margins in points.
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
    /// 1 prints at full size.
    double scale = 1;

    /// The paper's size as it is turned.
    double width() const noexcept { return landscape ? paperHeight : paperWidth; }
    double height() const noexcept { return landscape ? paperWidth : paperHeight; }

    bool operator==(const PrintInfo&) const = default;
};

}  // namespace tovra
