// ImagesSettingsPane.cpp
#include "images/ImagesSettingsPane.hpp"

#include <glibmm/miscutils.h>
#include <gtkmm.h>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/PrefControls.hpp"

namespace tovra {

// Describes the image settings as one table and lets a generic form build them, with the custom
// folder row as the exception. For that row the form calls back into the pane, which makes a text
// field with a button beside it. The button opens a folder chooser, and the chosen folder is
// written to the same setting the field edits.
const PaneTable& ImagesSettingsPane::table() {
    using C = PaneControl;
    using R = PaneRule::Kind;
    // Built once and shared by all panes. A rule names its kind, the setting it watches, the value
    // to compare and a value that matches the watched row's own fallback; change those two
    // together. With nothing set, "assetsFolder" counts as "perFile", which is not "custom", so
    // the Folder row starts hidden; "imageUploader" counts as "none", so "Upload pasted images"
    // starts greyed.
    static const PaneTable table{
        {{"Images", "Hold Ctrl+Shift while dropping to insert a link.", "Pasted images are always copied."},
         {"Upload"}},
        {
            {"Images", "Save images to", C::picker, "assetsFolder",
             {{"Name.assets folder", "perFile"},
              {"Shared assets folder", "shared"},
              {"The document’s folder", "document"},
              {"Custom folder", "custom"}},
             "perFile"},
            {"Images", "Folder", C::custom, "assetsCustomPath", {}, "", nullptr,
             {R::hiddenUnless, "assetsFolder", "custom", "perFile"}, "./images or ${filename}.images"},
            {"Images", "Copy dropped images", C::toggle, "copyDroppedImages", {}, true},
            {"Images", "Download web images", C::toggle, "downloadWebImages", {}, false},
            {"Images", "Use relative paths", C::toggle, "imagePathsRelative", {}, true},
            {"Images", "Start relative paths with “./”", C::toggle, "imagePathsDot", {}, false, nullptr,
             {R::greyedWhen, "imagePathsRelative", false, true}},
            {"Upload", "Upload with", C::picker, "imageUploader",
             {{"None", "none"},
              {"", nullptr},
              {"uPic", "upic", true},
              {"PicGo", "picgo", true},
              {"PicGo-Core (picgo)", "picgo-core", true},
              {"A command", "command"}},
             "none", "Adds Upload Image to an image’s context menu."},
            {"Upload", "Command", C::monoField, "imageUploadCommand", {}, "",
             "Runs with the image’s path added. The last URL it prints is used.",
             {R::hiddenUnless, "imageUploader", "command", "none"}, "~/bin/upload"},
            {"Upload", "Upload pasted images", C::toggle, "imageUploadOnPaste", {}, false, nullptr,
             {R::greyedWhen, "imageUploader", "none", "none"}},
        }};
    return table;
}

// The callback keeps `this`, so the pane must stay at one address for as long as the form may call
// it.
ImagesSettingsPane::ImagesSettingsPane(Defaults& defaults, int width, Hooks hooks)
    : defaults_(defaults),
      hooks_(std::move(hooks)),
      form_(defaults, width, table(), [this](const PaneRow& row, FormSection& section) { addFolder(row, section); }) {}

void ImagesSettingsPane::addFolder(const PaneRow& row, FormSection& section) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    // The row's fallback has to be a JSON string, as it is in the table; another type would make
    // get throw.
    auto& field = PrefControls::makeEntry(defaults_, row.key, row.fallback.get<std::string>(), row.placeholder);
    field.set_hexpand(true);
    // The row is labelled "Folder" for assistive technologies only.
    setAccessibleLabel(field, Localization::title(row.label));
    // Managed widgets belong to the container they are appended to, so `choose_` is a plain
    // pointer that must not be deleted here.
    choose_ = Gtk::make_managed<Gtk::Button>(Localization::title("Choose…"));
    choose_->signal_clicked().connect([this] { chooseCustomFolder(); });
    line->append(field);
    line->append(*choose_);
    auto& box = section.addWidget(*line);
    // Registers the field and its surrounding box under the row's key, as this row was not built
    // by the form itself.
    form_.add(row.key, field, box);
}

void ImagesSettingsPane::chooseCustomFolder() {
    FileChooserOptions options;
    options.parent = hooks_.parent ? hooks_.parent() : nullptr;
    // The chooser can answer after the pane is destroyed. The weak pointer to `alive_` expires
    // with the pane, so `this` is touched only while the lock succeeds.
    auto done = [this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::filesystem::path> folder) {
        if (alive.lock()) customFolderChosen(folder);
    };
    // A supplied hook replaces the real chooser but gets the same options and callback, so both
    // routes end in customFolderChosen.
    if (hooks_.chooseFolder) hooks_.chooseFolder(options, std::move(done));
    else chooseFolder(options, std::move(done));
}

void ImagesSettingsPane::customFolderChosen(const std::optional<std::filesystem::path>& folder) {
    // No folder, as when the chooser is cancelled, leaves the earlier setting as it was.
    if (!folder || folder->empty()) return;
    const auto home = hooks_.home.empty() ? std::filesystem::path(Glib::get_home_dir()) : hooks_.home;
    defaults_.set(keys::assetsCustomPath, withTilde(*folder, home));
}

}  // namespace tovra
