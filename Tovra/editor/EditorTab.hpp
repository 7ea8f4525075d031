// EditorTab.hpp - what a window feature asks of the tab its document is shown in: whether it is
// the current one, bringing it forward, its title, the caret's heading, its columns and sidebar,
// and a folder opened there.
// The window offers it to its features (WindowContext::find).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tovra {

class SidebarPort;

/// Main thread only.
class EditorTab {
public:
    /// Whether the tab is the current one of its window.
    virtual bool isCurrentTab() const = 0;
    /// Makes the tab the current one and its window the active one, the page focused.
    virtual void present() = 0;
    /// Titles the tab and the window by the document's name and edited state, and refreshes what
    /// follows them (the document's actions, the subtitle, the Window menu entry).
    virtual void synchronizeWindowTitleWithDocumentName() = 0;
    /// Moves the page's caret to the heading at `from` (UTF-16).
    virtual void jumpToHeading(std::uint64_t from) = 0;
    /// Runs `change` of the window's layout with its drawing held, and `presented` once the page
    /// has painted after it; `forcePaint` waits for the page's frames even when its width stays.
    virtual void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) = 0;
    /// The tab's sidebar, or null (a window without one).
    virtual SidebarPort* sidebar() const = 0;
    /// Opens `folder` in the tab's sidebar, as a folder dropped on the page does.
    virtual void openFolderAt(const std::filesystem::path& folder) = 0;

protected:
    ~EditorTab() = default;
};

}  // namespace tovra
