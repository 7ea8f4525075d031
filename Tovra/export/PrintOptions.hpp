// PrintOptions.hpp - the settings of paged output as text: the margin presets as CSS and in
// points, the style rules they put into export HTML, and the running header and footer
// templates with their ${field} placeholders.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "settings/Choices.hpp"

namespace tovra::PrintOptions {

/// A preset's margins in points: `top` serves the top and the bottom of a page, `side` the left
/// and the right.
struct MarginPoints {
    double top = 0;
    double side = 0;
};
MarginPoints marginPoints(PrintMargins preset);

/// `html` with the page-margin rule of `preset` before its first "</head>"; unchanged without one.
std::string apply(std::string html, PrintMargins preset);

/// `html` zoomed for printing at `scale` on paper `paperWidth` points wide with the margins of
/// `preset`; unchanged at scale 1, at a scale of 0 or less, or without a "</head>".
std::string scaled(std::string html, double scale, double paperWidth, PrintMargins preset);

/// `html`, rendered with its text as wide as a page at another scale, with the text as wide as
/// `pageWidth` makes it at `scale`; unchanged without a "</head>".
std::string widened(std::string html, double scale, double paperWidth, PrintMargins preset);

/// The layout width in CSS pixels of a page printed at `scale` (1 when not above 0): what is
/// left of `paperWidth` points between the side margins, at 0.8 points a pixel.
double pageWidth(double paperWidth, double scale, PrintMargins preset);
/// The height in CSS pixels of what a page prints between its top and bottom margins (the
/// bottom margin taken equal to the top one), as `pageWidth` counts.
double pageHeight(double paperHeight, double scale, PrintMargins preset);

/// The header and footer templates: the front matter's `header` and `footer` when present, even
/// empty, else the settings.
struct Templates {
    std::string header;
    std::string footer;
};
Templates headerFooter(const std::map<std::string, std::string>& frontMatter, std::string headerSetting,
                       std::string footerSetting);

/// `text` with each ${name} field whose name (trimmed, lower-cased) is in `values` replaced by
/// the value, inserted as it is. ${pageNo} and ${totalPages} stay for the page drawer; unknown
/// names stay as typed.
std::string expand(const std::string& text, const std::map<std::string, std::string>& values);

/// A field's name as it is compared: trimmed of white space and lower-cased.
std::string fieldName(std::string_view name);

/// `text` as it prints on page 1 of 3 of a note titled "Trip Notes" by `author` on `today`.
std::string example(const std::string& text, const std::string& author, const std::string& today);

/// The shortest decimal that reads back as `value`, always with a decimal point ("700.0").
std::string number(double value);

}  // namespace tovra::PrintOptions
