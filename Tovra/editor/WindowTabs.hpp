// WindowTabs.hpp - the controller's tab among its window's tabs: shown there once its page is
// attached, the other tabs beside it, a new tab, a second window on the document, a tab moved
// into a window of its own, and work that waits for the tab to come to the front.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace Gtk {
class Box;
}  // namespace Gtk

namespace tovra {

class EditorController;
class EditorWebView;
class EditorWindow;
class MarkdownDocument;
class SidebarPort;
class WindowColumns;
class WindowRestoration;
struct EditorServices;

/// Main thread only. What a tab's place among its window's tabs reads and steers of it; the
/// tab's controller answers.
class WindowTabsHost {
public:
    virtual ~WindowTabsHost() = default;
    /// The controller of the tab, as the window and the hooks take it; deferred work holds it.
    virtual std::weak_ptr<EditorController> controller() = 0;
    /// A controller on `document` in a window of its own, with this tab's services.
    virtual std::shared_ptr<EditorController> makeWindowFor(const std::shared_ptr<MarkdownDocument>& document) const = 0;
    /// Null before the window is built.
    virtual EditorWindow* window() const = 0;
    /// The window now holds the tab's widgets.
    virtual void setWindow(std::shared_ptr<EditorWindow> window) = 0;
    /// The tab's widgets in the window; null before the window is built.
    virtual Gtk::Box* tabPage() const = 0;
    virtual bool isCurrentTab() const = 0;
    virtual bool visible() const = 0;
    virtual const EditorServices& services() const = 0;
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    virtual bool attached() const = 0;
    virtual const std::shared_ptr<EditorWebView>& web() const = 0;
    /// Null in a window without a sidebar.
    virtual SidebarPort* sidebar() const = 0;
    virtual WindowColumns& windowColumns() const = 0;
    virtual WindowRestoration& windowRestoration() const = 0;
    virtual void whenEditable(std::function<void()> work) = 0;
    virtual void present() = 0;
    /// Gives the page the keyboard focus.
    virtual void takeFocus() = 0;
    virtual void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) = 0;
    virtual void closeDocumentTools() = 0;
};

/// Main thread only. Owned by its tab's controller, its host; deferred work holds the
/// controller weakly.
class WindowTabs {
public:
    explicit WindowTabs(WindowTabsHost& host);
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
    WindowTabsHost& host_;
    // The window presentTab waits to show the tab in until the page is attached.
    std::weak_ptr<EditorWindow> tabPending_;
    std::vector<std::function<void()>> keyWaiters_;
};

}  // namespace tovra
