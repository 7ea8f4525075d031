// ExportProfileEditor.cpp
#include "export/ExportProfileEditor.hpp"

#include <glib.h>
#include <gtkmm.h>

#include "export/ExportProfiles.hpp"
#include "shell/Localization.hpp"
#include "ui/FileChooser.hpp"
#include "ui/GroupedForm.hpp"

namespace tovra {

namespace {

// Shows a modal window that edits a working copy of one export profile. open() constructs the
// editor and then builds the window; from there each control writes its own key into profile_ as
// the user changes it, and format and destination also refresh which rows are visible. Nothing
// reaches the opener until Done passes the copy to the save hook, so cancelling just drops it.
// Every way out ends in close(), where closing_ lets the closed hook run at most once. The opener
// has to keep the returned pointer, because the handlers hold no strong reference to the editor.
constexpr int kMaxLines = 4;
constexpr int kButtonPadding = 20;
constexpr int kTextWidth = 260;

// The id is what the profile stores; the title is the English text that is localized for the list.
struct Destination {
    const char* id;
    const char* title;
};
constexpr Destination kDestinations[] = {{"ask", "Ask where"}, {"beside", "Beside the document"}, {"folder", "A folder"}};

// The fallback stands in only for display and comparison; it is not written into the profile.
std::string text(const ExportProfile& profile, const char* key, const char* fallback = "") {
    return ExportProfiles::value(profile, key).value_or(fallback);
}

// The control is managed, so the container it is added to owns it and the returned reference needs
// no delete.
Gtk::DropDown& dropDown(const std::vector<std::string>& titles) {
    std::vector<Glib::ustring> labels(titles.begin(), titles.end());
    auto* control = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(labels));
    control->set_valign(Gtk::Align::CENTER);
    return *control;
}

// The path with the home folder written "~", as the user thinks of it.
std::string abbreviated(const std::string& path) {
    // The added slash keeps a sibling from matching: with home "/home/al", "/home/al/Docs" becomes
    // "~/Docs" while "/home/alice" stays as it is. A home of "/" shortens nothing.
    const std::string home = g_get_home_dir();
    if (!home.empty() && home != "/" && (path == home || path.starts_with(home + "/"))) return "~" + path.substr(home.size());
    return path;
}

}  // namespace

std::shared_ptr<ExportProfileEditor> ExportProfileEditor::open(ExportProfile profile, std::vector<ThemeChoice> themes,
                                                               Gtk::Window* parent, Hooks hooks) {
    std::shared_ptr<ExportProfileEditor> editor(new ExportProfileEditor(std::move(profile), std::move(themes), std::move(hooks)));
    // Kept out of the constructor because build() calls weak_from_this(), which yields an empty
    // pointer until a shared_ptr owns the object.
    editor->build(parent);
    return editor;
}

ExportProfileEditor::ExportProfileEditor(ExportProfile profile, std::vector<ThemeChoice> themes, Hooks hooks)
    : profile_(std::move(profile)), themes_(std::move(themes)), hooks_(std::move(hooks)) {}

ExportProfileEditor::~ExportProfileEditor() {
    // Set before hiding so that a close() reached from here returns at once; destroying the editor
    // does not run the closed hook.
    closing_ = true;
    if (window_) window_->hide();
}

// A profile without a format is shown as PDF, but the key stays absent until the user picks a
// format.
std::string ExportProfileEditor::shownFormat() const { return text(profile_, "format", "pdf"); }

