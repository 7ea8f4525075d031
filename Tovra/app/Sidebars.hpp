// Sidebars.hpp - what every window's sidebar shares (the items made from the sidebar, the
// folder watches' budget, the queue that walks large folders), the making of each window's
// sidebar, and the settings and activation changes that reach them all.
#pragma once

#include <glibmm/refptr.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace Gtk {
class Application;
}

namespace tovra {

class Defaults;
class EditorController;
class MainQueue;
class Scheduler;
class SerialQueue;
class SidebarController;
class SidebarPort;
class TreeMade;
class WatchBudget;

class Sidebars {
public:
    struct Services {
        Defaults& defaults;
        const MainQueue& mainQueue;
        Scheduler& scheduler;
        /// Every editor window's controller, in no particular order.
        std::function<std::vector<std::shared_ptr<EditorController>>()> editors;
        /// A file chosen in a sidebar; `from` is the window it was chosen in.
        std::function<void(EditorController& from, const std::filesystem::path&)> openFile;
        /// The empty state's "Open Folder…".
        std::function<void()> openFolder;
    };

    explicit Sidebars(Services services);
    ~Sidebars();
    Sidebars(const Sidebars&) = delete;
    Sidebars& operator=(const Sidebars&) = delete;

    /// The sidebar of a new window.
    std::unique_ptr<SidebarPort> make(EditorController& editor);
    /// `showHiddenFiles`, `showTagsSection`, `treeFilter` or `treeFilterPatterns` changed.
    void folderTreeChanged();
    /// The file-list settings changed.
    void filesSettingsChanged();
    /// Follows the windows of `application`: when one of them turns active while none was,
    /// the application counts as activated and every sidebar finds its root folder again.
    void watchActivation(const Glib::RefPtr<Gtk::Application>& application);

private:
    void forEach(const std::function<void(SidebarController&)>& work);

    Services services_;
    std::unique_ptr<TreeMade> made_;
    std::unique_ptr<WatchBudget> budget_;
    std::unique_ptr<SerialQueue> walkQueue_;
    bool active_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tovra
