// MiniPage.cpp
#include "appearance/MiniPage.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "appearance/PreviewFont.hpp"
#include "shell/Localization.hpp"
#include "themes/Theme.hpp"
#include "themes/ThemeColors.hpp"

namespace tovra::MiniPage {

namespace {

// Draws a small picture of a themed page with cairo, from top to bottom. A running y carries the
// layout: each element is placed at y and then moves it on by its height and the spacing, so
// leaving out the rule pulls the rest up. drawPreview() fills the rounded page, clips to it, lets
// draw() put the content in and strokes the border last, over the content. Both save the cairo
// state and restore it, so colours, clips and line widths do not reach the caller.
constexpr double kInsetX = 7;
constexpr double kInsetY = 5;
constexpr double kSpacing = 3;
constexpr double kCornerRadius = 7;

// The opacity multiplies the colour's own alpha: alpha 0.8 at opacity 0.45 paints at 0.36.
void setColor(cairo_t* cr, const Rgba& color, double opacity = 1) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * opacity);
}

// The fallback must be a name systemColor() knows, because its result is dereferenced unchecked.
Rgba colorOf(const Theme& theme, const char* key, const char* fallback, bool dark) {
    return theme.tileColor(key, *systemColor(fallback)).resolve(dark);
}

// Only adds the outline to the path; the caller fills, strokes or clips it. The radius is held to
// half the shorter side, so the arcs cannot overlap. Cairo joins the four arcs with the straight
// sides, and the new sub-path keeps a line from being drawn from an earlier point.
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    radius = std::min({radius, width / 2, height / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fillRounded(cairo_t* cr, double x, double y, double width, double height, double radius) {
    // A narrow box can leave a bar no width, as the rest of the link row does below; such a bar is
    // skipped.
    if (width <= 0 || height <= 0) return;
    roundedRectangle(cr, x, y, width, height, radius);
    cairo_fill(cr);
}

/// A capsule: a bar with round ends.
void capsule(cairo_t* cr, double x, double y, double width, double height) {
    fillRounded(cr, x, y, width, height, height / 2);
}

}  // namespace

void draw(cairo_t* cr, const Theme& theme, bool dark, double width, double height,
          const std::set<std::string>& installed) {
    const bool center = theme.tile.contains("center");
    const double left = kInsetX;
    // At the preview's width of 64 this is 64 - 14 = 50; a box narrower than both insets gives 0,
    // not a negative width.
    const double inner = std::max(0.0, width - 2 * kInsetX);
    double y = kInsetY;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);

    // The heading: one line, cut at the inner width.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    const auto font = previewFont(10, theme.headingFamilies, installed);
    pango_layout_set_font_description(layout, font.gobj());
    const std::string heading = Localization::title("Heading");
    pango_layout_set_text(layout, heading.c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(inner * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(layout, true);
    PangoRectangle ink{}, logical{};
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    const double textWidth = std::min<double>(logical.width, inner);
    // Centring a heading 30 wide in 50 starts it at 7 + 10 = 17, less the layout's own offset,
    // logical.x.
    const double textX = center ? left + (inner - textWidth) / 2 - logical.x : left;
    setColor(cr, colorOf(theme, "heading", "label", dark));
    cairo_move_to(cr, textX, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    y += logical.height + kSpacing;

    if (theme.tile.contains("rule")) {
        setColor(cr, colorOf(theme, "divider", "separator", dark));
        cairo_rectangle(cr, left, y, inner, 0.5);
        cairo_fill(cr);
        y += 0.5 + kSpacing;
    }

    const Rgba ink45 = colorOf(theme, "ink", "label", dark);
    setColor(cr, ink45, 0.45);
    capsule(cr, left, y, inner, 2);
    y += 2 + kSpacing;

    // The link row: the link's capsule, then a body line filling the rest.
    setColor(cr, colorOf(theme, "link", "accent", dark));
    const double linkWidth = std::min(18.0, inner);
    capsule(cr, left, y, linkWidth, 2);
    setColor(cr, ink45, 0.45);
    // With inner at 50 the link takes 18, and this bar starts at 7 + 18 + 3 = 28 and is 50 - 18 -
    // 3 = 29 wide, ending at the right inset.
    capsule(cr, left + linkWidth + kSpacing, y, inner - linkWidth - kSpacing, 2);
    y += 2 + kSpacing;

    setColor(cr, colorOf(theme, "code", "quaternaryFill", dark));
    const double codeWidth = std::min(16.0, inner);
    fillRounded(cr, center ? left + (inner - codeWidth) / 2 : left, y, codeWidth, 4, 1);
    cairo_restore(cr);
}

void drawPreview(cairo_t* cr, const Theme& theme, bool dark, bool selected, const std::set<std::string>& installed) {
    cairo_save(cr);
    setColor(cr, theme.background().resolve(dark));
    fillRounded(cr, 0, 0, kWidth, kHeight, kCornerRadius);
    roundedRectangle(cr, 0, 0, kWidth, kHeight, kCornerRadius);
    cairo_clip(cr);
    draw(cr, theme, dark, kWidth, kHeight, installed);
    cairo_reset_clip(cr);
    // The border lies inside the page's outline.
    const double line = selected ? 2.5 : 1;
    if (selected)
        setColor(cr, systemColor("accent")->resolve(dark));
    else
        setColor(cr, systemColor("secondaryLabel")->resolve(dark), 0.35);
    cairo_set_line_width(cr, line);
    // A stroke lies half on each side of its path, so the path is moved in by half the line. At
    // 2.5 it starts at 1.25 with radius 5.75, and the outer edge meets the page's outline at
    // radius 7.
    roundedRectangle(cr, line / 2, line / 2, kWidth - line, kHeight - line, kCornerRadius - line / 2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace tovra::MiniPage
