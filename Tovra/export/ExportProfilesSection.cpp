// ExportProfilesSection.cpp
#include "export/ExportProfilesSection.hpp"

#include <gtkmm.h>

#include "export/ExportProfiles.hpp"
#include "settings/Defaults.hpp"
#include "shell/Localization.hpp"
#include "ui/GroupedForm.hpp"

namespace tovra {

ExportProfilesSection::ExportProfilesSection(Defaults& defaults, Hooks hooks)
    : defaults_(defaults), hooks_(std::move(hooks)), profiles_(ExportProfiles::read(defaults)) {
    GroupedForm::installStyle();
    section_ = std::make_unique<FormSection>(Localization::title("Profiles"),
                                             Localization::title("Profiles appear in File ▸ Export To."));
    list_ = Gtk::make_managed<Gtk::ListBox>();
    list_->set_selection_mode(Gtk::SelectionMode::NONE);
    // The list sits in the form's group, on its background.
    list_->set_name("tovra-profiles");
    // The static makes this run once per process, so further sections do not add the same style to
    // the display again.
    static const auto style = [] {
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data("#tovra-profiles { background: transparent; }");
        if (const auto display = Gdk::Display::get_default())
            Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return provider;
    }();
    (void)style;
    section_->addWidget(*list_);
    auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    add_ = Gtk::make_managed<Gtk::Button>(Localization::title("Add Profile…"));
    add_->set_hexpand(true);
    add_->set_halign(Gtk::Align::END);
    add_->signal_clicked().connect([this] { add(); });
    addRow->append(*add_);
    section_->addWidget(*addRow);
    // Connected only once the list exists, because follow() may call showRows(), which uses it.
    stored_ = defaults_.signalChanged().connect([this] { follow(); });
    showRows();
}

ExportProfilesSection::~ExportProfilesSection() {
    // Both handlers capture `this`, and the settings outlive the section, so neither may stay
    // connected past this point.
    stored_.disconnect();
    release_.disconnect();
}

Gtk::Widget& ExportProfilesSection::widget() { return section_->widget(); }

// Makes every row anew. Each Edit… button holds the position it was made with, so the rows must be
// rebuilt whenever profiles are added, removed or replaced.
void ExportProfilesSection::showRows() {
    while (auto* row = list_->get_row_at_index(0)) list_->remove(*row);
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* name = Gtk::make_managed<Gtk::Label>(ExportProfiles::value(profiles_[i], "name").value_or(""));
        name->set_xalign(0);
        name->set_hexpand(true);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        auto* format = Gtk::make_managed<Gtk::Label>(ExportProfiles::formatTitle(ExportProfiles::value(profiles_[i], "format")));
        format->add_css_class("dim-label");
        auto* edit = Gtk::make_managed<Gtk::Button>(Localization::title("Edit…"));
        edit->signal_clicked().connect([this, i] { this->edit(i); });
        box->append(*name);
        box->append(*format);
        box->append(*edit);
        list_->append(*box);
    }
    list_->set_visible(!profiles_.empty());
}

void ExportProfilesSection::changed() {
    // `profiles_` already holds the change when it is stored, so a follow() set off by the write
    // finds both lists equal and returns. That is why the rows are shown here explicitly.
    ExportProfiles::write(defaults_, profiles_);
    showRows();
}

void ExportProfilesSection::follow() {
    auto stored = ExportProfiles::read(defaults_);
    // The signal covers settings other than the profiles too; without this test each of them would
    // rebuild the rows.
    if (stored == profiles_) return;
    profiles_ = std::move(stored);
    showRows();
}

void ExportProfilesSection::add() {
    profiles_.push_back(ExportProfiles::added(profiles_.size()));
    changed();
    // While another editor is open, edit() returns at once: the new profile is still stored and
    // listed, but no window opens on it.
    edit(profiles_.size() - 1);
}

void ExportProfilesSection::edit(std::size_t position) {
    // `editing_` allows one editor at a time.
    if (position >= profiles_.size() || editing_) return;
    // Null when the section is not inside a window; the editor is then opened without a parent.
    auto* parent = dynamic_cast<Gtk::Window*>(widget().get_root());
    editing_ = position;
    ExportProfileEditor::Hooks hooks;
    // Positions are checked again: the list may have been replaced while the editor was open.
    hooks.save = [this, position](ExportProfile profile) {
        if (position >= profiles_.size()) return;
        profiles_[position] = std::move(profile);
        changed();
    };
    hooks.remove = [this, position] {
        if (position >= profiles_.size()) return;
        // Later profiles move down by one: after removing position 1 of three, the former position
        // 2 is at 1. changed() then gives the buttons their new positions.
        profiles_.erase(profiles_.begin() + static_cast<std::ptrdiff_t>(position));
        changed();
    };
    hooks.closed = [this] {
        // Cleared at once, so editor() answers null and another profile can be edited before the
        // old editor object is gone.
        editing_.reset();
        // The editor is still in its own handler: it goes on the next turn.
        release_.disconnect();
        // Returning false makes the idle handler run once.
        release_ = Glib::signal_idle().connect([this] {
            // If another editor was opened in the meantime, `editor_` is that one and must be
            // kept.
            if (!editing_) editor_.reset();
            return false;
        });
    };
    hooks.chooseFolder = hooks_.chooseFolder;
    // Drops a release still waiting from the previous editor, which the assignment below lets go
    // of anyway.
    release_.disconnect();
    // The themes are asked for at every opening, so the picker shows those present now. The editor
    // works on its own copy, and the list changes only through the hooks.
    editor_ = ExportProfileEditor::open(profiles_[position], hooks_.themes ? hooks_.themes() : std::vector<ThemeChoice>{},
                                        parent, std::move(hooks));
}

}  // namespace tovra
