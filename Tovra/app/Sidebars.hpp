// Sidebars.hpp - what every window's sidebar shares (the items made from the sidebar, the
// folder watches' budget, the queue that walks large folders), the making of each window's
// sidebar, and the settings and activation changes that reach them all.
#pragma once

#include <glibmm/refptr.h>
#include <sigc++/trackable.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notes/FolderSearch.hpp"
#include "notes/NoteList.hpp"
#include "platform/AliveToken.hpp"
#include "sidebar/SidebarSupply.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class Clock;
class Defaults;
class EditorController;
class MarkdownDocument;
class NoteLists;
class NoteWindow;
class SidebarNotes;
class FileOps;
class MainQueue;
class Scheduler;
class SerialQueue;
class SidebarController;
class SidebarOpening;
class TovraDocumentController;
struct OpenError;
class TreeMade;
class WindowContext;
class WatchBudget;

class Sidebars final : public SidebarSupply, public sigc::trackable {
public:
    struct Services {
        Defaults& defaults;
        const MainQueue& mainQueue;
        Scheduler& scheduler;
        TovraDocumentController& controller;
        std::function<void(const OpenError&)> presentError;
        /// A document was closed to make room for a note chosen in a sidebar.
        std::function<void()> documentClosed;
        /// The empty state's "Open Folder…".
        std::function<void()> openFolder;
        /// The file operations with their undo; none: no file commands.
        std::function<FileOps*()> fileOps;
        /// A window's sidebar took another root folder.
        std::function<void()> rootChanged;
        /// What the notes lists space their interim listings by; none: the system clock.
        const Clock* clock = nullptr;
    };

    explicit Sidebars(Services services);
    ~Sidebars();
    Sidebars(const Sidebars&) = delete;
    Sidebars& operator=(const Sidebars&) = delete;

    // What each window's sidebar feature makes its sidebar with.
    SidebarServices sidebarServices() override;
    SidebarHooks sidebarHooks(WindowContext& window) override;
    /// `showHiddenFiles`, `showTagsSection`, `treeFilter` or `treeFilterPatterns` changed.
    void folderTreeChanged();
    /// Every window takes the file view stored behind the windows' back.
    void setFileView(const std::string& view);
    /// The sort order of the files or the notes changed: every tree is listed again, and every
    /// notes list on screen.
    void sortChanged();
    /// `notesListSubfolders` changed: lists of a folder list it again.
    void notesListSubfoldersChanged(bool subfolders);
    /// Follows the windows of `application`: when one of them turns active while none was,
    /// the application counts as activated and every sidebar finds its root folder again.
    void watchActivation(const Glib::RefPtr<Gtk::Application>& application);

    // The notes lists and the folder search (Sidebars+Notes.cpp).

    /// What the notes lists of all windows share.
    NoteLists& noteLists() noexcept { return *noteLists_; }
    /// The window as the daily and quick note commands see it; it refers to the window weakly.
    std::unique_ptr<NoteWindow> noteWindow(EditorController& editor);

private:
    /// Hears the page edits of `document` for as long as both are there.
    void follow(const std::shared_ptr<MarkdownDocument>& document);
    /// The page took an edit of `document`: its note's rows follow in every window.
    void edited(const std::shared_ptr<MarkdownDocument>& document);
    void forEach(const std::function<void(SidebarController&)>& work);
    std::vector<std::shared_ptr<EditorController>> editors() const;

    std::unique_ptr<SidebarNotes> makeNotes(SidebarController& sidebar, NoteListHooks list,
                                            FolderSearchHooks search);
    void openFound(const std::filesystem::path& file, std::function<void(std::shared_ptr<SearchWindow>)> opened);

    Services services_;
    std::unique_ptr<NoteLists> noteLists_;
    std::unique_ptr<TreeMade> made_;
    std::unique_ptr<WatchBudget> budget_;
    std::unique_ptr<SerialQueue> walkQueue_;
    std::unique_ptr<SidebarOpening> opening_;
    bool active_ = false;
    AliveToken alive_;
};

}  // namespace tovra