// Every control gets its initial value before its change handler is connected, so filling the form
// writes nothing into profile_. A stored value that no list offers therefore survives until the
// user chooses another.
void ExportProfileEditor::build(Gtk::Window* parent) {
    window_ = std::make_unique<Gtk::Window>();
    auto& window = *window_;
    window.set_title(Localization::title("Export Profile"));
    window.set_modal(true);
    window.set_resizable(false);
    window.set_default_size(kWidth, -1);
    if (parent) window.set_transient_for(*parent);
    // window_ owns the window, so a close request may only hide it; the object lives as long as
    // the editor.
    window.set_hide_on_close(true);
    // For the folder chooser, whose answer can arrive after the editor is gone.
    const std::weak_ptr<ExportProfileEditor> weak = weak_from_this();

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content->set_size_request(kWidth, -1);
    window.set_child(*content);
    GroupedForm form(kWidth);
    content->append(form.widget());
    auto& section = form.addSection();
    auto& c = controls_;

    // Each control writes its key when the user changes it, even to the text shown before.
    c.name = Gtk::make_managed<Gtk::Entry>();
    c.name->set_text(text(profile_, "name"));
    c.name->set_activates_default(true);
    c.name->signal_changed().connect([this] { profile_["name"] = controls_.name->get_text().raw(); });
    section.addRow(Localization::title("Name"), *c.name);

    std::vector<std::string> titles;
    // Stays invalid when the stored format is not in the list, and the list then shows no
    // selection.
    guint formatAt = GTK_INVALID_LIST_POSITION;
    const auto& formats = ExportProfiles::formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        titles.push_back(formats[i].title);
        if (formats[i].id == shownFormat()) formatAt = static_cast<guint>(i);
    }
    c.format = &dropDown(titles);
    c.format->set_selected(formatAt);
    c.format->property_selected().signal_changed().connect([this] {
        const auto at = controls_.format->get_selected();
        // Also catches the "no selection" position, which is the largest guint.
        if (at >= ExportProfiles::formats().size()) return;
        profile_["format"] = ExportProfiles::formats()[at].id;
        showFields();
    });
    section.addRow(Localization::title("Format"), *c.format);

    // Row 0 stands for no theme of its own, so theme i sits at row i + 1. With themes a and b, a
    // stored "b" selects row 2, and choosing row 2 reads themes_[1].
    titles = {Localization::title("The document’s")};
    // An empty or absent theme means row 0; a named one starts as not found, and the loop looks
    // only in that case.
    guint themeAt = text(profile_, "theme").empty() ? 0 : GTK_INVALID_LIST_POSITION;
    for (std::size_t i = 0; i < themes_.size(); ++i) {
        titles.push_back(themes_[i].label);
        if (themeAt == GTK_INVALID_LIST_POSITION && themes_[i].id == text(profile_, "theme")) themeAt = static_cast<guint>(i + 1);
    }
    c.theme = &dropDown(titles);
    c.theme->set_selected(themeAt);
    c.theme->property_selected().signal_changed().connect([this] {
        const auto at = controls_.theme->get_selected();
        // A position equal to the number of themes is valid here, because row 0 shifts the list by
        // one.
        if (at == GTK_INVALID_LIST_POSITION || at > themes_.size()) return;
        // Row 0 stores an empty string, which reads back the same as an absent key.
        profile_["theme"] = at == 0 ? std::string() : themes_[at - 1].id;
    });
    c.themeRow = &section.addRow(Localization::title("Theme"), *c.theme);

    titles.clear();
    guint destinationAt = GTK_INVALID_LIST_POSITION;
    for (std::size_t i = 0; i < std::size(kDestinations); ++i) {
        titles.push_back(Localization::title(kDestinations[i].title));
        if (text(profile_, "destination", "ask") == kDestinations[i].id) destinationAt = static_cast<guint>(i);
    }
    c.destination = &dropDown(titles);
    c.destination->set_selected(destinationAt);
    c.destination->property_selected().signal_changed().connect([this] {
        const auto at = controls_.destination->get_selected();
        if (at >= std::size(kDestinations)) return;
        profile_["destination"] = kDestinations[at].id;
        showFields();
    });
    section.addRow(Localization::title("Save to"), *c.destination);

    auto* folderBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    c.folder = Gtk::make_managed<Gtk::Label>();
    c.folder->add_css_class("dim-label");
    c.folder->set_single_line_mode(true);
    // Cutting the middle keeps both the start of the path and the folder's own name in view.
    c.folder->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    c.folder->set_max_width_chars(28);
    c.folder->set_xalign(1);
    c.chooseFolder = Gtk::make_managed<Gtk::Button>(Localization::title("Choose…"));
    c.chooseFolder->signal_clicked().connect([weak] {
        // The strong reference keeps the editor alive while the hook or the chooser call runs.
        const auto self = weak.lock();
        if (!self) return;
        auto chosen = [weak](std::optional<std::filesystem::path> folder) {
            const auto self = weak.lock();
            // No folder means nothing was chosen, so the earlier folder stays.
            if (!self || !folder) return;
            self->profile_["folder"] = folder->string();
            self->showFolder();
        };
        // The hook replaces the built-in chooser and gets the same callback, so both ways end in
        // the same update.
        if (self->hooks_.chooseFolder) return self->hooks_.chooseFolder(self->window_.get(), std::move(chosen));
        FileChooserOptions options;
        options.title = Localization::title("Choose…");
        options.parent = self->window_.get();
        const auto current = ExportProfiles::value(self->profile_, "folder");
        if (current && !current->empty()) options.startFolder = std::filesystem::path(*current);
        tovra::chooseFolder(options, std::move(chosen));
    });
    folderBox->append(*c.folder);
    folderBox->append(*c.chooseFolder);
    c.folderRow = &section.addRow(Localization::title("Folder"), *folderBox);

    // The HTML fields grow with their text up to four lines, then scroll.
    const auto htmlField = [&](const char* key, const char* placeholder, Gtk::TextView*& view) {
        // view refers to the pointer in controls_, so this assignment also fills that field. The
        // change handler below copies the pointer itself and does not depend on the reference.
        view = Gtk::make_managed<Gtk::TextView>();
        view->set_monospace(true);
        view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        // Tab then moves to the next control instead of entering a tab character.
        view->set_accepts_tab(false);
        view->get_buffer()->set_text(text(profile_, key));
        // A text view has no placeholder of its own, so a label laid over it serves as one.
        auto* hint = Gtk::make_managed<Gtk::Label>(placeholder);
        hint->add_css_class("dim-label");
        hint->add_css_class("monospace");
        hint->set_xalign(0);
        hint->set_ellipsize(Pango::EllipsizeMode::END);
        // Clicks pass through the label to the text view underneath.
        hint->set_can_target(false);
        hint->set_valign(Gtk::Align::START);
        // Needed once here, because the handler below runs only on later changes.
        hint->set_visible(view->get_buffer()->get_char_count() == 0);
        view->get_buffer()->signal_changed().connect([this, key, view, hint] {
            profile_[key] = view->get_buffer()->get_text().raw();
            hint->set_visible(view->get_buffer()->get_char_count() == 0);
        });
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        overlay->set_child(*view);
        overlay->add_overlay(*hint);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        // Lets the scroller ask for its content's height, which makes the field grow until the
        // maximum set below.
        scroller->set_propagate_natural_height(true);
        scroller->set_has_frame(true);
        Pango::FontDescription mono("monospace");
        const auto metrics = view->get_pango_context()->get_metrics(mono);
        // Pango measures in units of 1/1024 pixel: an ascent of 14336 and a descent of 4096 give
        // 18 pixels, and so a maximum height of 18 * 4 + 6 = 78. The lower bound of 1 keeps the
        // height positive if the font reports no metrics.
        const int line = std::max(1, (metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE);
        scroller->set_max_content_height(line * kMaxLines + 6);
        scroller->set_size_request(kTextWidth, -1);
        scroller->set_child(*overlay);
        // Wrapping the literal in a std::string compares the text; two char pointers would compare
        // addresses.
        auto& row = section.addRow(Localization::title(key == std::string("head") ? "Add to <head>" : "Add to <body>"), *scroller);
        scroller->set_hexpand(true);
        scroller->set_halign(Gtk::Align::FILL);
        // One line high while empty, whatever the height of the wrapped label beside it.
        scroller->set_valign(Gtk::Align::CENTER);
        return &row;
    };
    c.headRow = htmlField("head", R"(<link rel="stylesheet" href="…">)", c.head);
    c.bodyRow = htmlField("body", R"(<script src="…"></script>)", c.body);

    c.pandocArgs = Gtk::make_managed<Gtk::Entry>();
    c.pandocArgs->add_css_class("monospace");
    c.pandocArgs->set_placeholder_text("--toc --reference-doc=…");
    c.pandocArgs->set_text(text(profile_, "pandocArgs"));
    c.pandocArgs->set_activates_default(true);
    c.pandocArgs->set_size_request(kTextWidth, -1);
    c.pandocArgs->signal_changed().connect([this] { profile_["pandocArgs"] = controls_.pandocArgs->get_text().raw(); });
    c.pandocRow = &section.addRow(Localization::title("Pandoc arguments"), *c.pandocArgs,
                                  Localization::title("Added to Pandoc’s command line as written."));

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_margin_start(kButtonPadding);
    buttons->set_margin_end(kButtonPadding);
    buttons->set_margin_bottom(kButtonPadding);
    c.deleteButton = Gtk::make_managed<Gtk::Button>(Localization::title("Delete Profile"));
    c.deleteButton->add_css_class("destructive-action");
    c.deleteButton->set_hexpand(true);
    c.deleteButton->set_halign(Gtk::Align::START);
    c.cancelButton = Gtk::make_managed<Gtk::Button>(Localization::title("Cancel"));
    c.doneButton = Gtk::make_managed<Gtk::Button>(Localization::title("Done"));
    c.doneButton->add_css_class("suggested-action");
    buttons->append(*c.deleteButton);
    buttons->append(*c.cancelButton);
    buttons->append(*c.doneButton);
    content->append(*buttons);
    // Enter in the name or Pandoc field activates this button, since both entries activate the
    // default. In the HTML fields Enter adds a line.
    window.set_default_widget(*c.doneButton);
    c.deleteButton->signal_clicked().connect([this] { deleteProfile(); });
    c.cancelButton->signal_clicked().connect([this] { cancel(); });
    c.doneButton->signal_clicked().connect([this] { done(); });

    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::LOCAL);
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                             Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                 cancel();
                                                 // True marks the key as handled, so it goes no
                                                 // further.
                                                 return true;
                                             })));
    window.add_controller(keys);
    // The window's close button cancels.
    window.signal_close_request().connect(
        [this] {
            // close() notifies the opener; returning false then lets GTK's own handling go on,
            // which hides the window because of hide_on_close.
            close();
            return false;
        },
        false);

    // Runs before the window is presented, so it first appears with only the rows that fit the
    // profile.
    showFields();
    window.present();
    c.name->grab_focus();
}

