// TypographyPopover.cpp
#include "appearance/TypographyPopover.hpp"

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/applicationwindow.h>

#include "appearance/TextChoices.hpp"
#include "appearance/TextSizes.hpp"
#include "appearance/ThemePicker.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/WindowContext.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/PrefControls.hpp"

namespace tovra {

// Builds one popover on first use and moves it between windows as they ask for it. `toggle()`
// picks an anchor, `attachTo()` makes the popover its child and `detach()` takes it away again
// before the anchor goes. The controls write to the settings, whose change signal leads to
// `refresh()`, so the size label and the reset button also follow changes made elsewhere.
// `Widgets` owns the popover alone; the raw pointers are managed widgets inside its content and
// live no longer than it does.
struct TypographyPopover::Widgets {
    std::unique_ptr<Gtk::Popover> popover;
    Gtk::Button* smaller = nullptr;
    Gtk::Button* larger = nullptr;
    Gtk::Label* size = nullptr;
    Gtk::Button* useTheme = nullptr;
    Gtk::Button* settings = nullptr;
    ThemePicker* picker = nullptr;
    Segments* fonts = nullptr;
    Segments* lineHeights = nullptr;
    Segments* lineLengths = nullptr;
};

// Connects no signals: that waits for `build()`, so `refresh()` cannot run before there are
// widgets.
TypographyPopover::TypographyPopover(const ThemeViews& views, std::function<void()> showSettings)
    : views_(views), showSettings_(std::move(showSettings)) {}

// The signals go first, so nothing can call `refresh()` during teardown. `detach()` must run while
// `widgets_` still exists, because a popover has to be unparented before it is destroyed.
TypographyPopover::~TypographyPopover() {
    settingChanges_.disconnect();
    userChanges_.disconnect();
    appearanceChanges_.disconnect();
    detach();
}

// Does not build the popover, so asking is cheap and gives false before first use.
bool TypographyPopover::shown() const { return widgets_ && widgets_->popover->get_visible(); }

TypographyPopover::Widgets& TypographyPopover::built() {
    build();
    return *widgets_;
}

Gtk::Popover& TypographyPopover::popover() { return *built().popover; }
Gtk::Button& TypographyPopover::smaller() { return *built().smaller; }
Gtk::Button& TypographyPopover::larger() { return *built().larger; }
Gtk::Label& TypographyPopover::sizeLabel() { return *built().size; }
Gtk::Button& TypographyPopover::useThemeText() { return *built().useTheme; }
Gtk::Button& TypographyPopover::settings() { return *built().settings; }
ThemePicker& TypographyPopover::picker() { return *built().picker; }
Segments& TypographyPopover::fonts() { return *built().fonts; }
Segments& TypographyPopover::lineHeights() { return *built().lineHeights; }
Segments& TypographyPopover::lineLengths() { return *built().lineLengths; }

// Runs its body once; later calls return at the first line, which lets `toggle()` and each
// accessor call it freely.
void TypographyPopover::build() {
    if (widgets_) return;
    TextChoices::installStyles();
    widgets_ = std::make_unique<Widgets>();
    auto& w = *widgets_;
    auto& defaults = views_.defaults;
    w.popover = std::make_unique<Gtk::Popover>();
    // A click outside closes the popover without going through `toggle()`, which is why the code
    // asks the widget whether it is visible and keeps no flag of its own.
    w.popover->set_autohide(true);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    content->set_margin(16);
    // 380 - 2 * 16 = 348, which with the 16 margin on both sides makes up `kWidth`.
    content->set_size_request(kWidth - 2 * 16, -1);

    // The size row.
    const auto sizeButton = [](const char* markup, const char* title) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_markup(markup);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*label);
        button->set_has_frame(false);
        button->set_size_request(44, 26);
        setAccessibleLabel(*button, Localization::title(title));
        button->set_tooltip_text(Localization::title(title));
        return button;
    };
    auto* sizeRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    sizeRow->add_css_class("tovra-size-row");
    w.smaller = sizeButton("<span size=\"small\">A</span>", "Smaller");
    w.larger = sizeButton("<span size=\"x-large\">A</span>", "Larger");
    w.size = Gtk::make_managed<Gtk::Label>();
    w.size->add_css_class("dim-label");
    w.size->add_css_class("tovra-size-value");
    w.size->set_hexpand(true);
    sizeRow->append(*w.smaller);
    sizeRow->append(*w.size);
    sizeRow->append(*w.larger);
    // Looks the size up at each click, since the theme showing can change with the appearance or
    // the settings. The click handlers copy this lambda because it is a local of `build()`, which
    // has returned by the time they run.
    const auto themeSize = [this] { return views_.library.showing(views_.appearance.dark()).size; };
    w.smaller->signal_clicked().connect([this, themeSize] {
        views_.defaults.set(keys::fontSize, TextSizes::smaller(views_.defaults.get(keys::fontSize), themeSize()));
    });
    w.larger->signal_clicked().connect([this, themeSize] {
        views_.defaults.set(keys::fontSize, TextSizes::larger(views_.defaults.get(keys::fontSize), themeSize()));
    });
    content->append(*sizeRow);

    // Compact mode, so at most four tiles a line. The picker follows the settings, user themes and
    // appearance through its own connections, so `refresh()` leaves it alone.
    w.picker = Gtk::make_managed<ThemePicker>(views_, true);
    w.picker->set_hexpand(true);
    content->append(*w.picker);

    // The three rows of segments.
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(10);
    grid->set_column_spacing(10);
    int row = 0;
    // Captures by reference, which is fine only because it is called within `build()` and never
    // stored. The label and its segments share a row, and `row` advances after the second attach:
    // Font gets 0, Line spacing 1 and Line length 2.
    const auto addRow = [&](const char* title, const std::string& key, std::vector<PrefChoice> choices,
                            const nlohmann::json& fallback) {
        auto* label = Gtk::make_managed<Gtk::Label>(Localization::title(title));
        label->add_css_class("dim-label");
        label->set_xalign(0);
        grid->attach(*label, 0, row);
        auto& segments = PrefControls::makeSegments(defaults, key, Localization::title(title), std::move(choices),
                                                    fallback, ControlSize::small);
        grid->attach(segments, 1, row++);
        return &segments;
    };
    w.fonts = addRow("Font", std::string(keys::font.name), TextChoices::fonts(), keys::font.fallback);
    w.lineHeights =
        addRow("Line spacing", std::string(keys::lineHeight.name), TextChoices::lineHeights(), keys::lineHeight.fallback);
    w.lineLengths = addRow("Line length", std::string(keys::lineLength.name), TextChoices::lineLengths(false),
                           keys::lineLength.fallback);
    content->append(*grid);

    // The bottom row.
    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* resetContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* resetIcon = Gtk::make_managed<Gtk::Image>();
    resetIcon->set_from_icon_name("edit-undo-symbolic");
    resetContent->append(*resetIcon);
    resetContent->append(*Gtk::make_managed<Gtk::Label>(Localization::title("Use Theme’s Text")));
    w.useTheme = Gtk::make_managed<Gtk::Button>();
    w.useTheme->set_child(*resetContent);
    setAccessibleLabel(*w.useTheme, Localization::title("Use Theme’s Text"));
    w.useTheme->signal_clicked().connect([this] { TextSizes::useTheme(views_.defaults); });
    w.settings = Gtk::make_managed<Gtk::Button>(Localization::title("Settings…"));
    w.settings->set_hexpand(true);
    w.settings->set_halign(Gtk::Align::END);
    w.settings->signal_clicked().connect([this] {
        // GTK keeps a popover open while another window comes forward: left up, it would sit
        // over the Settings window it just opened.
        widgets_->popover->popdown();
        // Calling an empty `std::function` throws, so a popover made without this callback just
        // closes.
        if (showSettings_) showSettings_();
    });
    bottom->append(*w.useTheme);
    bottom->append(*w.settings);
    content->append(*bottom);

    w.popover->set_child(*content);
    // Connected after the widgets are in place, because `refresh()` uses them without a check. The
    // direct call at the end fills in the size and the button state for the first opening.
    settingChanges_ = defaults.signalChanged().connect([this] { refresh(); });
    userChanges_ = views_.userThemesChanged.connect([this] { refresh(); });
    appearanceChanges_ = views_.appearance.changed().connect([this] { refresh(); });
    refresh();
}

