// ApplicationWindows.hpp - the document windows of the GTK application, frontmost first, and
// the window built ahead for the next document.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glibmm/refptr.h>

#include "editor/EditorServices.hpp"
#include "editor/WindowController.hpp"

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
class ApplicationWindows final : public DocumentWindows {
public:
    ApplicationWindows(Glib::RefPtr<Gtk::Application> application, const MainQueue& mainQueue);
    ~ApplicationWindows() override;

    /// Windows can be made from now on, with `services`; their close and raise hooks are ours.
    void start(EditorServices services);
    /// Who hears of a window the user closed.
    void setClosedHandler(std::function<void(const std::shared_ptr<WindowController>&)> closed);

    void makeWindowControllers(const std::shared_ptr<MarkdownDocument>& document,
                               const WindowController* tabOf = nullptr) override;
    void showWindows(const std::shared_ptr<MarkdownDocument>& document) override;
    /// A window controller for `document` in a window of its own, even where tabs are preferred.
    void makeOwnWindowControllers(const std::shared_ptr<MarkdownDocument>& document) override;
    std::vector<std::shared_ptr<WindowController>> frontToBack() const override;

    /// The launch's window built ahead: a new window without a document, whose steps the
    /// launch runs; then kept as the spare.
    std::vector<std::function<void()>> beginWindowAhead();
    void keepWindowAhead();

    /// The window built ahead and its rebuild; null before start.
    SpareWindow* spareWindow() const noexcept { return spare_.get(); }

private:
    void raise(const std::shared_ptr<WindowController>& window);
    /// The window a new tab goes into: `tabOf`'s, else the front one on screen; null: its own.
    std::shared_ptr<EditorWindow> tabHost(const WindowController* tabOf) const;
    void makeIn(const std::shared_ptr<MarkdownDocument>& document, const std::shared_ptr<EditorWindow>& host);

    Glib::RefPtr<Gtk::Application> application_;
    const MainQueue& mainQueue_;
    std::function<void(const std::shared_ptr<WindowController>&)> closed_;
    // Weak: the documents own their windows.
    std::shared_ptr<std::vector<std::weak_ptr<WindowController>>> order_;
    std::shared_ptr<const EditorServices> services_;
    std::unique_ptr<SpareWindow> spare_;
    std::shared_ptr<EditorController> ahead_;
};

}  // namespace tovra