// Only visibility changes: a hidden row keeps its value in profile_, so going from HTML to PDF and
// back loses no head or body text. For "docx" the theme, head, body and Pandoc rows are all
// hidden.
void ExportProfileEditor::showFields() {
    const auto format = shownFormat();
    auto& c = controls_;
    c.themeRow->set_visible(format == "html" || format == "pdf" || format == "png");
    c.headRow->set_visible(format == "html" || format == "plainHTML");
    c.bodyRow->set_visible(format == "html" || format == "plainHTML");
    c.pandocRow->set_visible(format.starts_with("pandoc:"));
    // Needs no "ask" fallback, because an absent destination differs from "folder" just the same.
    c.folderRow->set_visible(text(profile_, "destination") == "folder");
    showFolder();
}

void ExportProfileEditor::showFolder() {
    const auto folder = ExportProfiles::value(profile_, "folder");
    controls_.folder->set_text(folder ? abbreviated(*folder) : Localization::title("None"));
    // The label may be abbreviated and cut, so the tooltip carries the full path.
    if (folder) controls_.folder->set_tooltip_text(*folder);
}

void ExportProfileEditor::done() {
    // Keeps a second activation from saving again once the window is closing.
    if (closing_) return;
    // The save comes before close(), so the opener has the new profile when the closed hook runs.
    if (hooks_.save) hooks_.save(profile_);
    close();
}

void ExportProfileEditor::cancel() { close(); }

void ExportProfileEditor::deleteProfile() {
    if (closing_) return;
    // The hook gets no argument, so the opener has to know which profile this editor was opened
    // for.
    if (hooks_.remove) hooks_.remove();
    close();
}

void ExportProfileEditor::close() {
    if (closing_) return;
    // Set before hiding, so that a nested call caused by the hiding returns at the check above.
    closing_ = true;
    window_->hide();
    // Runs for every outcome and after any save or remove hook; it does not tell which one it was.
    if (hooks_.closed) hooks_.closed();
}

}  // namespace tovra
