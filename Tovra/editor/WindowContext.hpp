// WindowContext.hpp - what a window feature sees of its window: the document, the page, the
// GTK window and the services. The window's controller stands behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include <nlohmann/json_fwd.hpp>

#include "editor/EditorPopovers.hpp"
#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

namespace Gtk {
class Popover;
}  // namespace Gtk

namespace tovra {

class DocumentTools;
class EditorPane;
class EditorWebView;
class EditorWindow;
class LinkPort;
class MarkdownDocument;
class PreviewControl;
class SidebarPort;
class WikiIndex;
struct CommandFacts;
struct PageSelection;
struct EditorServices;

/// Main thread only. Valid for as long as the features it was given to.
class WindowContext {
public:
    /// The document shown, or null (the window built ahead, or the document went away).
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    /// Sends `kind` to the page with the window's document, view and attachment; `done` runs
    /// once (at once when the document or the view is missing).
    virtual void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) = 0;
    /// Runs `work` once the next attachment succeeds (now when attached).
    virtual void whenEditable(std::function<void()> work) = 0;
    /// Whether the page has the window's document now.
    virtual bool attached() const = 0;
    /// The window's document-tool windows and sheets (editor/DocumentTools.hpp).
    virtual DocumentTools& documentTools() = 0;
    /// The generation of the latest attachment: an answer from an older one is stale.
    virtual std::int64_t generation() const = 0;
    /// Shows an error in a dialog on the window; `dismissed` runs once it was closed.
    virtual void presentError(const std::string& message, const std::string& detail = {},
                              std::function<void()> dismissed = {}) = 0;
    /// The window the tab is in; null before the window is built.
    virtual EditorWindow* window() const = 0;
    /// The editor column of the tab; null before it is built.
    virtual EditorPane* editorPane() const = 0;
    /// The web view installed now, or null.
    virtual const std::shared_ptr<EditorWebView>& web() const = 0;
    virtual const EditorServices& services() const = 0;
    /// Whether the tab is the current one of its window.
    virtual bool isCurrentTab() const = 0;
    /// Makes the tab the current one and its window the active one, the page focused.
    virtual void present() = 0;
    /// What the menu rules read, as it is now.
    virtual CommandFacts commandFacts() const = 0;
    /// Enables the window's actions again, after a change of what they read.
    virtual void validateActions() = 0;
    /// The page's zoom factor: view coordinates divided by it are page coordinates.
    virtual double pageZoom() const = 0;
    /// The selection this window's page last reported (UTF-16 offsets); another window of the
    /// same document may hold another.
    virtual PageSelection selection() const = 0;
    /// The page's last counts of the document (the `cmd.state` that carried them), whole; null
    /// before any came.
    virtual const nlohmann::json& counts() const noexcept = 0;
    /// The tab's sidebar, or null (a window without one).
    virtual SidebarPort* sidebar() const = 0;
    /// Titles the tab and the window by the document's name and edited state, and refreshes what
    /// follows them (the document's actions, the subtitle, the Window menu entry).
    virtual void synchronizeWindowTitleWithDocumentName() = 0;
    /// Moves the page's caret to the heading at `from` (UTF-16).
    virtual void jumpToHeading(std::uint64_t from) = 0;
    /// Runs `change` of the window's layout with its drawing held, and `presented` once the page
    /// has painted after it; `forcePaint` waits for the page's frames even when its width stays.
    virtual void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) = 0;
    /// The window's wiki-name index: its note search root and the notes under it.
    virtual WikiIndex& wikiIndex() = 0;
    /// What the link-rewriting service tells the window; null when the services make none.
    virtual LinkPort* links() = 0;
    /// The window's side of the preview panel.
    virtual PreviewControl& previewControl() = 0;

    // What the window's features offer each other, by interface type.

    /// Offers `service` to the window's features as its `Interface`, in place of one offered
    /// before; `service` stays valid while the window's features live.
    template <class Interface>
    void provide(Interface& service) {
        offered(typeid(Interface), &service);
    }
    /// The window's `Interface` a feature offered, or null.
    template <class Interface>
    Interface* find() {
        return static_cast<Interface*>(offered(typeid(Interface), nullptr));
    }
    /// The untyped store behind provide() and find(): stores `service` under `type` unless it is
    /// null, and returns what is stored under `type` (null when nothing is).
    virtual void* offered(std::type_index type, void* service) = 0;

    // Popovers at a spot of the page (EditorController+Popovers.cpp).

    /// The page's rectangle {x, y, width, height} (unzoomed page coordinates) in the web view's
    /// coordinates at the page zoom, at least `minWidth` wide and 1 high.
    virtual ViewRect viewRect(const nlohmann::json& rect, double minWidth) const = 0;
    /// Shows `popover` (made, not parented) below `rect` of the web view, closing when the user
    /// clicks elsewhere, and holds it in `slot`, whose previous popover closes. Nothing without
    /// a web view.
    virtual void presentPopover(PopoverSlot slot, Gtk::Popover& popover, const ViewRect& rect) = 0;
    /// Holds in `slot` a popover shown by other means, closing the previous one.
    virtual void holdPopover(PopoverSlot slot, Gtk::Popover& popover) = 0;
    /// The popover held in `slot`, shown or not; null when none.
    virtual Gtk::Popover* popover(PopoverSlot slot) const = 0;
    /// Closes every popover of the window. Before a new web view is installed and before the
    /// window shows another document.
    virtual void closeEditorPopovers() = 0;
    /// Gives the keyboard focus back to the page after a form closed, while `token` is current.
    virtual void focusEditor(PopoverToken token) = 0;

protected:
    ~WindowContext() = default;
};

}  // namespace tovra