// Needs `widgets_` to be set. The size shown comes from both the stored setting and the theme now
// showing, so a switch between light and dark can change it with no setting touched. The reset
// button is insensitive while the text already follows the theme.
void TypographyPopover::refresh() {
    auto& w = *widgets_;
    const double size = TextSizes::effective(views_.defaults.get(keys::fontSize),
                                             views_.library.showing(views_.appearance.dark()).size);
    w.size->set_text(Localization::format("%@ pt", {std::to_string(TextSizes::wholePoints(size))}));
    w.useTheme->set_sensitive(!TextSizes::followsTheme(views_.defaults));
}

// The visibility check comes before the editor's window is looked up, so a popover open in another
// window is closed and not moved; a second call then opens it here.
void TypographyPopover::toggle(WindowContext& editor) {
    build();
    auto& popover = *widgets_->popover;
    if (popover.get_visible()) {
        popover.popdown();
        return;
    }
    Gtk::ApplicationWindow* window = editor.gtkWindow();
    if (!window) return;
    Gtk::Widget* button = editor.popovers().toolbarItem("typography");
    // The button can exist without being on screen, and a popover needs a mapped widget to point
    // to; in that case the fallback below is used.
    if (button && button->get_mapped()) {
        attachTo(*button);
        // Clears the rectangle that an earlier fallback opening may have set, so the popover
        // points to the whole button. The C call is used because the gtkmm setter takes a
        // reference and cannot pass null.
        gtk_popover_set_pointing_to(popover.gobj(), nullptr);
        popover.set_position(Gtk::PositionType::BOTTOM);
        popover.popup();
        return;
    }
    // No button to hang from: a point near the top right of the content, below the title row
    // when the content holds it (a full-screen window).
    Gtk::Widget* content = window->get_child();
    if (!content) return;
    // Stays 0 when the title row lies outside the content. When it is inside, its bottom edge is
    // translated to content coordinates: a row 46 high at the very top gives 46.
    double top = 0;
    if (Gtk::HeaderBar* row = editor.popovers().titleRow(); row && row->get_mapped() && row->is_ancestor(*content)) {
        double x = 0, y = 0;
        if (row->translate_coordinates(*content, 0, row->get_height(), x, y)) top = y;
    }
    attachTo(*content);
    // A content width of 1000 puts the point at x = 940; a width of 50 would give -10 and is held
    // at 0.
    const Gdk::Rectangle rect(std::max(0, content->get_width() - kFallbackInset), static_cast<int>(top), 1, 1);
    popover.set_pointing_to(rect);
    popover.set_position(Gtk::PositionType::BOTTOM);
    popover.popup();
}

// With the same anchor the parent and its destroy handler are kept as they are. Otherwise the old
// parent must be left first, as `set_parent()` requires a widget without one.
void TypographyPopover::attachTo(Gtk::Widget& anchor) {
    auto& popover = *widgets_->popover;
    if (popover.get_parent() == &anchor) return;
    detach();
    popover.set_parent(anchor);
    // A popover must leave its parent before the parent goes (a window closed, a toolbar rebuilt).
    anchorGone_ = anchor.signal_destroy().connect([this] { detach(); });
}

// The destroy handler is dropped first, so the end of an old anchor cannot later pull the popover
// off a new one. Safe to call repeatedly, and also when the popover was never built or has no
// parent, as the destructor may do.
void TypographyPopover::detach() {
    anchorGone_.disconnect();
    if (!widgets_ || !widgets_->popover->get_parent()) return;
    widgets_->popover->popdown();
    widgets_->popover->unparent();
}

}  // namespace tovra
