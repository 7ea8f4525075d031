// FileChooser.cpp
#include "ui/FileChooser.hpp"

#include <gtkmm.h>

#include <utility>

#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using Answered = std::function<void(const Glib::RefPtr<Gtk::FileChooserNative>&)>;

// GTK 4.8 has no file dialog yet; the native chooser is the portal's on a sandboxed desktop.
Glib::RefPtr<Gtk::FileChooserNative> makeChooser(const FileChooserOptions& options, Gtk::FileChooser::Action action) {
    auto chooser = Gtk::FileChooserNative::create(options.title, action, options.accept, options.cancel);
    if (options.parent) chooser->set_transient_for(*options.parent);
    chooser->set_modal(true);
    // A file passes the filter when it matches any one of the MIME types or suffixes, so a file
    // with a known suffix is still offered when its type is not recognised.
    if (options.filter) {
        auto filter = Gtk::FileFilter::create();
        filter->set_name(options.filter->name);
        for (const auto& type : options.filter->mimeTypes) filter->add_mime_type(type);
        for (const auto& suffix : options.filter->suffixes) filter->add_suffix(suffix);
        chooser->add_filter(filter);
        // Adding a filter only puts it on offer; setting it makes it the one in force when the
        // chooser opens.
        chooser->set_filter(filter);
    }
    // The overload taking an error code returns false for a path that is gone or unreadable
    // instead of throwing, and the chooser then opens wherever GTK would by default.
    std::error_code error;
    if (options.startFolder && fs::is_directory(*options.startFolder, error))
        chooser->set_current_folder(Gio::File::create_for_path(options.startFolder->string()));
    return chooser;
}

// `answered` gets the chooser when it was accepted, nothing when it was cancelled.
void run(const Glib::RefPtr<Gtk::FileChooserNative>& chooser, Answered answered) {
    // The chooser keeps itself until it answers.
    auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    // The handler holds the chooser and the chooser's signal holds the handler. That cycle keeps
    // the chooser alive after the caller's own reference goes, and it lasts until the response
    // breaks it.
    chooser->signal_response().connect([held, answered = std::move(answered)](int response) {
        // Emptying the slot breaks the cycle and makes a second response a no-op, so `answered`
        // runs at most once. The local reference keeps the chooser alive while `answered` reads
        // its files.
        const auto chooser = std::exchange(*held, nullptr);
        if (!chooser) return;
        chooser->hide();
        // Any response but ACCEPT, closing the chooser included, counts as cancelled and passes
        // null.
        answered(response == int(Gtk::ResponseType::ACCEPT) ? chooser : nullptr);
    });
    chooser->show();
}

// A file without a local path, such as one on a remote location GIO cannot map to a path, gives
// nothing, so callers cannot tell it from a cancelled chooser.
std::optional<fs::path> localPath(const Glib::RefPtr<Gio::File>& file) {
    if (!file || file->get_path().empty()) return std::nullopt;
    return fs::path(file->get_path());
}

// The local files of an accepted chooser that takes several; none when it was cancelled.
std::vector<fs::path> localPaths(const Glib::RefPtr<Gtk::FileChooserNative>& chooser) {
    std::vector<fs::path> paths;
    // Through C: giomm cannot wrap the list's GLocalFile items as objects.
    GListModel* files = chooser ? gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser->gobj())) : nullptr;
    // A null list, left by a cancelled chooser, ends the loop before its size is asked for.
    for (guint i = 0; files && i < g_list_model_get_n_items(files); ++i) {
        // The list hands out a new reference with each item, which the unref at the end of the
        // pass gives back whether or not the file had a path.
        auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
        // Files with no local path are skipped: three chosen, one of them remote, gives two paths.
        if (char* path = g_file_get_path(file)) {
            paths.emplace_back(path);
            g_free(path);
        }
        g_object_unref(file);
    }
    // The list came with a reference of its own too, apart from those of its items.
    if (files) g_object_unref(files);
    return paths;
}

}  // namespace

