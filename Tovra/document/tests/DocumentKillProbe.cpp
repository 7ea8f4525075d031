// DocumentKillProbe.cpp - a document in a process of its own, for tests that kill it with
// SIGKILL at a chosen point and then look at what is left on disk.
//
//   save <file> <step> <text file>  replaces the text with the UTF-8 of <text file>, saves, and
//                                   stops for good once the write reaches <step>
//                                   ("tempWritten", "synced" or "renamed")
//   edit <file> <text file>         replaces the text, lets the journal delay pass, and stops
//                                   once the journal entry is on disk
//   recover                     recovers the journal and prints the documents it opened as JSON
//
// Each prints one line when it has reached its point; the journal is the one under
// $XDG_DATA_HOME. A stopped probe waits to be killed.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/JournalRecovery.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/Scheduler.hpp"
#include "storage/JournalStore.hpp"
#include "TovraCore/RopeMirror.hpp"

using namespace tovra;
using nlohmann::json;

namespace {

[[noreturn]] void reachedAndStop(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
    for (;;) ::pause();
}

// The text comes from a file: one argument may not exceed 128 KiB.
std::string readText(const char* file) { return readFile(file).value_or(""); }

void replaceText(MarkdownDocument& doc, const std::string& text) {
    const auto revision = doc.mirror()->revision();
    doc.applyChanges({revision, revision + 1, {{0, doc.mirror()->lenUtf16(), text}}, std::nullopt, std::nullopt});
}

int usage() {
    std::fprintf(stderr, "usage: document_kill_probe save <file> <step> <text file> | edit <file> <text file> | recover\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];

    MainQueue queue;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    JournalStore journal(JournalStore::defaultDir(std::nullopt));
    DocumentIds ids;
    DocumentServices services{queue, scheduler, clock, ids, &journal};

    if (mode == "save" && argc == 5) {
        const std::string step = argv[3];
        services.hooks.writeStep = [step](AtomicFile::Step reached) {
            static const char* const names[] = {"tempWritten", "synced", "renamed"};
            if (step == names[static_cast<int>(reached)]) reachedAndStop(names[static_cast<int>(reached)]);
        };
        auto doc = MarkdownDocument::open(argv[2], services);
        replaceText(*doc, readText(argv[4]));
        bool finished = false;
        doc->save([&](std::optional<SaveFailure> failure) {
            std::printf("%s\n", failure ? failure->message().c_str() : "saved");
            finished = true;
        });
        while (!finished) g_main_context_iteration(nullptr, TRUE);
        return 0;
    }
    if (mode == "edit" && argc == 4) {
        auto doc = MarkdownDocument::open(argv[2], services);
        replaceText(*doc, readText(argv[3]));
        scheduler.advance(services.limits.journalDelay);
        journal.drainSync();
        reachedAndStop("journalled");
    }
    if (mode == "recover" && argc == 2) {
        std::vector<std::shared_ptr<MarkdownDocument>> documents;
        JournalRecoveryHost host;
        host.openFile = [&](const std::filesystem::path& file, std::function<void()> settled) {
            auto doc = MarkdownDocument::open(file, services);
            doc->windowTaken();
            documents.push_back(doc);
            settled();
        };
        host.makeUntitled = [&] { return MarkdownDocument::create(services); };
        host.show = [&](const std::shared_ptr<MarkdownDocument>& doc) { documents.push_back(doc); };
        bool finished = false;
        recoverJournal(journal, host, [&] { finished = true; });
        while (!finished) g_main_context_iteration(nullptr, TRUE);
        journal.drainSync();
        json list = json::array();
        for (const auto& doc : documents) {
            list.push_back({{"path", doc->filePath() ? json(doc->filePath()->string()) : json()},
                            {"text", doc->mirror()->text()},
                            {"edited", doc->isDocumentEdited()},
                            {"journal", doc->journalFile() ? json(doc->journalFile()->string()) : json()}});
        }
        std::cout << list.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
        return 0;
    }
    return usage();
}
