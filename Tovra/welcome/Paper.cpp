// Paper.cpp
#include "welcome/Paper.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "themes/AppearanceService.hpp"
#include "ui/StyleSheet.hpp"

namespace tovra::Paper {

// Supplies the paper look of the welcome pages: a few colours, one CSS sheet built from them, and
// the light or dark class that picks between its variants. styleSheet() writes the colours in as
// hex text and installStyle() hands the result over. follow() then marks a window's widgets with
// the class for the current appearance, and again at each change. The sheet and the marking both
// take the class name from styleClass(), which keeps them in step.
std::string Colour::hex() const {
    // Clamping keeps each channel within 0 to 255, thus two hex digits, so the text always fills
    // the 8 bytes exactly with its "#" and terminator. Vermilion's 0.851, 0.263 and 0.169 become
    // 217, 67 and 43: "#d9432b".
    const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(red), byte(green), byte(blue));
    return text;
}

// `dark` means the appearance, not the tone: dark paper gets the light ink.
Colour ink(bool dark) { return dark ? Colour{0.945, 0.925, 0.886} : Colour{0.09, 0.09, 0.106}; }
Colour top(bool dark) { return dark ? Colour{0.165, 0.165, 0.188} : Colour{0.984, 0.973, 0.949}; }
// Darker than top() in both appearances, so the band's gradient deepens downwards.
Colour bottom(bool dark) { return dark ? Colour{0.078, 0.078, 0.09} : Colour{0.925, 0.898, 0.847}; }
Colour vermilion() { return {0.851, 0.263, 0.169}; }
// Darker than vermilion in every channel; the main and prominent buttons set white text on it.
// Neither colour depends on the appearance.
Colour rubric() { return {0.722, 0.227, 0.118}; }

const char* styleClass(bool dark) { return dark ? "tovra-paper-dark" : "tovra-paper-light"; }

