// PrintOptions.cpp
#include "export/PrintOptions.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "shell/Localization.hpp"

namespace tovra::PrintOptions {

namespace {

// Prepares HTML for printing and the text of its header and footer. Margin presets supply both the
// CSS put into the page and the point sizes used to work out page widths and heights in pixels.
// Style elements go in just before the first occurrence of this tag, so a later call's style
// follows an earlier one's. Header and footer fields are expanded in one pass that leaves the page
// fields for a later step.
constexpr std::string_view kHeadEnd = "</head>";
// Used as a divisor: 100 points are 125 pixels.
constexpr double kPointsPerPixel = 0.8;

// The CSS text and the two numbers state the same margins and must change together, or computed
// widths no longer fit the printed page.
struct Preset {
    PrintMargins margins;
    const char* css;
    double top;   // millimetres
    double side;  // millimetres
};
constexpr Preset kPresets[] = {
    {PrintMargins::narrow, "10mm", 10, 10},
    {PrintMargins::normal, "18mm 16mm", 18, 16},
    {PrintMargins::wide, "25mm 22mm", 25, 22},
};

const Preset& preset(PrintMargins margins) {
    for (const auto& p : kPresets)
        if (p.margins == margins) return p;
    // A value not in the table counts as normal, so that preset must stay second.
    return kPresets[1];
}

// 18 mm are about 51.02 points.
double points(double millimetres) { return millimetres * 72 / 25.4; }

std::string insertBeforeHead(std::string html, const std::string& text) {
    const auto at = html.find(kHeadEnd);
    // Without the tag, matched in lower case only, the page is returned unchanged.
    if (at != std::string::npos) html.insert(at, text + "\n");
    return html;
}

// Replaces every "${<name>}" whose name equals `name` in any letter case.
std::string replaceField(std::string text, std::string_view name, std::string_view by) {
    const std::string field = "${" + std::string(name) + "}";
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
        return s;
    };
    const auto wanted = lower(field);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // Near the end the piece is shorter than the field and can't match.
        if (lower(text.substr(at, field.size())) == wanted) {
            out += by;
            at += field.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace

MarginPoints marginPoints(PrintMargins key) {
    const auto& p = preset(key);
    return {points(p.top), points(p.side)};
}

// Uses to_chars, which ignores the locale, so the decimal sign is a point, as CSS needs. Whole
// numbers gain ".0": 2 becomes "2.0".
std::string number(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string out(buffer, end);
    if (out.find_first_of(".einf") == std::string::npos) out += ".0";
    return out;
}

std::string apply(std::string html, PrintMargins key) {
    return insertBeforeHead(std::move(html), std::string("<style id=\"tovra-print-options\">@page { margin: ") +
                                                 preset(key).css + "; }</style>");
}

std::string scaled(std::string html, double scale, double paperWidth, PrintMargins key) {
    // Written as a negation so that NaN is turned away along with zero and negative scales.
    if (!(scale > 0) || scale == 1 || html.find(kHeadEnd) == std::string::npos) return html;
    // Small scales are raised, to at most 0.8: 0.5 gives 0.8 and 0.4 gives 0.64, while from 0.8 up
    // the zoom is the scale itself.
    const double zoom = std::max(scale, std::min(1.6 * scale, 0.8));
    const double content = paperWidth - 2 * marginPoints(key).side;
    // Equals pageWidth for this scale, as 1.25 is 1 / 0.8. Paper 595 points wide with normal
    // margins at scale 0.5 gives about 1260.7 pixels, set only where the zoom was raised.
    const double width = content * 1.25 / scale;
    const std::string minWidth = scale < zoom ? " min-width: " + number(width) + "px;" : "";
    return insertBeforeHead(std::move(html), "<style id=\"tovra-print-scale\">html { zoom: " + number(zoom) + ";" +
                                                 minWidth + " }</style>");
}

std::string widened(std::string html, double scale, double paperWidth, PrintMargins key) {
    return insertBeforeHead(std::move(html), "<style id=\"tovra-print-width\">main { max-width: " +
                                                 number(pageWidth(paperWidth, scale, key)) + "px; }</style>");
}

double pageWidth(double paperWidth, double scale, PrintMargins key) {
    // A scale that isn't positive counts as 1.
    return (paperWidth - 2 * marginPoints(key).side) / kPointsPerPixel / (scale > 0 ? scale : 1);
}

double pageHeight(double paperHeight, double scale, PrintMargins key) {
    return (paperHeight - 2 * marginPoints(key).top) / kPointsPerPixel / (scale > 0 ? scale : 1);
}

Templates headerFooter(const std::map<std::string, std::string>& frontMatter, std::string headerSetting,
                       std::string footerSetting) {
    const auto header = frontMatter.find("header");
    const auto footer = frontMatter.find("footer");
    // A key that is present wins even when its value is empty, so a document can switch off the
    // line from the settings.
    return {header != frontMatter.end() ? header->second : std::move(headerSetting),
            footer != frontMatter.end() ? footer->second : std::move(footerSetting)};
}

std::string fieldName(std::string_view name) {
    const auto first = name.find_first_not_of(" \t\v\f");
    if (first == std::string_view::npos) return {};
    name = name.substr(first, name.find_last_not_of(" \t\v\f") - first + 1);
    // Lower-cased as UTF-8, so names with letters beyond ASCII match as well.
    gchar* lower = g_utf8_strdown(name.data(), static_cast<gssize>(name.size()));
    std::string out(lower);
    g_free(lower);
    return out;
}

std::string expand(const std::string& text, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find("${", at);
        if (open == std::string::npos) break;
        const auto close = text.find_first_of("}\r\n", open + 2);
        // No closing brace on the line, or empty braces: no field starts here.
        if (close == std::string::npos || text[close] != '}' || close == open + 2) {
            // Only the "$" is copied and passed over, so a field further on is still found.
            out.append(text, at, open + 1 - at);
            at = open + 1;
            continue;
        }
        out.append(text, at, open - at);
        const auto name = fieldName(std::string_view(text).substr(open + 2, close - open - 2));
        const auto value = values.find(name);
        // Page fields stay as written even if the values hold such a key, since their values
        // differ from page to page. Unknown fields stay too: "${Title} ${pageNo} ${x}" with title
        // "A" becomes "A ${pageNo} ${x}".
        if (name == "pageno" || name == "totalpages" || value == values.end()) out.append(text, open, close + 1 - open);
        else out += value->second;
        at = close + 1;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::string example(const std::string& text, const std::string& author, const std::string& today) {
    const auto title = Localization::title("Trip Notes");
    auto out = expand(text, {{"title", title}, {"author", author}, {"filename", "Trip Notes"}, {"today", today}});
    // Works after expand because that leaves the page fields in the text.
    out = replaceField(std::move(out), "pageNo", "1");
    return replaceField(std::move(out), "totalPages", "3");
}

}  // namespace tovra::PrintOptions
