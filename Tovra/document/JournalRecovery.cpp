// JournalRecovery.cpp - each entry settles once: taken by a reopened document, equal to its
// file, or opened as an untitled document.
#include "document/JournalRecovery.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "document/MarkdownDocument.hpp"
#include "platform/ReadFile.hpp"
#include "storage/JournalStore.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// One run of recoverJournal(): entries still to settle, and what to do when none is left.
struct Recovery {
    JournalStore& store;
    JournalRecoveryHost host;
    std::function<void()> done;
    std::size_t waiting = 0;

    void finishOne() {
        if (--waiting == 0) std::exchange(done, nullptr)();
    }
};

bool isRegularFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

void settle(const std::shared_ptr<Recovery>& recovery, const Journal::Taken& taken) {
    const auto& entry = taken.entry;
    if (recovery->store.adopted(taken.file)) {
        // A document took it and owns the file now.
        recovery->finishOne();
        return;
    }
    if (entry.path) {
        if (const auto bytes = readFileBytes(*entry.path); bytes && TovraCore::decodeText(*bytes).text == entry.text) {
            recovery->store.remove(taken.file);
            recovery->finishOne();
            return;
        }
    }
    // The text no longer matches any file: it opens untitled and keeps its entry, so a second
    // crash before it is saved loses nothing.
    auto document = recovery->host.makeUntitled ? recovery->host.makeUntitled() : nullptr;
    if (document) {
        recovery->store.adopt(taken.file);
        document->takeRecoveredText(entry.text, taken.file);
        if (recovery->host.show) recovery->host.show(document);
        document->syncEditedState();
        document->journalChanged(true);
    }
    recovery->finishOne();
}

}  // namespace

void recoverJournal(JournalStore& store, JournalRecoveryHost host, std::function<void()> done) {
    const auto found = store.ownsEntries() ? store.entries() : std::vector<Journal::Taken>{};
    if (found.empty()) {
        done();
        return;
    }
    auto recovery = std::make_shared<Recovery>(Recovery{store, std::move(host), std::move(done), found.size()});
    for (const auto& entry : found) {
        if (entry.entry.path && isRegularFile(*entry.entry.path) && recovery->host.openFile) {
            recovery->host.openFile(*entry.entry.path, [recovery, entry] { settle(recovery, entry); });
        } else {
            settle(recovery, entry);
        }
    }
}

}  // namespace tovra
