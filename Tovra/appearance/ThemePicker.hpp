// ThemePicker.hpp - the grid of theme tiles that chooses the `theme` setting: each tile shows a
// miniature of its theme's page in the light or dark appearance.
#pragma once

#include <gtkmm/flowbox.h>
#include <sigc++/connection.h>

#include <set>
#include <string>
#include <vector>

#include "appearance/ThemeViews.hpp"
#include "themes/Theme.hpp"

namespace Gtk {
class Button;
class DrawingArea;
}  // namespace Gtk

namespace tovra {

/// Main thread only; owned by the widget tree.
class ThemePicker final : public Gtk::FlowBox {
public:
    /// At most this many tiles a line, in compact mode and otherwise.
    static constexpr int kCompactColumns = 4;
    static constexpr int kColumns = 6;

    /// Takes the theme list now; it is taken again only when the user themes change.
    ThemePicker(const ThemeViews& views, bool compact);
    ~ThemePicker() override;

    /// The id a tile is marked for: the stored `theme`, else "system" when listed, else the
    /// first theme's.
    std::string chosen() const;
    /// The themes shown, in order.
    const std::vector<Theme>& themes() const noexcept { return themes_; }
    /// The tile buttons, in the order of themes().
    const std::vector<Gtk::Button*>& tiles() const noexcept { return tiles_; }
    /// Whether the tile at `index` is marked as chosen.
    bool marked(std::size_t index) const;

private:
    void rebuild();
    void showChoice();

    ThemeViews views_;
    bool compact_;
    std::vector<Theme> themes_;
    std::vector<Gtk::Button*> tiles_;
    std::vector<Gtk::DrawingArea*> previews_;
    std::set<std::string> families_;
    std::string marked_;
    sigc::connection userChanges_;
    sigc::connection settingChanges_;
    sigc::connection appearanceChanges_;
};

}  // namespace tovra
