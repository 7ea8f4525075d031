// main.cpp - the entry point of the tovra program.
#include <gtkmm/application.h>

#include "app/AppDelegate.hpp"
#include "shell/LaunchTrace.hpp"

using namespace tovra;

int main(int argc, char** argv) {
    const double launchEpochMs = LaunchTrace::nowEpochMs();
    // Only arguments that are not options open, as files; GLib's parser refuses unknown options.
    LaunchTrace::mark(LaunchTrace::kMain);
    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
    AppDelegate delegate(application, {
                                          .launchEpochMs = launchEpochMs,
                                          .linkWork = {},
                                          // No editor window is built ahead until the editor window exists.
                                          .windowAhead = {},
                                      });
    return delegate.run(argc, argv);
}
