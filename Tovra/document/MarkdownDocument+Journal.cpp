// MarkdownDocument+Journal.cpp - when a document's unsaved text goes to the crash journal, and
// the stale backup beside its file.
#include <glib.h>
#include <sys/stat.h>

#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"
#include "storage/Journal.hpp"
#include "storage/Trash.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

bool MarkdownDocument::wantsJournal() const {
    if (filePath_) return isDirtyByRevision();
    // An untitled document's text exists nowhere else.
    return mirror_->lenUtf16() > 0;
}

void MarkdownDocument::journalChanged(bool now) {
    // A diverged mirror may hold text the page does not: neither journal it nor drop the last
    // good entry. Resyncing calls this again. A closed document has nothing left to keep.
    if (diverged_ || closed_) return;
    if (!wantsJournal()) {
        if (journalFile_) {
            const auto file = *std::exchange(journalFile_, std::nullopt);
            if (services_.journal) services_.journal->remove(file);
        }
        return;
    }
    if (now) {
        if (queueJournalWrite()) services_.journal->drain();
        return;
    }
    scheduleAutosave();
    if (journalScheduled_) return;
    journalScheduled_ = true;
    // The write takes the text of the moment it runs, so a burst of typing costs one write.
    journalTimer_ = ScopedTimer(services_.scheduler.after(services_.limits.journalDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->journalScheduled_ = false;
            self->writeJournal();
        }
    }));
}

void MarkdownDocument::writeJournal() { queueJournalWrite(); }

bool MarkdownDocument::queueJournalWrite() {
    if (diverged_ || closed_ || !services_.journal) return false;
    if (!wantsJournal()) return false;
    if (filePath_ && !fileVersion_) return false;
    if (!journalFile_) journalFile_ = services_.journal->newEntryFile();
    std::optional<std::string> label;
    if (isUnicode(encoding_) || encodingConfirmed_) label = encodingLabel(encoding_);
    std::optional<std::string> path, base;
    if (filePath_) {
        path = journalPath(*filePath_);
        base = journalHex(fileVersion_->sha);
    }
    services_.journal->write(path, base, mirror_->snapshot(), std::move(label), *journalFile_);
    return true;
}

void MarkdownDocument::takeRecoveredText(const std::string& text, const std::filesystem::path& journalFile) {
    // Revision 1 against the empty text at 0: the document counts as edited.
    replaceMirror(TovraCore::RopeMirror::create(text, 1));
    journalFile_ = journalFile;
}

void MarkdownDocument::takeImportedText(const std::string& text) {
    replaceMirror(TovraCore::RopeMirror::create(text, 1));
    // An empty conversion leaves nothing to save.
    syncEditedState();
    journalChanged(false);
}

void MarkdownDocument::discardStaleBackup(const std::filesystem::path& file) {
    // notes.md has the backup notes~.md, README has README~.
    const auto backup = file.parent_path() / (file.stem().string() + "~" + file.extension().string());
    struct ::stat backupStat {}, fileStat {};
    if (::stat(backup.c_str(), &backupStat) != 0 || ::stat(file.c_str(), &fileStat) != 0) return;
    const auto older = backupStat.st_mtim.tv_sec < fileStat.st_mtim.tv_sec ||
                       (backupStat.st_mtim.tv_sec == fileStat.st_mtim.tv_sec &&
                        backupStat.st_mtim.tv_nsec < fileStat.st_mtim.tv_nsec);
    if (!older) return;
    if (services_.hooks.isOpen && services_.hooks.isOpen(backup)) return;
    if (const auto failure = Trash::moveToTrash(backup))
        g_debug("backup %s not moved to the Trash: %s", backup.c_str(), failure->why.c_str());
}

}  // namespace tovra
