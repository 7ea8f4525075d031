// main.cpp - the entry point of the tovra program.
#include <glib.h>
#include <gtkmm/application.h>

#include <optional>
#include <string>
#include <utility>

#include "app/AppDelegate.hpp"
#include "app/ApplicationWindows.hpp"
#include "shell/LaunchTrace.hpp"
#include "web/WebPool.hpp"

using namespace tovra;

namespace {

// Without a GPU render node, GL is a software rasteriser: setting it up costs GTK's start a fifth
// of a second, and it draws the window no faster than cairo. GTK reads the flag as it starts;
// afterwards the variable is put back, so that programs we start do not inherit it.
class SoftwareGlOff {
public:
    SoftwareGlOff() {
        if (WebPool::hasRenderNode(WebPool::kGpuDevices)) return;
        const char* debug = g_getenv("GDK_DEBUG");
        if (debug) before_ = debug;
        set_ = true;
        g_setenv("GDK_DEBUG", before_ && !before_->empty() ? (*before_ + ",gl-disable").c_str() : "gl-disable", TRUE);
    }
    void restore() {
        if (!std::exchange(set_, false)) return;
        if (before_)
            g_setenv("GDK_DEBUG", before_->c_str(), TRUE);
        else
            g_unsetenv("GDK_DEBUG");
    }

private:
    std::optional<std::string> before_;
    bool set_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const double launchEpochMs = LaunchTrace::nowEpochMs();
    // Only arguments that are not options open, as files; GLib's parser refuses unknown options.
    LaunchTrace::mark(LaunchTrace::kMain);
    SoftwareGlOff softwareGl;
    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
    softwareGl.restore();
    // The window built ahead at launch belongs to the delegate's windows, which exist once the
    // delegate does; the launch asks for it only later, at start-up.
    AppDelegate* running = nullptr;
    AppDelegate delegate(application, {
                                          .launchEpochMs = launchEpochMs,
                                          .linkWork = {},
                                          .windowAhead =
                                              {
                                                  .refillPool = {},
                                                  .spareReady = {},
                                                  .makeWindow = [&running] { return running->windows().beginWindowAhead(); },
                                                  .storeWindow = [&running] { running->windows().keepWindowAhead(); },
                                              },
                                      });
    running = &delegate;
    return delegate.run(argc, argv);
}
