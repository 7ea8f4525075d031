// main.cpp - the entry point of the tovra program.
#include <gtkmm/application.h>

#include "app/AppDelegate.hpp"
#include "app/ApplicationWindows.hpp"
#include "shell/LaunchTrace.hpp"

using namespace tovra;

int main(int argc, char** argv) {
    const double launchEpochMs = LaunchTrace::nowEpochMs();
    // Only arguments that are not options open, as files; GLib's parser refuses unknown options.
    LaunchTrace::mark(LaunchTrace::kMain);
    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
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
