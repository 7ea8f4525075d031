// WindowTabs.hpp - the controller's tab among its window's tabs: shown there once its page is
// attached, the other tabs beside it, a new tab, a second window on the document, a tab moved
// into a window of its own, and work that waits for the tab to come to the front.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace tovra {

class EditorController;
class EditorWindow;

/// Main thread only. Owned by its controller, which it refers to for the window, the tab's
/// widgets, the document and the services; deferred work holds the controller weakly.
class WindowTabs {
public:
    explicit WindowTabs(EditorController& controller);
    WindowTabs(const WindowTabs&) = delete;
    WindowTabs& operator=(const WindowTabs&) = delete;

    /// Shows this controller's tab in `target`, once the page is attached. Only a controller
    /// built in `target`, or one without a web view, can be a tab there: views never move.
    void presentTab(EditorWindow& target);
    /// Shows the tab presentTab waits with; after the attachment, or its last refusal.
    void showPendingTab();
    /// The controllers of the other tabs of this window, in tab order.
    std::vector<std::shared_ptr<EditorController>> otherTabs() const;
    /// The tab bar's new-tab button: a new untitled document in a tab of this window.
    void newWindowForTab();
    /// A second window on the same document, separate even where tabs are preferred, with this
    /// window's root folder and columns, and not reopened at the next launch; nothing unless
    /// the page is attached.
    std::shared_ptr<EditorController> newWindowForDocument();
    /// Moves this tab into a window of its own, in front; the new window, or null.
    std::shared_ptr<EditorController> moveToOwnWindow();
    /// Moves this controller's tab into `host`; only before a web view is installed.
    void joinWindow(std::shared_ptr<EditorWindow> host);

    /// Runs `work` on the main queue's next turn once the tab is first the current tab of the
    /// active window; dropped when the tab closes before.
    void whenKey(std::function<void()> work);
    /// The tab came to the front: the work waiting for it runs when its window is active.
    void raised();
    /// The user closed the tab: it goes once its document agreed (EditorWindow::closeTabs).
    void userClosed();
    /// The close of the tab was agreed: its waiting work and tools end, and it leaves the
    /// window's tabs; the window goes with its last one.
    void tabClosed();

private:
    EditorController& c_;
    // The window presentTab waits to show the tab in until the page is attached.
    std::weak_ptr<EditorWindow> tabPending_;
    std::vector<std::function<void()>> keyWaiters_;
};

}  // namespace tovra
