// AppQuitProbe.cpp - the application driven from inside, for quit tests:
//
//   journal <entries> <size>        queues many large journal writes, asks itself to end with
//                                   SIGTERM, and kills itself once the main loop has returned, so
//                                   that nothing after the quit path can finish the writes
//   edit <file> <text> [remove]     opens <file>, replaces its text with <text>, removes the
//                                   file's folder when asked, then asks itself to end with SIGTERM
//   edit <file> <text> crash        the same edit, then, once the journal has written it, ends
//                                   with SIGKILL
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AppDelegate.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "storage/Journal.hpp"
#include "TovraCore/RopeMirror.hpp"

using namespace tovra;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    char* appArguments[] = {argv[0], nullptr};
    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
    AppDelegate delegate(application, {});

    if (mode == "journal" && argc == 4) {
        const int entries = std::atoi(argv[2]);
        const std::size_t size = std::strtoul(argv[3], nullptr, 10);
        application->signal_activate().connect([&] {
            Journal& journal = *delegate.journal();
            for (int i = 0; i < entries; ++i) {
                const std::string text =
                    "entry " + std::to_string(i) + "\n" + std::string(size, static_cast<char>('a' + i % 26));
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
    if (mode == "edit" && (argc == 4 || argc == 5)) {
        const std::filesystem::path file = argv[2];
        const std::string text = argv[3];
        const std::string last = argc == 5 ? argv[4] : "";
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [&](auto document, bool, auto error) {
                if (!document) std::exit(4);
                const auto revision = document->mirror()->revision();
                document->applyChanges({revision, revision + 1, {{0, document->mirror()->lenUtf16(), text}},
                                        std::nullopt, std::nullopt});
                if (last == "remove") std::filesystem::remove_all(file.parent_path());
                if (last != "crash") {
                    ::raise(SIGTERM);
                    return;
                }
                Glib::signal_timeout().connect_once(
                    [&] {
                        delegate.journal()->drain();
                        ::raise(SIGKILL);
                    },
                    1500);
            });
        });
        return delegate.run(1, appArguments);
    }
    return 2;
}