void chooseFilesToOpen(const FileChooserOptions& options, std::function<void(std::vector<fs::path>)> chosen) {
    auto chooser = makeChooser(options, Gtk::FileChooser::Action::OPEN);
    // Set before run(), which shows the chooser at once.
    chooser->set_select_multiple(true);
    // `chosen` is called on cancel as well, with an empty list; this function has returned by
    // then, so whatever the callback captures must outlive the call.
    run(chooser, [chosen = std::move(chosen)](const Glib::RefPtr<Gtk::FileChooserNative>& chooser) {
        chosen(localPaths(chooser));
    });
}

void chooseFolders(const FileChooserOptions& options, std::function<void(std::vector<fs::path>)> chosen) {
    auto chooser = makeChooser(options, Gtk::FileChooser::Action::SELECT_FOLDER);
    chooser->set_select_multiple(true);
    run(chooser, [chosen = std::move(chosen)](const Glib::RefPtr<Gtk::FileChooserNative>& chooser) {
        chosen(localPaths(chooser));
    });
}

ChooserFilter jsonFilter() { return {Localization::title("JSON"), {"application/json"}, {"json"}}; }

void chooseFileToOpen(const FileChooserOptions& options, std::function<void(std::optional<fs::path>)> chosen) {
    auto chooser = makeChooser(options, Gtk::FileChooser::Action::OPEN);
    run(chooser, [chosen = std::move(chosen)](const Glib::RefPtr<Gtk::FileChooserNative>& chooser) {
        // The null test comes first because a cancelled chooser arrives as null and has no file to
        // ask for.
        chosen(chooser ? localPath(chooser->get_file()) : std::nullopt);
    });
}

void chooseFolder(const FileChooserOptions& options, std::function<void(std::optional<fs::path>)> chosen) {
    auto chooser = makeChooser(options, Gtk::FileChooser::Action::SELECT_FOLDER);
    run(chooser, [chosen = std::move(chosen)](const Glib::RefPtr<Gtk::FileChooserNative>& chooser) {
        chosen(chooser ? localPath(chooser->get_file()) : std::nullopt);
    });
}

void chooseSaveLocation(const SaveChooserOptions& options, std::function<void(std::optional<fs::path>)> chosen) {
    // Only the base part of the options is read here, so a `filter` or `startFolder` set there is
    // applied before the save options below.
    auto chooser = makeChooser(options, Gtk::FileChooser::Action::SAVE);
    // `markdownOnly` takes precedence: a `filterName` given along with it is ignored.
    if (options.markdownOnly) {
        auto markdown = Gtk::FileFilter::create();
        markdown->set_name(Localization::title("Markdown"));
        markdown->add_mime_type("text/markdown");
        markdown->add_suffix("md");
        markdown->add_suffix("markdown");
        chooser->add_filter(markdown);
        chooser->set_filter(markdown);
    } else if (!options.filterName.empty()) {
        auto filter = Gtk::FileFilter::create();
        filter->set_name(options.filterName);
        for (const auto& type : options.filterMimeTypes) filter->add_mime_type(type);
        for (const auto& suffix : options.filterSuffixes) filter->add_suffix(suffix);
        chooser->add_filter(filter);
        chooser->set_filter(filter);
    }
    // A folder that went away would make the chooser throw.
    std::error_code error;
    // Applied after `startFolder`, so when both are existing folders this one decides where the
    // chooser opens.
    if (options.folder && fs::is_directory(*options.folder, error))
        chooser->set_current_folder(Gio::File::create_for_path(options.folder->string()));
    // GTK allows a suggested name only on a chooser with the SAVE action, which is why it is set
    // here and not in makeChooser().
    chooser->set_current_name(options.name);
    run(chooser, [chosen = std::move(chosen)](const Glib::RefPtr<Gtk::FileChooserNative>& chooser) {
        chosen(chooser ? localPath(chooser->get_file()) : std::nullopt);
    });
}

}  // namespace tovra
