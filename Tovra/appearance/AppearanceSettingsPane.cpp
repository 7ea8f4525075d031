// AppearanceSettingsPane.cpp
#include "appearance/AppearanceSettingsPane.hpp"

#include <gio/gio.h>
#include <gtkmm.h>

#include "appearance/TextOptions.hpp"
#include "appearance/ThemePicker.hpp"
#include "platform/DesktopOpen.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/UserThemes.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/PrefControls.hpp"

namespace tovra {

namespace {

using Localization::title;

// Builds a settings form whose dark-mode theme list and theme problem rows are rebuilt from the
// theme library and the user themes. Data runs both ways: a choice in the list is written to the
// defaults, and a change of the defaults or of the user themes moves the selection back to what is
// stored. The list's rows and themes_ are filled together, with row i + 2 standing for themes_[i],
// and showing_ marks the selections made by code so that they are not stored as choices. The
// constructor makes every widget before its first refresh(), which uses them.
constexpr const char* kWarningClass = "tovra-theme-warning";

/// The problem rows' warning icon in yellow: one provider for the display.
void installWarningStyle() {
    // The flag is set only after the provider is added, so a call without a display leaves it
    // false and a later pane tries again.
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string(".") + kWarningClass + " { color: #e5a50a; }");
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed = true;
}

}  // namespace

// The parameter is moved into services_ first, so the body reads services_ and never the emptied
// parameter.
AppearanceSettingsPane::AppearanceSettingsPane(Services services, int width)
    : services_(std::move(services)), form_(std::make_unique<GroupedForm>(width)) {
    installWarningStyle();
    auto& defaults = services_.views.defaults;
    // An empty script or base path is replaced here, so the import is always given one path for
    // each.
    themeImport_ = std::make_unique<ThemeImport>(ThemeImport::Services{
        defaults, services_.scheduler, services_.user,
        services_.importScript.empty() ? ThemeImport::standardScript() : services_.importScript,
        services_.importBase.empty() ? ThemeImport::standardBase() : services_.importBase});

    auto& theme = form_->addSection(title("Theme"));
    appearance_ = &PrefControls::makeSegments(
        defaults, std::string(keys::appAppearance.name), title("Appearance"),
        {{title("System"), "system"}, {title("Light"), "light"}, {title("Dark"), "dark"}}, settingText(keys::appAppearance.fallback));
    theme.addRow(title("Appearance"), *appearance_);

    picker_ = Gtk::make_managed<ThemePicker>(services_.views, false);
    picker_->set_hexpand(true);
    picker_->set_margin_top(6);
    picker_->set_margin_bottom(6);
    theme.addWidget(*picker_);

    // "Same Theme", a separator that cannot be chosen, then the themes by label as they are.
    darkItems_ = Gtk::StringList::create({});
    darkTheme_ = Gtk::make_managed<Gtk::DropDown>(darkItems_);
    darkTheme_->set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(*darkTheme_, title("In Dark Mode"));
    auto listFactory = Gtk::SignalListItemFactory::create();
    listFactory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        item->set_child(*label);
    });
    // List rows are recycled: a row that showed the separator may be bound to a theme later and
    // the other way round. Each bind therefore sets both flags again and puts in the child its
    // position needs.
    listFactory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        const bool separator = item->get_position() == kSeparator;
        item->set_selectable(!separator);
        item->set_activatable(!separator);
        if (separator) {
            item->set_child(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
            return;
        }
        auto* label = dynamic_cast<Gtk::Label*>(item->get_child());
        // The child is no label when this row last showed the separator, so a new label takes its
        // place.
        if (!label) {
            label = Gtk::make_managed<Gtk::Label>();
            label->set_xalign(0);
            item->set_child(*label);
        }
        const auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        label->set_text(text ? text->get_string() : Glib::ustring());
    });
    darkTheme_->set_list_factory(listFactory);
    // Stores the choice by position: 0 stores an empty string, meaning the same theme in dark
    // mode, and 2 stores the rawValue of themes_[0]. The comparison keeps an unchanged value from
    // being written again.
    darkTheme_->property_selected().signal_changed().connect([this] {
        if (showing_) return;
        const auto position = darkTheme_->get_selected();
        // Neither position stands for a theme. Without this return, position 1 would make position
        // - 2 wrap round, the type being unsigned, and index far outside themes_.
        if (position == kSeparator || position == GTK_INVALID_LIST_POSITION) return;
        const std::string value = position == 0 ? std::string() : themes_[position - 2].rawValue;
        if (services_.views.defaults.find(keys::themeDark) != value) services_.views.defaults.set(keys::themeDark, value);
    });
    theme.addRow(title("In Dark Mode"), *darkTheme_);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_valign(Gtk::Align::CENTER);
    newTheme_ = Gtk::make_managed<Gtk::Button>(title("New Theme"));
    newTheme_->set_tooltip_text(title("Shows the new theme in the File Manager."));
    openFolder_ = Gtk::make_managed<Gtk::Button>(title("Open Themes Folder"));
    import_ = Gtk::make_managed<Gtk::Button>(title("Import Typora Theme…"));
    newTheme_->signal_clicked().connect([this] { newTheme(); });
    openFolder_->signal_clicked().connect([this] { openFolder(); });
    // The window is asked for at each click, not when the pane is made; without a window function
    // the chooser gets null.
    import_->signal_clicked().connect([this] { themeImport_->choose(services_.window ? services_.window() : nullptr); });
    buttons->append(*newTheme_);
    buttons->append(*openFolder_);
    buttons->append(*import_);
    theme.addWidget(*buttons);

    problemList_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    // The row that the section makes around the list is kept too, so that refresh() can hide it
    // whole.
    problemRow_ = &theme.addWidget(*problemList_);

    auto& text = form_->addSection(title("Text"));
    text.addWidget(*Gtk::make_managed<TextOptions>(services_.views));

    // Connected once all the widgets exist, since both handlers work on them. A change of the user
    // themes rebuilds the lists, while a change of a setting only moves the selection.
    userChanges_ = services_.views.userThemesChanged.connect([this] { refresh(); });
    settingChanges_ = defaults.signalChanged().connect([this] { showDarkTheme(); });
    refresh();
}

