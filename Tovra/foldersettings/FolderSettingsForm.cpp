// FolderSettingsForm.cpp - the form's rows, and keeping the widgets and the model in step.
#include "foldersettings/FolderSettingsForm.hpp"

#include <gtkmm.h>

#include "folders/WorkspaceFolderSettings.hpp"
#include "foldersettings/FolderSettingsLimits.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// The label is managed: the container it is added to owns it, so the caller has to place it in
// one. The same goes for the entry and grid helpers below.
Gtk::Label& rowLabel(const char* english) {
    auto* label = Gtk::make_managed<Gtk::Label>(Localization::title(english));
    label->set_halign(Gtk::Align::START);
    label->set_hexpand(true);
    return *label;
}

Gtk::Entry& rowEntry(const char* placeholder) {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_placeholder_text(Localization::title(placeholder));
    entry->set_width_chars(kFieldWidthChars);
    // Return in the field presses the window's default widget, which is Save only after
    // `setDefaultIn` has been called.
    entry->set_activates_default(true);
    return *entry;
}

Gtk::Grid& rows() {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(kRowSpacing);
    grid->set_column_spacing(kColumnSpacing);
    return *grid;
}

}  // namespace

// The model is built first because `build` fills the widgets from it. The content goes before the
// model on destruction, so its signal handlers do not outlive what they use.
FolderSettingsForm::FolderSettingsForm(const std::filesystem::path& root)
    : model_(std::make_unique<WorkspaceFolderSettings>(root)),
      content_(std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, kRowSpacing)) {
    build();
}

// Defined here, where the model and `Gtk::Box` are complete types; the header only declares them,
// and `unique_ptr` needs the full type to delete.
FolderSettingsForm::~FolderSettingsForm() = default;

