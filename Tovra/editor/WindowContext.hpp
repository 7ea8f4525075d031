// WindowContext.hpp - what a window feature sees of its window: the document, the page, the
// GTK window and the services. The window's controller stands behind it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include <nlohmann/json_fwd.hpp>

#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

namespace Gtk {
class ApplicationWindow;
}  // namespace Gtk

namespace tovra {

class EditorPane;
class EditorWebView;
class MarkdownDocument;
class PopoverHost;
class WindowFacts;
struct EditorServices;

/// Main thread only. Valid for as long as the features it was given to. What only some features
/// need, the window and the features offer through find(): the tab (editor/EditorTab.hpp), the
/// document tools, the wiki-name index, the link port and the preview control among them.
class WindowContext {
public:
    /// The document shown, or null (the window built ahead, or the document went away).
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    /// Sends `kind` to the page with the window's document, view and attachment; `done` runs
    /// once (at once when the document or the view is missing).
    virtual void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) = 0;
    /// Runs `work` once the next attachment succeeds (now when attached).
    virtual void whenEditable(std::function<void()> work) = 0;
    /// Shows an error in a dialog on the window; `dismissed` runs once it was closed.
    virtual void presentError(const std::string& message, const std::string& detail = {},
                              std::function<void()> dismissed = {}) = 0;
    /// The GTK window the tab is in; null before the window is built.
    virtual Gtk::ApplicationWindow* gtkWindow() const = 0;
    /// The editor column of the tab; null before it is built.
    virtual EditorPane* editorPane() const = 0;
    /// The web view installed now, or null.
    virtual const std::shared_ptr<EditorWebView>& web() const = 0;
    virtual const EditorServices& services() const = 0;
    /// The window's popovers at a spot of its page.
    virtual PopoverHost& popovers() = 0;
    /// What the window knows of its page now.
    virtual WindowFacts& facts() = 0;
    const WindowFacts& facts() const { return const_cast<WindowContext*>(this)->facts(); }

    // What the window and its features offer each other, by interface type.

    /// Offers `service` to the window's features as its `Interface`, in place of one offered
    /// before; `service` stays valid while the window's features live.
    template <class Interface>
    void provide(Interface& service) {
        offered(typeid(Interface), &service);
    }
    /// The window's `Interface` that it or a feature offered, or null.
    template <class Interface>
    Interface* find() {
        return static_cast<Interface*>(offered(typeid(Interface), nullptr));
    }
    /// The untyped store behind provide() and find(): stores `service` under `type` unless it is
    /// null, and returns what is stored under `type` (null when nothing is).
    virtual void* offered(std::type_index type, void* service) = 0;

protected:
    ~WindowContext() = default;
};

}  // namespace tovra
