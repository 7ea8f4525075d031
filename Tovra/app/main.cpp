// main.cpp - the entry point of the tovra program.
#include <glib.h>
#include <gtkmm/application.h>

#include <optional>
#include <string>
#include <utility>

#include "app/AppDelegate.hpp"
#include "app/ApplicationId.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/FileServices.hpp"
#include "links/LinkService.hpp"
#include "shell/LaunchTrace.hpp"
#include "shell/Resources.hpp"
#include "web/WebLimits.hpp"
#include "web/WebPool.hpp"

using namespace tovra;

namespace {

// One environment variable set for a while and then put back as it was, so that programs we
// start do not inherit it. Set only while one thread runs: adding a variable may move the table.
// Putting one back only removes it or replaces its value, which moves nothing.
class EnvOverride {
public:
    void set(const char* name, const std::string& value) {
        name_ = name;
        if (const char* before = g_getenv(name)) before_ = before;
        set_ = true;
        g_setenv(name, value.c_str(), TRUE);
    }
    void restore() {
        if (!std::exchange(set_, false)) return;
        if (before_)
            g_setenv(name_, before_->c_str(), TRUE);
        else
            g_unsetenv(name_);
    }

private:
    const char* name_ = nullptr;
    std::optional<std::string> before_;
    bool set_ = false;
};

// Without a GPU render node, GL is a software rasteriser. Setting it up costs GTK's start a fifth
// of a second, and it draws the window no faster than cairo; GTK reads the flag as it starts.
// The page's web process starts GTK too, and with the flag from us it skips that set-up as well,
// which held back its first page by some 30-40 ms; the flag is put back once that process has
// started, so that the programs we start later do not inherit it.
// WebKit's own process sets up EGL with its web context only to learn what the GPU can share
// with the pages, another seventh of a second for nothing when the pages paint on the CPU: with
// no EGL vendor to find it gives up at once. The page processes it starts later do need EGL, so
// the variable is put back as soon as the context exists.
class SoftwareGlOff {
public:
    SoftwareGlOff() {
        if (WebPool::hasRenderNode(WebPool::kGpuDevices)) return;
        const char* debug = g_getenv("GDK_DEBUG");
        gdk_.set("GDK_DEBUG", debug && *debug ? std::string(debug) + ",gl-disable" : "gl-disable");
        egl_.set("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent");
    }
    void webContextMade() { egl_.restore(); }
    void pageProcessStarted() { gdk_.restore(); }

private:
    EnvOverride gdk_;
    EnvOverride egl_;
};

}  // namespace

int main(int argc, char** argv) {
    const double launchEpochMs = LaunchTrace::nowEpochMs();
    // Only arguments that are not options open, as files; GLib's parser refuses unknown options.
    LaunchTrace::mark(LaunchTrace::kMain);
    SoftwareGlOff softwareGl;
    // After the environment is set: a thread may not run while a variable is added.
    auto pageScript = PageScript::readAhead(Resources::webDir() / kEditorScript);
    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
    // The window built ahead at launch belongs to the delegate's windows, which exist once the
    // delegate does; the launch asks for it only later, at start-up.
    AppDelegate* running = nullptr;
    AppDelegate delegate(application, {
                                          .launchEpochMs = launchEpochMs,
                                          .webContextMade = [&softwareGl] { softwareGl.webContextMade(); },
                                          .pageProcessStarted = [&softwareGl] { softwareGl.pageProcessStarted(); },
                                          .pageScript = std::move(pageScript),
                                          // Quitting and closing wait for the link service the
                                          // file services hold, once they exist.
                                          .linkWork =
                                              {
                                                  .busy = [&running] { return running && running->files() && running->files()->links().busy(); },
                                                  .addWaiter =
                                                      [&running](std::function<void()> go) {
                                                          if (running && running->files())
                                                              running->files()->links().whenIdle(std::move(go));
                                                          else
                                                              go();
                                                      },
                                              },
                                          .windowAhead =
                                              {
                                                  .refillPool = {},
                                                  .spareReady = {},
                                                  .spareNavigating = {},
                                                  .makeWindow = [&running] { return running->windows().beginWindowAhead(); },
                                                  .storeWindow = [&running] { running->windows().keepWindowAhead(); },
                                              },
                                      });
    running = &delegate;
    return delegate.run(argc, argv);
}