// Creates the widgets from top to bottom, then connects their signals, and fills them from the
// model last.
void FolderSettingsForm::build() {
    auto& box = *content_;
    widgets_.content = &box;
    box.set_size_request(kFormWidth, -1);
    box.set_halign(Gtk::Align::CENTER);
    box.set_margin(kMargin);

    auto* header = Gtk::make_managed<Gtk::Label>(Localization::title("Notes and Templates"));
    header->set_halign(Gtk::Align::START);
    header->add_css_class("heading");
    box.append(*header);

    auto& fields = rows();
    widgets_.inbox = &rowEntry("Project folder");
    widgets_.templates = &rowEntry("Project folder");
    fields.attach(rowLabel("Quick notes folder"), 0, 0);
    fields.attach(*widgets_.inbox, 1, 0);
    fields.attach(rowLabel("Templates folder"), 0, 1);
    fields.attach(*widgets_.templates, 1, 1);
    auto& daily = rowLabel("Use these daily note settings");
    widgets_.useDailyNotes = Gtk::make_managed<Gtk::Switch>();
    widgets_.useDailyNotes->set_halign(Gtk::Align::END);
    // The tooltip goes on both label and switch, so it shows over either. The casts give the list
    // one common element type.
    for (Gtk::Widget* widget : {static_cast<Gtk::Widget*>(&daily), static_cast<Gtk::Widget*>(widgets_.useDailyNotes)})
        widget->set_tooltip_text(Localization::title("Use these daily note settings instead of Obsidian’s."));
    fields.attach(daily, 0, 2);
    fields.attach(*widgets_.useDailyNotes, 1, 2);
    box.append(fields);

    // The daily rows slide away with the switch; their values stay in the model and are saved.
    auto& dailyFields = rows();
    widgets_.journal = &rowEntry("Project folder");
    widgets_.dailyTemplate = &rowEntry("Daily.md");
    widgets_.dailyTemplate->set_tooltip_text(
        Localization::title("A file in the Templates folder; leave blank for an empty daily note."));
    dailyFields.attach(rowLabel("Daily notes folder"), 0, 0);
    dailyFields.attach(*widgets_.journal, 1, 0);
    dailyFields.attach(rowLabel("Daily template"), 0, 1);
    dailyFields.attach(*widgets_.dailyTemplate, 1, 1);
    // A revealer starts out closed, so the daily rows stay hidden until the model or the switch
    // opens them.
    widgets_.dailyRows = Gtk::make_managed<Gtk::Revealer>();
    widgets_.dailyRows->set_child(dailyFields);
    box.append(*widgets_.dailyRows);

    // Shown verbatim: the core's message or the system's text, never looked up.
    widgets_.error = Gtk::make_managed<Gtk::Label>();
    widgets_.error->add_css_class("error");
    widgets_.error->set_wrap(true);
    widgets_.error->set_xalign(0);
    widgets_.error->set_selectable(true);
    box.append(*widgets_.error);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kColumnSpacing);
    buttons->set_halign(Gtk::Align::END);
    widgets_.revert = Gtk::make_managed<Gtk::Button>(Localization::title("Revert"));
    widgets_.save = Gtk::make_managed<Gtk::Button>(Localization::title("Save"));
    widgets_.save->add_css_class("suggested-action");
    buttons->append(*widgets_.revert);
    buttons->append(*widgets_.save);
    box.append(*buttons);

    auto* footer = Gtk::make_managed<Gtk::Label>(
        Localization::title("Paths are relative to this folder. New document folders are created when used."));
    footer->add_css_class("dim-label");
    footer->set_wrap(true);
    footer->set_xalign(0);
    box.append(*footer);

    // Ties an entry to one string field of the settings through a member pointer. `entry` and
    // `field` are copied into the handler because they are gone when `bind` returns, long before
    // the user types.
    const auto bind = [this](Gtk::Entry* entry, std::string TovraCore::WorkspaceSettings::*field) {
        entry->signal_changed().connect([this, entry, field] {
            // `showModel` sets the texts too, and that fires this signal. Without the check,
            // filling the form would write back into the model as if the user had typed.
            if (showing_) return;
            model_->fields().*field = entry->get_text();
            updateButtons();
        });
    };
    bind(widgets_.inbox, &TovraCore::WorkspaceSettings::inbox);
    bind(widgets_.templates, &TovraCore::WorkspaceSettings::templates);
    bind(widgets_.journal, &TovraCore::WorkspaceSettings::journal);
    bind(widgets_.dailyTemplate, &TovraCore::WorkspaceSettings::dailyTemplate);
    widgets_.useDailyNotes->property_active().signal_changed().connect([this] {
        const bool on = widgets_.useDailyNotes->get_active();
        // Comes before the `showing_` check so that the rows follow the switch whoever moved it;
        // only the write to the model is kept for the user's own change.
        widgets_.dailyRows->set_reveal_child(on);
        if (showing_) return;
        model_->fields().useDailyNotes = on;
        updateButtons();
    });
    widgets_.revert->signal_clicked().connect([this] {
        model_->reload();
        showModel();
    });
    widgets_.save->signal_clicked().connect([this] {
        // The form is shown again whether or not saving worked: a failure then brings up its error
        // text, and the buttons follow the model's new state.
        model_->save();
        showModel();
    });
    // GTK sends this signal each time the box is mapped, not just the first time, so `appeared`
    // can be called repeatedly and the widgets are refreshed after each call.
    box.signal_map().connect([this] {
        model_->appeared();
        showModel();
    });
    showModel();
}

void FolderSettingsForm::setDefaultIn(Gtk::Window& window) { window.set_default_widget(*widgets_.save); }

// The one way from the model to the widgets, used after building, mapping, Revert and Save. Typing
// does not pass through here but only updates the buttons.
void FolderSettingsForm::showModel() {
    showing_ = true;
    const auto& fields = model_->fields();
    const auto put = [](Gtk::Entry* entry, const std::string& text) {
        // Setting a text moves the cursor, so a field that already holds the right value is left
        // alone, for instance the one being edited when Return saves.
        if (entry->get_text().raw() != text) entry->set_text(text);
    };
    put(widgets_.inbox, fields.inbox);
    put(widgets_.templates, fields.templates);
    put(widgets_.journal, fields.journal);
    put(widgets_.dailyTemplate, fields.dailyTemplate);
    widgets_.useDailyNotes->set_active(fields.useDailyNotes);
    // Set directly as well, since the switch sends no signal when its state does not change.
    widgets_.dailyRows->set_reveal_child(fields.useDailyNotes);
    showing_ = false;
    const auto& error = model_->error();
    widgets_.error->set_text(error ? *error : std::string());
    // Hidden when there is no error, so the empty label takes no space between the fields and the
    // buttons.
    widgets_.error->set_visible(error.has_value());
    updateButtons();
}

// The model alone decides what is possible, so this has to run after each change to its fields or
// the buttons would show an old state.
void FolderSettingsForm::updateButtons() {
    widgets_.revert->set_sensitive(model_->canRevert());
    widgets_.save->set_sensitive(model_->canSave());
}

}  // namespace tovra
