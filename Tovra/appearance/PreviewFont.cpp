// PreviewFont.cpp
#include "appearance/PreviewFont.hpp"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <string_view>

namespace tovra {

// Turns a theme's CSS family names into a Pango font by way of the font map and the desktop's font
// setting. The names are tried in order and the first that is generic or installed decides, with
// the interface font as the last resort. The list of installed names is read from the font map on
// each call, so a caller that draws many previews can fetch it once and pass it in.
std::set<std::string> installedFamilies() {
    std::set<std::string> names;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    for (int i = 0; i < count; ++i) names.emplace(pango_font_family_get_name(families[i]));
    g_free(families);
    return names;
}

// The setting holds a whole font description, such as "Sans 11", so Pango parses it and only the
// family is kept. Without settings, a name or a family in it, "Sans" remains.
std::string interfaceFamily() {
    std::string family = "Sans";
    GtkSettings* settings = gtk_settings_get_default();
    gchar* name = nullptr;
    if (settings) g_object_get(settings, "gtk-font-name", &name, nullptr);
    if (name) {
        PangoFontDescription* description = pango_font_description_from_string(name);
        if (const char* found = pango_font_description_get_family(description); found && *found) family = found;
        pango_font_description_free(description);
        g_free(name);
    }
    return family;
}

// Loads a font for the generic name and asks the loaded font for its family, which gives the name
// of the real match, not the alias asked for.
std::string resolvedFamily(const std::string& generic) {
    std::string family = generic;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* asked = pango_font_description_from_string(generic.c_str());
    if (PangoFont* font = pango_font_map_load_font(map, context, asked)) {
        PangoFontDescription* loaded = pango_font_describe(font);
        if (const char* name = pango_font_description_get_family(loaded); name && *name) family = name;
        pango_font_description_free(loaded);
        g_object_unref(font);
    }
    pango_font_description_free(asked);
    g_object_unref(context);
    return family;
}

// For {"Unknown", "serif"} with no "Unknown" installed, the first name is skipped and the second
// gives "Serif".
Pango::FontDescription previewFont(double size, const std::vector<std::string>& families,
                                   const std::set<std::string>& installed) {
    std::string family;
    for (const std::string& name : families) {
        const std::string_view n = name;
        if (n == "system-ui" || n == "-apple-system" || n == "sans-serif" || n == "ui-rounded") {
            family = interfaceFamily();
        } else if (n == "ui-serif" || n == "serif") {
            family = "Serif";
        } else if (n == "ui-monospace" || n == "monospace") {
            family = "Monospace";
        } else if (installed.contains(name)) {
            family = name;
        } else {
            continue;
        }
        break;
    }
    if (family.empty()) family = interfaceFamily();
    Pango::FontDescription font;
    font.set_family(family);
    font.set_weight(Pango::Weight::SEMIBOLD);
    // An absolute size is in device units, not points, so the screen's resolution does not scale
    // it: 10 becomes 10 * PANGO_SCALE.
    font.set_absolute_size(size * PANGO_SCALE);
    return font;
}

Pango::FontDescription previewFont(double size, const std::vector<std::string>& families) {
    return previewFont(size, families, installedFamilies());
}

}  // namespace tovra
