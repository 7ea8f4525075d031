// main.cpp - the entry point of the tovra program.
#include <gtkmm/application.h>

#include "app/AppDelegate.hpp"
#include "shell/LaunchTrace.hpp"

#ifdef TOVRA_HAVE_WEB
#include "web/EditorWebView.hpp"
#include "web/WebPool.hpp"
#endif

using namespace tovra;

namespace {

AppDelegate::WindowAhead windowAhead() {
    AppDelegate::WindowAhead ahead;
#ifdef TOVRA_HAVE_WEB
    ahead.refillPool = [] {
        WebPool::shared().refill();
        return WebPool::shared().spare() != nullptr;
    };
    ahead.spareReady = []() -> std::function<bool()> {
        std::weak_ptr<EditorWebView> spare = WebPool::shared().spare();
        return [spare] {
            const auto view = spare.lock();
            return view && view->ready();
        };
    };
#endif
    // No editor window is built ahead until the editor window exists.
    return ahead;
}

}  // namespace

int main(int argc, char** argv) {
    const double launchEpochMs = LaunchTrace::nowEpochMs();
    // Only arguments that are not options open, as files; GLib's parser refuses unknown options.
    LaunchTrace::mark(LaunchTrace::kMain);
    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
    AppDelegate delegate(application, {
                                          .launchEpochMs = launchEpochMs,
                                          .linkWork = {},
                                          .windowAhead = windowAhead(),
                                      });
    return delegate.run(argc, argv);
}
