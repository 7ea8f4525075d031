// TextOptions.cpp
#include "appearance/TextOptions.hpp"

#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/stringlist.h>

#include "appearance/TextChoices.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/PrefControls.hpp"

namespace tovra {

namespace {

// The size picker's row in the grid, where showThemeSize() puts a replacement. It has to match the
// order of the add calls in the constructor: rows count from 0, so "Font" takes row 0 and "Size"
// row 1. A picker added before "Size" moves this number too.
constexpr int kSizeRow = 1;

}  // namespace

TextOptions::TextOptions(const ThemeViews& views) : views_(views) {
    set_row_spacing(8);
    set_column_spacing(12);
    int row = 0;
    // Label and control share one row because `row` goes up only when the control is attached,
    // after the label has used the same value.
    const auto add = [&](const char* title, Gtk::DropDown& control) {
        auto* label = Gtk::make_managed<Gtk::Label>(Localization::title(title));
        label->set_xalign(1);
        attach(*label, 0, row);
        setAccessibleLabel(control, Localization::title(title));
        control.set_hexpand(true);
        attach(control, 1, row++);
        return &control;
    };
    auto& defaults = views_.defaults;
    const double themeSize = views_.library.showing(views_.appearance.dark()).size;
    font_ = add("Font", PrefControls::makeDropDown(defaults, std::string(keys::font.name), TextChoices::fonts(),
                                                    keys::font.fallback));
    size_ = add("Size", PrefControls::makeDropDown(defaults, std::string(keys::fontSize.name),
                                                    TextChoices::sizes(themeSize), keys::fontSize.fallback));
    lineHeight_ = add("Line spacing", PrefControls::makeDropDown(defaults, std::string(keys::lineHeight.name),
                                                                  TextChoices::lineHeights(), keys::lineHeight.fallback));
    lineLength_ = add("Line length", PrefControls::makeDropDown(defaults, std::string(keys::lineLength.name),
                                                                 TextChoices::lineLengths(true), keys::lineLength.fallback));
    // The theme's size can change through a setting, an edited user theme or a switch between
    // light and dark. The first signal also fires for unrelated settings, which showThemeSize()
    // ends early.
    settingChanges_ = defaults.signalChanged().connect([this] { showThemeSize(); });
    userChanges_ = views_.userThemesChanged.connect([this] { showThemeSize(); });
    appearanceChanges_ = views_.appearance.changed().connect([this] { showThemeSize(); });
}

TextOptions::~TextOptions() {
    // The three handlers capture `this` and sit on signals this grid does not own, so they are cut
    // before the grid goes.
    settingChanges_.disconnect();
    userChanges_.disconnect();
    appearanceChanges_.disconnect();
}

void TextOptions::showThemeSize() {
    const double themeSize = views_.library.showing(views_.appearance.dark()).size;
    const auto list = std::dynamic_pointer_cast<Gtk::StringList>(size_->get_model());
    // Item 0 already names the current size, so the picker stays. A model that is no string list
    // counts as outdated and is replaced.
    if (list && list->get_string(0).raw() == TextChoices::themeSizeLabel(themeSize)) return;
    // A new picker rather than a changed item: replacing the selected item would move the
    // selection, and the binding would store where it moved.
    auto& size = PrefControls::makeDropDown(views_.defaults, std::string(keys::fontSize.name),
                                            TextChoices::sizes(themeSize), keys::fontSize.fallback);
    setAccessibleLabel(size, Localization::title("Size"));
    size.set_hexpand(true);
    remove(*size_);
    attach(size, 1, kSizeRow);
    // Moves the pointer off the removed picker, which size() and the next call would otherwise
    // still use.
    size_ = &size;
}

}  // namespace tovra
