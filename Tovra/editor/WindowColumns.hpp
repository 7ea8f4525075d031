// WindowColumns.hpp - the side columns of one window's tab: the split with the sidebar and the
// notes list, their slides, their remembered widths and the commands that show and hide them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/ColumnLayout.hpp"
#include "settings/ViewModes.hpp"
#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

namespace Gtk {
class Box;
}

namespace tovra {

class ColumnSlides;
class ColumnSplit;
class EditorController;
class EditorPane;
class EditorWebView;
class EditorWindow;
class MarkdownDocument;
class SidebarPort;
class SlideHost;
class WindowContext;
class WindowToolbar;
enum class SideColumn;
struct CommandFacts;
struct EditorServices;
struct HoldPlacement;

/// Main thread only. What the side columns read and steer of their tab; the tab's controller
/// answers.
class WindowColumnsHost {
public:
    virtual ~WindowColumnsHost() = default;
    /// The tab as its sidebar sees it; deferred work holds it weakly.
    virtual std::weak_ptr<WindowContext> weakContext() = 0;
    /// The sidebar a feature offered the tab; null when it has none.
    virtual SidebarPort* findSidebar() = 0;
    /// Null before the window is built.
    virtual EditorWindow* window() const = 0;
    virtual bool isCurrentTab() const = 0;
    /// The controllers of the window's other tabs, in tab order.
    virtual std::vector<std::shared_ptr<EditorController>> otherTabs() const = 0;
    /// The tab's widgets in the window; null before the window is built.
    virtual Gtk::Box* tabPage() const = 0;
    /// Null before the split is built.
    virtual EditorPane* editorPane() const = 0;
    virtual const EditorServices& services() const = 0;
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    virtual const std::string& title() const = 0;
    virtual bool attached() const = 0;
    virtual const std::shared_ptr<EditorWebView>& web() const = 0;
    virtual bool visible() const = 0;
    virtual void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) = 0;
    virtual WindowToolbar& windowToolbar() const = 0;
    virtual void synchronizeWindowTitleWithDocumentName() = 0;
    virtual void validateActions() = 0;
    virtual void invalidateRestorableState() = 0;
};

/// Main thread only. Owned by its tab's controller, its host; deferred work holds the tab
/// weakly. Without a sidebar the columns stay empty and the commands do nothing.
class WindowColumns {
public:
    explicit WindowColumns(WindowColumnsHost& host);
    ~WindowColumns();
    WindowColumns(const WindowColumns&) = delete;
    WindowColumns& operator=(const WindowColumns&) = delete;

    /// The window's sidebar and notes-list actions, answered by its current tab; once per window.
    static void installActions(EditorWindow& window);

    // Build.

    /// The split with both columns collapsed into `page`, its slides and the sidebar.
    void build(Gtk::Box& page, Gtk::Box& sidebarSlot, Gtk::Box& listSlot);
    /// The spare window's side columns follow the settings as they are when it takes a document.
    void adopt();
    /// A second window takes the columns of the window it was made from: the sidebar shown or
    /// not, its mode and file view, the notes list and the widths.
    void take(const WindowColumns& origin);

    // State.

    SidebarPort* sidebar() const noexcept { return sidebar_; }
    /// The sidebar goes before the columns do: its widgets leave the columns now, while it is
    /// still there, and from now on the columns have none.
    void dropSidebar();
    ColumnSplit& split() const { return *split_; }
    const ColumnSlides& slides() const { return *slides_; }
    /// Whether `column` is shown, or will be once the slides asked for have run.
    bool shows(SideColumn column) const;
    /// Whether the window shows its notes list's title now.
    bool listTitleShown() const noexcept { return listTitleShown_; }

    // Commands.

    void toggleTovraSidebar();
    void showFileTree();
    void showOutline();
    /// Shows the sidebar with the file view `view` ("tree" when none).
    void chooseFileView(const std::optional<std::string>& view);
    /// `asked`: from a menu or the toolbar; otherwise a sibling tab following this one.
    void toggleNotesList(bool asked);
    void findInFolder();
    /// Asks for a folder to make the sidebar's root.
    void openFolder();
    void openFolderAt(const std::filesystem::path& folder);
    void setSidebar(bool visible, std::optional<SidebarMode> mode, bool persist, bool animated);
    void setFileView(const std::string& view);
    void applyFileView();
    /// The notes list shows exactly when the file view is "list", there is a root folder and
    /// the user wants the list.
    bool listMayShow() const;
    void fitNotesList();
    void listCollapsed(bool collapsed);
    void showTags();

    // Slides.

    void slide(SideColumn column, bool collapsed);
    void settleSlide(SideColumn column, bool collapsed);
    /// A change of the columns, shown once the page has painted at its new width.
    void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change);
    void setColumnCollapsed(SideColumn column, bool collapsed);

    // Widths and tabs.

    const NavWidths& navWidths() const noexcept { return navWidths_; }
    /// Keeps the side columns' widths of `other` (these columns when null).
    void recordNavWidths(const WindowColumns* other = nullptr);
    /// Applies the remembered widths.
    void fitNavigation();
    /// The widths saved for the current file view.
    NavWidths savedNavWidths() const;
    void restoreColumnLayout(bool force);
    /// Shows or hides the side columns of the other tabs as in this one.
    void shareColumns(bool asked);

    /// Shows the window's subtitle again: the notes list's title and count stand there while
    /// the list stands in for the document.
    void refreshSubtitle();
    /// The sidebar and notes-list items' enabled state and marks as `facts` stand, and their
    /// titles when `retitle`.
    void validateActions(const CommandFacts& facts, bool retitle);
    /// The notes list's title and count changed to these: the window shows them while the list
    /// stands in for the document.
    void listTitleChanged(std::string title, std::string count);
    /// Shows the list's title in place of the document's, or ends that; whether it shows it.
    bool showListTitle();

private:
    // The window's side of a slide; nested, so it reaches the pinning and animation below.
    class WindowSlideHost;

    void placeSidebar(Gtk::Box& sidebarSlot, Gtk::Box& listSlot);
    double paneWidth() const;
    void pinWeb(const std::optional<HoldPlacement>& placement);
    void animateColumn(SideColumn column, bool collapsed, std::function<void()> done);
    void columnCollapsed(int column, bool collapsed);
    void saveColumnFrames() const;

    WindowColumnsHost& host_;
    std::unique_ptr<ColumnSplit> split_;
    // The sidebar feature's, which outlives the columns' use of it (dropSidebar).
    SidebarPort* sidebar_ = nullptr;
    std::unique_ptr<SlideHost> slideHost_;
    std::unique_ptr<ColumnSlides> slides_;
    // Where each side column is sliding to.
    std::optional<bool> slidingTo_[2];
    NavWidths navWidths_;
    bool restoringColumns_ = false;
    bool listWidthRestored_ = false;
    // A change of the list column waits to be taken in.
    bool listChangePosted_ = false;
    // The file view whose column frames are saved; none before the layout was restored.
    std::optional<FileView> autosaveView_;
    // These columns are spreading their state to the window's other tabs.
    bool sharingColumns_ = false;
    bool listTitleShown_ = false;
    // The notes list's title and count, as its latest news told them.
    std::string listTitle_;
    std::string listCount_;
};

}  // namespace tovra
