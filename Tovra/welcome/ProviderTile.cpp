// ProviderTile.cpp
#include "welcome/ProviderTile.hpp"

#include <glib.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "ai/AIProvider.hpp"

namespace tovra::ProviderTile {

namespace {

// The desktop palette (Adwaita's named colours) for the system colours.
constexpr Paper::Colour kOrange{1.0, 0.471, 0.0};     // orange 3, #ff7800
constexpr Paper::Colour kGrey{0.604, 0.600, 0.588};   // light 5, #9a9996
constexpr Paper::Colour kPurple{0.569, 0.255, 0.675}; // purple 3, #9141ac
constexpr Paper::Colour kIndigo{0.345, 0.298, 0.804}; // between blue 4 and purple 2
constexpr Paper::Colour kGreen{0.180, 0.761, 0.494};  // green 4, #2ec27e
constexpr Paper::Colour kBlue{0.208, 0.518, 0.894};   // blue 3, #3584e4

// Moves each channel the fraction `by` of its way to 1, so a result stays within 0 to 1 when `by`
// does. With 0.22, a channel of 0 becomes 0.22 and one of 0.18 becomes about 0.36.
Paper::Colour lighter(Paper::Colour colour, double by) {
    const auto up = [by](double v) { return v + (1 - v) * by; };
    return {up(colour.red), up(colour.green), up(colour.blue)};
}

/// The rounded square's path, corners of a quarter of its side.
void square(const Cairo::RefPtr<Cairo::Context>& cr, double size) {
    const double r = size * 0.25;
    // Without a new sub-path, cairo would join an existing current point to the start of the first
    // arc.
    cr->begin_new_sub_path();
    // Cairo's y axis points down, so the arcs run clockwise from the top right corner. Cairo links
    // each arc to the next with a straight line, which draws the sides. A side of 48 gives corners
    // of radius 12.
    cr->arc(size - r, r, r, -M_PI / 2, 0);
    cr->arc(size - r, size - r, r, 0, M_PI / 2);
    cr->arc(r, size - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

}  // namespace

std::optional<std::string> symbol(std::string_view id) {
    // The transparent comparator lets a string_view be looked up without building a string first.
    static const std::map<std::string, std::string, std::less<>> symbols{
        {"claude", "utilities-terminal-symbolic"}, {"codex", "utilities-terminal-symbolic"},
        {"apple", "starred-symbolic"},             {"lmstudio", "computer-symbolic"},
        {"ollama", "computer-symbolic"},           {"custom", "network-server-symbolic"}};
    const auto found = symbols.find(id);
    // An id missing here, such as "openai", makes make() draw a letter instead.
    if (found == symbols.end()) return std::nullopt;
    return found->second;
}

Paper::Colour colour(std::string_view id) {
    static const std::map<std::string, Paper::Colour, std::less<>> colours{
        {"claude", kOrange},
        {"codex", kGrey},
        {"apple", kPurple},
        {"lmstudio", kIndigo},
        {"ollama", kGreen},
        {"anthropic", {0.8, 0.47, 0.33}},
        {"openai", {0.2, 0.2, 0.2}},
        {"gemini", kBlue},
        {"openrouter", {0.39, 0.4, 0.95}},
        {"mistral", kOrange}};
    const auto found = colours.find(id);
    // "custom" has a symbol but no colour entry, so it ends up grey here.
    return found == colours.end() ? kGrey : found->second;
}

std::string initial(std::string_view id) {
    const std::string& name = AIProvider::Preset::named(id).name;
    // Stepping one character on from an empty name would take in the terminating null byte as if
    // it were text.
    if (name.empty()) return {};
    const char* start = name.c_str();
    // Cuts after the first UTF-8 character, not the first byte, so a name that begins with a
    // multi-byte letter stays valid text.
    return std::string(start, std::size_t(g_utf8_next_char(start) - start));
}

Gtk::Widget& make(const std::string& id, int size) {
    auto* tile = Gtk::make_managed<Gtk::Overlay>();
    tile->add_css_class("tovra-provider-tile");
    tile->set_size_request(size, size);
    tile->set_halign(Gtk::Align::CENTER);
    tile->set_valign(Gtk::Align::CENTER);
    // Pointer events pass through the tile to whatever holds it, so a click on the icon counts as
    // a click on the row or card.
    tile->set_can_target(false);

    auto* paper = Gtk::make_managed<Gtk::DrawingArea>();
    paper->set_content_width(size);
    paper->set_content_height(size);
    const Paper::Colour bottom = colour(id);
    const Paper::Colour top = lighter(bottom, 0.22);
    // The colours are captured by value because GTK calls this at each redraw, long after make()
    // has returned.
    paper->set_draw_func([top, bottom](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const double side = std::min(width, height);
        square(cr, side);
        auto gradient = Cairo::LinearGradient::create(0, 0, 0, side);
        gradient->add_color_stop_rgb(0, top.red, top.green, top.blue);
        gradient->add_color_stop_rgb(1, bottom.red, bottom.green, bottom.blue);
        cr->set_source(gradient);
        cr->fill();
    });
    tile->set_child(*paper);

    // Symbol and letter share this size, half the tile rounded to the nearest pixel: 44 gives 22
    // and 45 gives 23.
    const int inner = int(std::lround(size * 0.5));
    if (const auto name = symbol(id)) {
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(*name);
        image->set_pixel_size(inner);
        image->add_css_class("tovra-provider-tile-mark");
        tile->add_overlay(*image);
    } else {
        auto* letter = Gtk::make_managed<Gtk::Label>(initial(id));
        PangoAttrList* attributes = pango_attr_list_new();
        // An absolute size is in device units times PANGO_SCALE and ignores the font resolution,
        // which keeps the letter in proportion to the tile. The list takes over each attribute
        // inserted.
        pango_attr_list_insert(attributes, pango_attr_size_new_absolute(inner * PANGO_SCALE));
        pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
        gtk_label_set_attributes(letter->gobj(), attributes);
        // The label holds its own reference to the list, so the one from its creation is dropped
        // here.
        pango_attr_list_unref(attributes);
        letter->add_css_class("tovra-provider-tile-mark");
        tile->add_overlay(*letter);
    }
    // Its row or card names the provider already.
    gtk_accessible_update_state(GTK_ACCESSIBLE(tile->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    return *tile;
}

}  // namespace tovra::ProviderTile
