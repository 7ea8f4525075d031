// TextChoices.cpp
#include "appearance/TextChoices.hpp"

#include <gtk/gtk.h>

#include "appearance/PreviewFont.hpp"
#include "appearance/TextSizes.hpp"
#include "shell/Localization.hpp"
#include "ui/StyleSheet.hpp"

namespace tovra::TextChoices {

namespace {

// Builds the label and value pairs offered for the text settings, and adds the style rules for the
// theme tiles and size rows. Labels are localized or looked up when a list is made, while the
// values are fixed, so a stored choice does not depend on the language. In the numeric lists 0
// stands for the theme's own value.
constexpr const char* kStyles =
    "flowbox.tovra-theme-picker > flowboxchild { padding: 0; }\n"
    "button.tovra-theme-tile { padding: 2px 0; border: none; min-width: 0; min-height: 0; }\n"
    ".tovra-size-row { background-color: alpha(currentColor, 0.06); border-radius: 8px; padding: 0 4px; }\n"
    ".tovra-size-row button { min-width: 44px; min-height: 26px; padding: 0; }\n"
    ".tovra-size-value { font-feature-settings: \"tnum\"; }\n";

std::string points(std::int64_t n) { return Localization::format("%@ pt", {std::to_string(n)}); }

}  // namespace

// The labels name the families the system really gives, but the values stay generic, so a stored
// choice holds when the fonts change.
std::vector<PrefChoice> fonts() {
    return {{Localization::title("Theme’s"), "theme"},
            {resolvedFamily("sans-serif"), "system"},
            {resolvedFamily("serif"), "serif"},
            {resolvedFamily("monospace"), "mono"}};
}

std::string themeSizeLabel(double themeSize) {
    return Localization::format("Theme’s (%@ pt)", {std::to_string(TextSizes::wholePoints(themeSize))});
}

// The theme's size appears only in the first label; its value stays 0 whatever themeSize is.
std::vector<PrefChoice> sizes(double themeSize) {
    std::vector<PrefChoice> list{{themeSizeLabel(themeSize), 0}};
    for (const int size : {13, 14, 15, 16, 17, 18, 20, 22, 24}) list.push_back({points(size), size});
    return list;
}

std::vector<PrefChoice> lineHeights() {
    return {{Localization::title("Theme’s"), 0},
            {Localization::title("Tight"), 1.3},
            {Localization::title("Normal"), 1.5},
            {Localization::title("Relaxed"), 1.8}};
}

// Both forms must offer the same values in the same order, as only the labels may differ.
std::vector<PrefChoice> lineLengths(bool longLabels) {
    if (!longLabels) return {{Localization::title("Theme’s"), 0}, {"60", 60}, {"70", 70}, {"80", 80}, {"100", 100}};
    return {{Localization::title("Theme’s"), 0},
            {Localization::title("Narrow — 60 characters"), 60},
            {Localization::title("Medium — 70 characters"), 70},
            {Localization::title("Wide — 80 characters"), 80},
            {Localization::title("Extra wide — 100 characters"), 100}};
}

void installStyles() { addStyleSheet(kStyles); }

}  // namespace tovra::TextChoices