std::string styleSheet() {
    std::string css;
    // Writes the appearance-dependent rules twice, each under its class as an ancestor, such as
    // ".tovra-paper-dark .tovra-paper-ink". The dark set comes last with equal specificity, so it
    // would win for a widget beneath both classes.
    for (const bool dark : {false, true}) {
        const std::string scope = std::string(".") + styleClass(dark) + " ";
        // The local name hides the function ink(), hence the qualified call; the same goes for
        // rubric below.
        const std::string ink = Paper::ink(dark).hex();
        css += scope + ".tovra-paper-band { background-image: linear-gradient(to bottom, " + top(dark).hex() + ", " +
               bottom(dark).hex() + "); }\n";
        css += scope + ".tovra-paper-ink { color: " + ink + "; }\n";
        css += scope + ".tovra-paper-text { color: alpha(" + ink + ", 0.62); }\n";
        // The suggestion card lies on the paper: its own sheet follows the paper's appearance.
        css += scope + ".tovra-showcase-card { background-color: alpha(" + (dark ? "#2e2e33" : "#ffffff") + ", 0.92); }\n";
    }
    const std::string rubric = Paper::rubric().hex();
    css += ".tovra-paper-vermilion { color: " + vermilion().hex() + "; }\n";
    css += ".tovra-paper-title { font-family: serif; font-size: 30px; font-weight: 600; }\n";
    css += ".tovra-paper-text { font-size: 15pt; }\n";
    // The window's tint: the main button, the current step's dot, the tips' symbols, the box.
    css += ".tovra-welcome .tovra-welcome-tint { color: " + rubric + "; }\n";
    // A background image is painted over the background colour, so a theme's button image has to
    // go for the tint to show. The other tinted buttons and the check box do the same.
    css += ".tovra-welcome button.tovra-welcome-main { background-image: none; background-color: " + rubric +
           "; color: white; }\n";
    css += ".tovra-welcome button.tovra-welcome-main:disabled { background-color: alpha(" + rubric +
           ", 0.4); color: alpha(white, 0.7); }\n";
    css += ".tovra-welcome checkbutton check:checked { background-image: none; background-color: " + rubric +
           "; color: white; }\n";
    css += ".tovra-welcome-dot { min-width: 6px; min-height: 6px; border-radius: 3px; "
           "background-color: alpha(currentColor, 0.2); }\n";
    css += ".tovra-welcome-dot.current { background-color: " + rubric + "; }\n";
    css += ".tovra-welcome-titlebar { background: none; box-shadow: none; border: none; }\n";
    css += ".tovra-welcome-tip-title { font-weight: bold; }\n";
    css += ".tovra-welcome-code { font-family: monospace; font-weight: bold; font-size: 15pt; }\n";
    css += ".tovra-welcome-note { font-size: smaller; }\n";
    // Names with "@" are left for GTK to resolve from the current theme, so these surfaces follow
    // the theme and not the paper class.
    css += ".tovra-report-card { padding: 18px; border-radius: 10px; background-color: alpha(@theme_base_color, 0.92); "
           "box-shadow: 0 2px 8px alpha(black, 0.1); }\n";
    // The provider and set-up pages: tiles, rows and cards, the diagram of the text's way.
    css += ".tovra-provider-tile-mark { color: white; }\n";
    css += ".tovra-provider-tile-large { border-radius: 16px; box-shadow: 0 2px 6px alpha(black, 0.12); }\n";
    css += ".tovra-provider-heading { font-size: smaller; font-weight: 600; }\n";
    css += ".tovra-provider-name { font-weight: 500; }\n";
    // The outline is an inset shadow, not a border, so it takes no room. That lets a chosen card's
    // ring grow from 1 to 1.5 px without moving its content.
    css += ".tovra-provider-group { border-radius: 10px; background-color: @theme_base_color; "
           "box-shadow: inset 0 0 0 1px alpha(currentColor, 0.15); }\n";
    css += ".tovra-provider-row { padding: 10px 12px; border-radius: 10px; }\n";
    css += ".tovra-provider-check { color: alpha(currentColor, 0.3); }\n";
    css += ".tovra-provider-check.chosen { color: " + rubric + "; }\n";
    css += "button.tovra-provider-card { padding: 9px 10px; border-radius: 9px; background-image: none; "
           "background-color: @theme_base_color; box-shadow: inset 0 0 0 1px alpha(currentColor, 0.15); "
           "transition: background-color 200ms ease-out, box-shadow 200ms ease-out; }\n";
    css += "button.tovra-provider-card.chosen { background-color: alpha(" + rubric + ", 0.1); box-shadow: inset 0 0 0 "
           "1.5px " + rubric + "; }\n";
    css += "button.tovra-provider-card.chosen label { font-weight: 600; }\n";
    // Opacity hides the diagram but keeps its space, so the page does not shift when the class
    // "shown" fades it in.
    css += ".tovra-provider-flow { opacity: 0; transition: opacity 250ms ease-in-out; }\n";
    css += ".tovra-provider-flow.shown { opacity: 1; }\n";
    css += ".tovra-provider-flow-bar { border-radius: 1px; background-color: alpha(" + vermilion().hex() +
           ", 0.75); transition: background-color 200ms ease-out; }\n";
    css += ".tovra-provider-flow-bar.none { background-color: alpha(" + vermilion().hex() + ", 0.2); }\n";
    css += ".tovra-provider-flow-caption { font-size: smaller; font-weight: 500; }\n";
    css += ".tovra-setup-field { padding: 9px 12px; }\n";
    css += ".tovra-setup-note { font-size: smaller; opacity: 0.75; }\n";
    css += ".tovra-setup-note.problem { color: #e01b24; opacity: 1; }\n";
    css += ".tovra-setup-connected { color: #26a269; }\n";
    // The AI showcase: the serif page, the selection, the suggestion card and its buttons, chips.
    css += ".tovra-showcase-page { font-family: serif; font-size: 19px; }\n";
    css += ".tovra-showcase-selection { padding: 0 2px; border-radius: 3px; "
           "background-color: alpha(@theme_selected_bg_color, 0.22); }\n";
    css += ".tovra-showcase-selection.answered { background-color: alpha(@theme_selected_bg_color, 0.12); }\n";
    // The background colour comes from the scoped rules above. The animation plays once when the
    // card appears, sliding it down 6 px as it fades in.
    css += ".tovra-showcase-card { padding: 12px; border-radius: 10px; "
           "box-shadow: 0 2px 8px alpha(black, 0.1); animation: tovra-showcase-in 350ms ease-out; }\n";
    css += "@keyframes tovra-showcase-in { from { opacity: 0; margin-top: -6px; } to { opacity: 1; margin-top: 0; } }\n";
    css += ".tovra-showcase-enter { animation: tovra-showcase-fade 250ms ease-in-out; }\n";
    css += ".tovra-showcase-fade { animation: tovra-showcase-fade 250ms ease-out; }\n";
    css += "@keyframes tovra-showcase-fade { from { opacity: 0; } to { opacity: 1; } }\n";
    css += ".tovra-showcase-dot { min-width: 7px; min-height: 7px; border-radius: 4px; background-color: " +
           vermilion().hex() + "; }\n";
    css += ".tovra-showcase-heading, .tovra-showcase-caption { font-family: sans-serif; font-size: 11px; }\n";
    css += ".tovra-showcase-heading { font-weight: 600; }\n";
    // The zero min-height lets the button be lower than a theme's usual minimum, and a radius far
    // beyond half its height gives round ends.
    css += "button.tovra-showcase-button { font-family: sans-serif; font-size: 11px; font-weight: 500; min-height: 0; "
           "padding: 3px 9px; border-radius: 999px; background-image: none; box-shadow: none; border: none; "
           "background-color: alpha(currentColor, 0.08); }\n";
    css += "button.tovra-showcase-button.prominent { background-color: " + rubric + "; color: white; }\n";
    css += ".tovra-showcase-step { font-family: sans-serif; font-size: 14px; font-weight: 500; padding: 6px 12px; "
           "border-radius: 5px; background-color: alpha(@theme_selected_bg_color, 0.1); "
           "box-shadow: inset 0 0 0 1px alpha(@theme_selected_bg_color, 0.55); }\n";
    css += ".tovra-showcase-review-title { font-family: serif; font-size: 24px; font-weight: bold; }\n";
    css += "button.tovra-showcase-chip { font-size: 13px; min-height: 0; padding: 5px 10px; border-radius: 999px; "
           "background-image: none; background-color: transparent; box-shadow: none; border: none; opacity: 0.72; }\n";
    // Wins over the chip's own 13 px by its more specific selector. The rule for the shown chip
    // sets no size, so it works in both rows.
    css += ".tovra-showcase-chips.tight button.tovra-showcase-chip { font-size: 11px; }\n";
    css += "button.tovra-showcase-chip.shown { color: " + rubric + "; background-color: alpha(" + rubric +
           ", 0.12); font-weight: 600; opacity: 1; }\n";
    // The typesetting: each layer fades and moves 6 px; the lines turn one after the other.
    css += ".tovra-mbt-layer { transition: opacity 450ms ease-in-out, margin-left 450ms ease-in-out; }\n";
    // The resting layer stands at 6 px in either form. On turning, the source fades out from 6 to
    // 0 while the typeset text fades in from 12 to 6, so both move left; removing the class runs
    // it backwards. The largest margin, 12 px, is what MarkdownBecomesType::fit() keeps free.
    css += ".tovra-mbt-source { opacity: 1; margin-left: 6px; }\n";
    css += ".tovra-mbt-line.typeset .tovra-mbt-source { opacity: 0; margin-left: 0; }\n";
    css += ".tovra-mbt-typeset { opacity: 0; margin-left: 12px; }\n";
    css += ".tovra-mbt-line.typeset .tovra-mbt-typeset { opacity: 1; margin-left: 6px; }\n";
    return css;
}

// Both appearances are in the sheet, so a switch between them does not need this call again.
void installStyle() { addStyleSheet(styleSheet()); }

namespace {

// A class change on the window alone leaves the band drawn in its old colours until something
// else redraws it: every widget of the window takes the class and is redrawn; widgets made later
// find the class on the window.
void tag(Gtk::Widget& widget, bool dark) {
    // The opposite class has to go, or rules of both appearances would match the widgets below.
    widget.remove_css_class(styleClass(!dark));
    widget.add_css_class(styleClass(dark));
    widget.queue_draw();
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) tag(*child, dark);
}

}  // namespace

// Applies the class once now, as the signal reports just later changes. The handler holds
// references to the window and the service, and a sigc::connection does not disconnect when it is
// destroyed: the caller has to disconnect it before the window goes.
sigc::connection follow(Gtk::Widget& window, AppearanceService& appearance) {
    const auto apply = [&window, &appearance] { tag(window, appearance.dark()); };
    apply();
    return appearance.changed().connect(apply);
}

}  // namespace tovra::Paper
