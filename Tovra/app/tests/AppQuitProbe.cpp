// AppQuitProbe.cpp - the application with nothing but a busy crash journal: once launched it
// queues many large journal writes, asks itself to end with SIGTERM, and when the main loop has
// returned it kills itself, so that nothing after the quit path can finish the writes.
// Arguments: the number of entries and the size of each entry's text in bytes.
#include <gtkmm/application.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "app/AppDelegate.hpp"
#include "storage/Journal.hpp"
#include "TovraCore/RopeMirror.hpp"

using namespace tovra;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int entries = std::atoi(argv[1]);
    const std::size_t size = std::strtoul(argv[2], nullptr, 10);
    char* appArguments[] = {argv[0], nullptr};

    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
    AppDelegate delegate(application, {});
    application->signal_activate().connect([&] {
        Journal& journal = *delegate.journal();
        for (int i = 0; i < entries; ++i) {
            const std::string text = "entry " + std::to_string(i) + "\n" + std::string(size, static_cast<char>('a' + i % 26));
            journal.write("/notes/" + std::to_string(i) + ".md", std::string(64, '0'),
                          TovraCore::RopeMirror::create(text, 1), "UTF-8", journal.newEntryFile());
        }
        ::raise(SIGTERM);
    });
    const int status = delegate.run(1, appArguments);
    if (status != 0) return status;
    ::raise(SIGKILL);
    return 3;
}