// Both handlers capture this, so they must be cut off before the members they use are destroyed.
AppearanceSettingsPane::~AppearanceSettingsPane() {
    userChanges_.disconnect();
    settingChanges_.disconnect();
}

Gtk::Widget& AppearanceSettingsPane::widget() { return form_->widget(); }

// Rebuilds themes_ and the list's labels in one order, built-in themes first, then the selection
// and the problem rows. The separator's label is empty because its row shows no text.
void AppearanceSettingsPane::refresh() {
    const auto& library = services_.views.library;
    themes_ = library.builtIns();
    themes_.insert(themes_.end(), library.userThemes().begin(), library.userThemes().end());
    // Replacing the items can move the selection, and the handler would store that as the user's
    // choice. The flag covers the splice, and showDarkTheme() then restores the position from the
    // stored value.
    showing_ = true;
    std::vector<Glib::ustring> labels{title("Same Theme"), ""};
    for (const auto& theme : themes_) labels.emplace_back(theme.label);
    darkItems_->splice(0, darkItems_->get_n_items(), labels);
    showing_ = false;
    showDarkTheme();

    while (auto* child = problemList_->get_first_child()) problemList_->remove(*child);
    for (const auto& problem : services_.user.errors()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("dialog-warning-symbolic");
        icon->add_css_class(kWarningClass);
        // The label must stay the row's last child, as problems() finds the text there.
        auto* label = Gtk::make_managed<Gtk::Label>(problem.file + ": " + problem.error);
        label->set_xalign(0);
        label->set_wrap(true);
        label->add_css_class("tovra-small");
        row->append(*icon);
        row->append(*label);
        problemList_->append(*row);
    }
    // With no problems the section ends with the buttons.
    problemRow_->set_visible(!services_.user.errors().empty());
}

// Finds the stored id among themes_ and selects its row: an empty value gives 0, and the id of
// themes_[1] gives 1 + 2 = 3. It runs on each change of the defaults, so it returns early when the
// position is already right.
void AppearanceSettingsPane::showDarkTheme() {
    const std::string stored = services_.views.defaults.get(keys::themeDark);
    guint position = stored.empty() ? 0 : GTK_INVALID_LIST_POSITION;
    for (std::size_t i = 0; i < themes_.size() && !stored.empty(); ++i)
        if (themes_[i].rawValue == stored) {
            position = static_cast<guint>(i + 2);
            break;
        }
    // An id of no theme selects nothing and stays stored.
    if (darkTheme_->get_selected() == position) return;
    // Keeps the handler from writing back the value that was just read.
    showing_ = true;
    darkTheme_->set_selected(position);
    showing_ = false;
}

std::vector<std::string> AppearanceSettingsPane::problems() const {
    std::vector<std::string> texts;
    // A hidden row means there are no problems to show, so the list is empty.
    if (!problemRow_->get_visible()) return texts;
    for (auto* row = problemList_->get_first_child(); row; row = row->get_next_sibling())
        if (auto* label = dynamic_cast<Gtk::Label*>(row->get_last_child())) texts.emplace_back(label->get_text());
    return texts;
}

void AppearanceSettingsPane::newTheme() {
    // The new theme reaches the lists through the folder's watch.
    const auto file = services_.user.newTheme(services_.views.library.current());
    // Without a file there is nothing to show, and the file manager stays closed.
    if (file) showInFileManager(*file);
}

void AppearanceSettingsPane::openFolder() {
    const auto& folder = services_.user.folder();
    // A failure to create the folder is not reported here; the launch below still runs and logs
    // its own error.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (uri && !g_app_info_launch_default_for_uri(uri, nullptr, &error))
        g_warning("cannot open the Themes folder: %s", error ? error->message : "");
    // Both calls accept null, so this cleanup serves every path above.
    g_clear_error(&error);
    g_free(uri);
}

}  // namespace tovra
