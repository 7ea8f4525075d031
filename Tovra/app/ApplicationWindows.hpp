// ApplicationWindows.hpp - the document windows of the GTK application, frontmost first.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glibmm/refptr.h>

#include "editor/WindowController.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class MainQueue;

/// Makes the windows documents are shown in, and keeps them in the order they last came to
/// the front (a new window counts as the front one). Main thread only.
class ApplicationWindows final : public DocumentWindows {
public:
    ApplicationWindows(Glib::RefPtr<Gtk::Application> application, const MainQueue& mainQueue);
    ~ApplicationWindows() override;

    /// Who hears of a window the user closed.
    void setClosedHandler(std::function<void(const std::shared_ptr<WindowController>&)> closed);

    std::shared_ptr<WindowController> makeWindowController(const std::shared_ptr<MarkdownDocument>& document) override;
    std::vector<std::shared_ptr<WindowController>> frontToBack() const override;

private:
    void raise(const std::shared_ptr<WindowController>& window);

    Glib::RefPtr<Gtk::Application> application_;
    const MainQueue& mainQueue_;
    std::function<void(const std::shared_ptr<WindowController>&)> closed_;
    // Weak: the documents own their windows.
    std::shared_ptr<std::vector<std::weak_ptr<WindowController>>> order_;
};

}  // namespace tovra
