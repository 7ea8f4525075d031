// WelcomeWindow.hpp - the window of the welcome flow: untitled to the eye, closable, not
// resizable, its header bar drawn over the page so the paper band reaches under it.
#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <memory>

namespace Gtk {
class Window;
}

namespace tovra {

class AppearanceService;
class Scheduler;
class WelcomeModel;
class WelcomeView;

/// Main thread only.
class WelcomeWindow final {
public:
    /// `closed` runs once the window was closed, by the flow or by the user.
    WelcomeWindow(std::shared_ptr<WelcomeModel> model, Scheduler& scheduler, AppearanceService& appearance,
                  std::function<void()> closed);
    ~WelcomeWindow();
    WelcomeWindow(const WelcomeWindow&) = delete;
    WelcomeWindow& operator=(const WelcomeWindow&) = delete;

    Gtk::Window& window() { return *window_; }
    WelcomeView& view() { return *view_; }

    /// Sizes the window to its content and makes it transient for `over` (none: no parent);
    /// the window manager places it.
    void place(Gtk::Window* over);
    void close();

private:
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<WelcomeView> view_;
    sigc::connection appearance_;
    std::function<void()> closed_;
};

}  // namespace tovra
