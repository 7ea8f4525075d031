// ApplicationWindows.hpp - the document windows of the GTK application, frontmost first, and
// the window built ahead for the next document.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glibmm/refptr.h>

#include "editor/EditorServices.hpp"
#include "editor/WindowController.hpp"
#include "editor/WindowOffers.hpp"
#include "editor/WindowOrder.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class EditorController;
class EditorWindow;
class MainQueue;
class SpareWindow;

/// Makes the windows documents are shown in, and keeps them in the order they last came to
/// the front (a window made active, or a tab made current). Main thread only.
class ApplicationWindows final : public DocumentWindows, private WindowOrder {
public:
    ApplicationWindows(Glib::RefPtr<Gtk::Application> application, const MainQueue& mainQueue);
    ~ApplicationWindows() override;

    /// Windows can be made from now on, with `services`; we are their WindowOrder while we live.
    void start(EditorServices services);
    /// Who decides on the windows (tabs) the user closed together: `done` hears true once all
    /// of them closed, false when they all stay. None: they go at once.
    using CloseHandler =
        std::function<void(std::vector<std::shared_ptr<WindowController>> windows, std::function<void(bool)> done)>;
    void setCloseHandler(CloseHandler close);
    /// Who hears that the order changed: a window or tab came to the front, or closed.
    void setOrderHandler(std::function<void()> changed);

    void makeWindowControllers(const std::shared_ptr<MarkdownDocument>& document,
                               const WindowController* tabOf = nullptr) override;
    void showWindows(const std::shared_ptr<MarkdownDocument>& document) override;
    /// A window controller for `document` in a window of its own, even where tabs are preferred.
    void makeOwnWindowControllers(const std::shared_ptr<MarkdownDocument>& document) override;
    std::vector<std::shared_ptr<WindowController>> frontToBack() const override;
    /// Any editor window, whether it came to the front yet or not.
    std::shared_ptr<WindowController> windowOf(const EditorView* view) const override;

    /// A tab on screen as the Window menu lists it: its title, the target that names it, and
    /// whether it is the tab in front of the front window.
    struct Listed {
        std::string title;
        std::string target;
        bool inFront = false;
        bool operator==(const Listed&) const = default;
    };
    /// The tabs on screen in a steady order: the windows in the order they opened, each one's
    /// tabs in the order of its tab row.
    std::vector<Listed> listed() const;
    /// Brings the tab that `target` names to the front, as the current tab of its window, and
    /// that window to the front; false when no tab on screen has that name.
    bool showListed(const std::string& target);

    /// The launch's window built ahead: a new window without a document, whose steps the
    /// launch runs; then kept as the spare.
    std::vector<std::function<void()>> beginWindowAhead();
    void keepWindowAhead();

    /// The window built ahead and its rebuild; null before start.
    SpareWindow* spareWindow() const noexcept { return spare_.get(); }

private:
    void close(const std::vector<std::shared_ptr<EditorController>>& tabs, std::function<void(bool)> done) override;
    void raised(const std::shared_ptr<EditorController>& window) override;
    void raise(const std::shared_ptr<WindowController>& window);
    /// The window a new tab goes into: `tabOf`'s, else the front one on screen; null: its own.
    std::shared_ptr<EditorWindow> tabHost(const WindowController* tabOf) const;
    void makeIn(const std::shared_ptr<MarkdownDocument>& document, const std::shared_ptr<EditorWindow>& host);

    Glib::RefPtr<Gtk::Application> application_;
    const MainQueue& mainQueue_;
    CloseHandler close_;
    std::function<void()> orderChanged_;
    // Weak: the documents own their windows.
    std::shared_ptr<std::vector<std::weak_ptr<WindowController>>> order_;
    std::shared_ptr<const EditorServices> services_;
    std::unique_ptr<SpareWindow> spare_;
    std::shared_ptr<EditorController> ahead_;
    WindowOffers::Offer offer_;
};

}  // namespace tovra
