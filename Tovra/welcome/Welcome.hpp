// Welcome.hpp - the welcome window at launch: whether a question is still pending, the window
// a second after the launch, what opening it writes, and the one open window and its flow.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AliveToken.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "welcome/WelcomeModel.hpp"

namespace Gtk {
class Window;
}

namespace tovra {

struct AiServices;
class AppearanceService;
class Defaults;
class MainQueue;
class WelcomeWindow;

/// One per application. Main thread only.
class Welcome final {
public:
    static constexpr Clock::Duration kOpenDelay = std::chrono::seconds(1);

    /// What the application fills in.
    struct Hooks {
        /// The front visible document window; null without one.
        std::function<Gtk::Window*()> documentWindow;
        /// Whether a dialog is attached to that window.
        std::function<bool(Gtk::Window&)> dialogAttached;
        /// The crash reporter's address; none in a build without one.
        std::function<std::optional<std::string>()> crashAddress;
        /// Starts the crash reporter unless it runs already.
        std::function<void()> startCrashReports;
    };

    /// Each outlives the object.
    struct Services {
        Defaults& defaults;
        Scheduler& scheduler;
        const MainQueue& main;
        AiServices& ai;
        AppearanceService& appearance;
        Hooks hooks;
    };

    explicit Welcome(Services services);
    ~Welcome();
    Welcome(const Welcome&) = delete;
    Welcome& operator=(const Welcome&) = delete;

    /// Schedules the window when a question is pending; true when it did. Once per launch.
    bool showAtLaunch();
    /// Opens the window for `model`, over `over` when there is one.
    void show(std::shared_ptr<WelcomeModel> model, Gtk::Window* over);

    /// The open window's flow and window; null while none is open.
    WelcomeModel* current() const noexcept { return current_.get(); }
    WelcomeWindow* window() const noexcept { return window_.get(); }

    /// Whether a modal dialog on screen is transient for `window`.
    static bool dialogAttached(Gtk::Window& window);

    /// The flow's services over the application's.
    WelcomeModel::Services modelServices() const;

private:
    void closed();

    Services services_;
    ScopedTimer opening_;
    std::shared_ptr<WelcomeModel> current_;
    std::unique_ptr<WelcomeWindow> window_;
    AliveToken alive_;
};

}  // namespace tovra
