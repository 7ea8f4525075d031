// ThemePicker.cpp
#include "appearance/ThemePicker.hpp"

#include <gtkmm/button.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <algorithm>

#include "appearance/MiniPage.hpp"
#include "appearance/PreviewFont.hpp"
#include "appearance/TextChoices.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "ui/AccessibleLabel.hpp"

namespace tovra {

namespace {

// Fills a flow box with one button per theme and marks the one the `theme` setting selects.
// `rebuild()` fills `themes_`, `tiles_` and `previews_` in step, so one index means the same theme
// in all three. A click only writes the setting; the change signal then brings `showChoice()`,
// which moves the mark, so a change made elsewhere takes the same path. A change of appearance
// only redraws the miniatures.
constexpr int kColumnWidth = 64;
constexpr int kRowSpacing = 10;

}  // namespace

ThemePicker::ThemePicker(const ThemeViews& views, bool compact)
    : views_(views), compact_(compact) {
    set_selection_mode(Gtk::SelectionMode::NONE);
    set_homogeneous(true);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    set_row_spacing(kRowSpacing);
    set_column_spacing(compact ? 10 : 12);
    add_css_class("tovra-theme-picker");
    TextChoices::installStyles();
    rebuild();
    userChanges_ = views_.userThemesChanged.connect([this] { rebuild(); });
    settingChanges_ = views_.defaults.signalChanged().connect([this] { showChoice(); });
    // No rebuild is needed here: the draw function asks for `dark()` each time it paints.
    appearanceChanges_ = views_.appearance.changed().connect([this] {
        for (auto* preview : previews_) preview->queue_draw();
    });
}

// The three handlers capture `this`, and a `sigc::connection` does not disconnect itself when it
// is destroyed.
ThemePicker::~ThemePicker() {
    userChanges_.disconnect();
    settingChanges_.disconnect();
    appearanceChanges_.disconnect();
}

// A stored id is returned without checking that it is listed, in which case no tile is marked.
// With nothing stored, the list system, github gives "system", the list github, mine gives
// "github", and an empty list gives "system".
std::string ThemePicker::chosen() const {
    if (auto stored = views_.defaults.find(keys::theme)) return std::move(*stored);
    const bool hasSystem = std::any_of(themes_.begin(), themes_.end(), [](const Theme& t) { return t.rawValue == "system"; });
    return hasSystem || themes_.empty() ? std::string("system") : themes_.front().rawValue;
}

bool ThemePicker::marked(std::size_t index) const { return index < themes_.size() && themes_[index].rawValue == marked_; }

void ThemePicker::rebuild() {
    while (auto* child = get_child_at_index(0)) remove(*child);
    tiles_.clear();
    previews_.clear();
    themes_ = views_.library.builtIns();
    const auto& user = views_.library.userThemes();
    themes_.insert(themes_.end(), user.begin(), user.end());
    families_ = installedFamilies();
    // Nine themes give 4 columns in compact mode and 6 otherwise; three themes give 3. An empty
    // list gives 0, which the next lines raise to 1.
    const int columns = std::min<int>(static_cast<int>(themes_.size()), compact_ ? kCompactColumns : kColumns);
    set_min_children_per_line(std::max(columns, 1));
    set_max_children_per_line(std::max(columns, 1));
    marked_ = chosen();

    for (std::size_t i = 0; i < themes_.size(); ++i) {
        const Theme& theme = themes_[i];
        auto* preview = Gtk::make_managed<Gtk::DrawingArea>();
        preview->set_content_width(static_cast<int>(MiniPage::kWidth));
        preview->set_content_height(static_cast<int>(MiniPage::kHeight));
        preview->set_halign(Gtk::Align::CENTER);
        // Captures the index rather than the theme, so each paint reads the current theme, mark
        // and families. The bounds check covers a paint that comes when `themes_` has become
        // shorter.
        preview->set_draw_func([this, i](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
            if (i < themes_.size())
                MiniPage::drawPreview(cr->cobj(), themes_[i], views_.appearance.dark(), marked(i), families_);
        });
        auto* label = Gtk::make_managed<Gtk::Label>(theme.label);
        label->add_css_class("caption");
        label->set_ellipsize(Pango::EllipsizeMode::END);
        // Keeps the label's natural width tiny, so a long name is ellipsized. Otherwise it would
        // widen every tile, as the box is homogeneous.
        label->set_max_width_chars(1);
        label->set_single_line_mode(true);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        box->append(*preview);
        box->append(*label);
        auto* tile = Gtk::make_managed<Gtk::Button>();
        tile->set_child(*box);
        tile->set_has_frame(false);
        tile->add_css_class("tovra-theme-tile");
        tile->set_size_request(kColumnWidth, -1);
        tile->set_tooltip_text(theme.note);
        setAccessibleLabel(*tile, theme.label);
        // The id is copied into the handler because `rebuild()` replaces `themes_`, which `theme`
        // refers to.
        tile->signal_clicked().connect([this, id = theme.rawValue] { views_.defaults.set(keys::theme, id); });
        append(*tile);
        // The flow box wraps each button in a child of its own; left focusable, that wrapper would
        // be a second keyboard stop for the same tile.
        if (auto* child = get_child_at_index(static_cast<int>(i))) child->set_focusable(false);
        tiles_.push_back(tile);
        previews_.push_back(preview);
    }
    // `marked_` already equals `chosen()` here, so without clearing it `showChoice()` would return
    // early and leave the new tiles without their state and dimmed labels.
    marked_.clear();
    showChoice();
}

void ThemePicker::showChoice() {
    const std::string id = chosen();
    // The settings signal is followed without a filter, so this skips the work when the choice is
    // unchanged.
    if (id == marked_) return;
    marked_ = id;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const bool on = marked(i);
        gtk_accessible_update_state(GTK_ACCESSIBLE(tiles_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, on ? TRUE : FALSE, -1);
        // Relies on the label being appended last to the tile's box in `rebuild()`.
        auto* label = dynamic_cast<Gtk::Label*>(tiles_[i]->get_child()->get_last_child());
        if (label) {
            if (on) label->remove_css_class("dim-label");
            else label->add_css_class("dim-label");
        }
        previews_[i]->queue_draw();
    }
}

}  // namespace tovra
