// FilesSettingsPane.cpp
#include "files/FilesSettingsPane.hpp"

#include <glibmm/miscutils.h>
#include <gtkmm.h>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/GroupedForm.hpp"

namespace tovra {

// Builds the Files settings from one static table whose rows name a section, a control and the key
// it edits. The form takes the table and calls addSaveIn for the custom quick-note row, which has
// a folder label and two buttons. Those buttons' handlers write only to the defaults; the label is
// refreshed by showSaveIn, run from the defaults' change signal. An empty stored folder stands for
// no fixed choice throughout.
const PaneTable& FilesSettingsPane::table() {
    using C = PaneControl;
    using R = PaneRule::Kind;
    // Made at the first call and shared by all panes after that, so it must hold nothing that
    // belongs to one pane.
    static const PaneTable table{
        {{"Sidebar"}, {"Quick Notes"}, {"Dropped Files"}},
        {
            {"Sidebar", "Show", C::picker, "treeFilter",
             {{"Markdown and text files", "supported"}, {"All files", "all"}, {"Files matching", "custom"}},
             "supported", "Other files open in their own apps."},
            {"Sidebar", "Names", C::field, "treeFilterPatterns", {}, "*.md, *.markdown, *.txt",
             "Separate patterns with commas. Folders are always shown.",
             {R::hiddenUnless, "treeFilter", "custom", "supported"}, "*.md, *.txt"},
            {"Sidebar", "Show hidden files", C::toggle, "showHiddenFiles", {}, false},
            {"Sidebar", "Show tags", C::toggle, "showTagsSection", {}, true},
            {"Sidebar", "Ask before moving files to the Trash", C::toggle, "confirmTrash", {}, false,
             "Use Edit ▸ Undo to restore files."},
            {"Quick Notes", "Make a quick note with Ctrl+Alt+N in any app", C::toggle, "quickNoteShortcut", {}, true},
            {"Quick Notes", "Show in menu bar", C::toggle, "quickNoteMenuBar", {}, false},
            {"Quick Notes", "Save in", C::custom, "quickNoteFolder", {}, ""},
            {"Dropped Files", "Dropped Markdown files", C::picker, "dropMarkdown",
             {{"Open", "open"}, {"Insert a link", "link"}, {"", nullptr}, {"Ask Each Time", "ask"}}, "open"},
        }};
    return table;
}

// form_ is the last member declared, so the widget pointers are already null-initialised if the
// form calls addSaveIn while it is being constructed. Declared earlier, it could have the pointers
// reset after addSaveIn had set them.
FilesSettingsPane::FilesSettingsPane(Defaults& defaults, int width, Hooks hooks)
    : defaults_(defaults),
      hooks_(std::move(hooks)),
      form_(defaults, width, table(), [this](const PaneRow& row, FormSection& section) { addSaveIn(row, section); }) {
    changed_ = defaults_.signalChanged().connect([this] { showSaveIn(); });
    // The signal reports only later changes, so the first text is set here.
    showSaveIn();
}

// The slot holds a plain this; left connected, a later change of the defaults would call into a
// destroyed pane.
FilesSettingsPane::~FilesSettingsPane() { changed_.disconnect(); }

void FilesSettingsPane::addSaveIn(const PaneRow& row, FormSection& section) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->set_valign(Gtk::Align::CENTER);
    folderText_ = Gtk::make_managed<Gtk::Label>();
    // Cutting in the middle keeps both the start of the path and the folder's own name in view.
    folderText_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    folderText_->set_single_line_mode(true);
    folderText_->set_hexpand(true);
    folderText_->set_xalign(1);
    folderText_->add_css_class("dim-label");
    choose_ = Gtk::make_managed<Gtk::Button>(Localization::title("Choose…"));
    useDefault_ = Gtk::make_managed<Gtk::Button>(Localization::title("Use Default"));
    choose_->signal_clicked().connect([this] { chooseQuickNoteFolder(); });
    // Use Default stores an empty string, which showSaveIn reads as no folder chosen.
    useDefault_->signal_clicked().connect([this] { defaults_.set(keys::quickNoteFolder, std::string()); });
    line->append(*folderText_);
    line->append(*choose_);
    line->append(*useDefault_);
    auto& box = section.addRow(Localization::title(row.label), *line);
    // The label takes what the text does not need.
    line->set_hexpand(true);
    form_.add(row.key, *line, box);
}

void FilesSettingsPane::showSaveIn() {
    // There is no label until addSaveIn has run for the custom row.
    if (!folderText_) return;
    const auto folder = defaults_.get(keys::quickNoteFolder);
    const auto home = hooks_.home.empty() ? std::filesystem::path(Glib::get_home_dir()) : hooks_.home;
    folderText_->set_text(folder.empty() ? Localization::title("Current or last folder") : withTilde(folder, home));
    // With nothing stored there is nothing to reset, so Use Default is hidden.
    useDefault_->set_visible(!folder.empty());
}

void FilesSettingsPane::chooseQuickNoteFolder() {
    FileChooserOptions options;
    options.parent = hooks_.parent ? hooks_.parent() : nullptr;
    options.accept = Localization::title("Choose");
    if (hooks_.quickNoteFolder) options.startFolder = hooks_.quickNoteFolder();
    // The answer may come after the pane is gone. alive_ dies with the pane, so the weak pointer
    // then fails to lock and this is not touched.
    auto done = [this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::filesystem::path> folder) {
        if (alive.lock()) quickNoteFolderChosen(folder);
    };
    if (hooks_.chooseFolder) hooks_.chooseFolder(options, std::move(done));
    else chooseFolder(options, std::move(done));
}

void FilesSettingsPane::quickNoteFolderChosen(const std::optional<std::filesystem::path>& folder) {
    // A cancelled chooser gives no folder. An empty path is refused too, since storing it would
    // act like Use Default.
    if (!folder || folder->empty()) return;
    // The full path: the quick-note service expands a "~" itself, but needs none.
    defaults_.set(keys::quickNoteFolder, folder->string());
}

}  // namespace tovra
