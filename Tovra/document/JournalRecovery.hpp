// JournalRecovery.hpp - the crash journal's entries reopened at launch.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace tovra {

class JournalStore;
class MarkdownDocument;

/// What recovery asks of the document controller. Main thread.
struct JournalRecoveryHost {
    /// Opens the file as the user would, with its window shown; calls `settled` once when done,
    /// whether the file opened or not.
    std::function<void(const std::filesystem::path& file, std::function<void()> settled)> openFile;
    /// A new untitled document, not yet shown; null when none can be made.
    std::function<std::shared_ptr<MarkdownDocument>()> makeUntitled;
    /// Adds a document from makeUntitled to the open documents and shows its window.
    std::function<void(const std::shared_ptr<MarkdownDocument>&)> show;
};

/// Reopens every journalled file through `host` and runs `done` once every entry is settled (at
/// once when there is none, or when another instance owns the entries). An entry no document
/// took is removed when its file's text equals it; otherwise its text opens as an untitled
/// document that keeps the entry until the text is saved or closed. An entry whose text cannot
/// be opened stays for the next launch. `store` must outlive the recovery.
void recoverJournal(JournalStore& store, JournalRecoveryHost host, std::function<void()> done);

}  // namespace tovra
