// OutsideChanges+Reload.cpp - taking the disk text into the editor page, keeping it as the
// saved base under unsaved edits, and waiting for a file that disappeared.
#include <sys/stat.h>

#include <limits>

#include "document/EditorView.hpp"
#include "document/FileWatch.hpp"
#include "document/MarkdownDocument.hpp"
#include "document/OutsideChanges.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/TaskGroup.hpp"
#include "storage/VersionStore.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

// A revision no mirror reaches: the document is clean exactly while its text equals this one.
constexpr std::uint64_t kNoRevision = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Replaces the page's text with the disk text. `done(true)` comes only after the page took it and
// the document recorded it as saved; every other outcome gives `done(false)`.
void OutsideChanges::applyExternal(const TovraCore::DecodedText& disk, const FileVersion& version, bool review,
                                   Answer done) {
    const auto front = doc_.windowControllers_.empty() ? nullptr : doc_.windowControllers_.front();
    if (!front || !front->attached()) {
        doc_.services_.mainQueue.post([done = std::move(done)] { done(false); });
        return;
    }
    doc_.othersSettled(front.get(), [this, weak = doc_.weak_from_this(), view = std::weak_ptr(front), disk, version,
                                     review, done](bool ready) {
        const auto self = weak.lock();
        const auto front = view.lock();
        if (!self || !front || !ready) return done(false);
        // Kept for the reply, where it is compared with what the document really holds by then.
        auto diskMirror = TovraCore::RopeMirror::create(disk.text, 0);
        // Text from disk is no step of the page's undo.
        ExternalRequest request{ExternalRequest::Kind::apply, disk.text, std::nullopt, doc_.mirror_->revision(), review,
                                std::nullopt, false};
        if (review) request.modified = millisecondsSince1970(version.mtime);
        front->requestExternal(request, [this, weak, view, disk, version, review, diskMirror,
                                         done](ExternalReply reply) {
            const auto self = weak.lock();
            if (!self) return done(false);
            if (!reply.error) {
                // The page found the request out of date or gave no revision. Nothing has been
                // recorded, so the caller may simply try again.
                if (reply.stale || !reply.revision) return done(false);
                // The page reported the new text as its edit before it answered.
                doc_.formatRead(disk);
                // If the texts match at revision 12, 12 becomes the saved revision and the
                // document is clean. If they differ, kNoRevision matches no revision, so the
                // document keeps counting as changed.
                const auto revision = sameText(*diskMirror) ? doc_.mirror_->revision() : kNoRevision;
                doc_.markPersisted(diskMirror, revision, std::nullopt);
                doc_.fileVersion_ = version;
                doc_.fileModificationDate_ = version.mtime;
                doc_.syncEditedState();
                doc_.journalChanged(false);
                return done(true);
            }
            const auto front = view.lock();
            if (!front || !front->attached()) return done(false);
            // The page failed: the next try goes without a review, on a freshly attached page.
            if (review) reloadWithoutReview_ = true;
            // The page is replaced only after its edits have arrived. If the flush fails it is
            // left as it is, because reattaching could lose them.
            doc_.flushEditor("external-failed", [this, weak, view, done](std::optional<DocumentError> error) {
                const auto self = weak.lock();
                const auto front = view.lock();
                if (!self || !front || error) return done(false);
                front->reattach(doc_.pageState_.mode);
                // Gives false even when the page is attached again, since the disk text has still
                // not been taken.
                waitAttached(view, doc_.services_.limits.reattachLooks, [done](bool) { done(false); });
            });
        });
    });
}

// Looks after a delay each time, never at once. With `looks` at 3 it checks up to three times and
// then gives false.
void OutsideChanges::waitAttached(std::weak_ptr<EditorView> view, int looks, Answer done) {
    doc_.services_.scheduler.after(doc_.services_.limits.reattachLook,
                                   [this, weak = doc_.weak_from_this(), view, looks, done] {
                                       const auto self = weak.lock();
                                       const auto front = view.lock();
                                       if (!self || !front) return done(false);
                                       if (front->attached()) return done(true);
                                       if (looks <= 1) return done(false);
                                       waitAttached(view, looks - 1, done);
                                   });
}

// Repeats applyExternal until the text is taken. With a limit of 3, tries 0, 1 and 2 run and the
// fourth call gives up. Waiting for a page to attach uses up tries too.
void OutsideChanges::reloadForced(TovraCore::DecodedText disk, FileVersion version, int tries, Answer done) {
    if (doc_.windowControllers_.empty() || tries >= doc_.services_.limits.forcedReloadTries) return done(false);
    auto again = [this, weak = doc_.weak_from_this(), disk, version, tries, done] {
        if (const auto self = weak.lock()) reloadForced(disk, version, tries + 1, done);
    };
    if (!doc_.windowControllers_.front()->attached()) {
        doc_.services_.scheduler.after(doc_.services_.limits.forcedReloadWait, again);
        return;
    }
    applyExternal(disk, version, false, [this, weak = doc_.weak_from_this(), again, done](bool taken) {
        if (taken) return done(true);
        const auto self = weak.lock();
        if (!self) return done(false);
        // The flush brings in edits the document had not seen, so the next applyExternal sends a
        // current revision. Its error is ignored, as the number of tries is limited anyway.
        doc_.services_.scheduler.after(doc_.services_.limits.forcedReloadPause, [this, weak, again] {
            if (const auto self = weak.lock())
                doc_.flushEditor("reload", [again](std::optional<DocumentError>) { again(); });
        });
    });
}

// Makes the disk text the saved base without touching the text being edited. kNoRevision keeps the
// document unsaved, so a later save still writes the user's version.
void OutsideChanges::adoptDisk(const TovraCore::DecodedText& disk, const FileVersion& version) {
    doc_.fileVersion_ = version;
    doc_.fileModificationDate_ = version.mtime;
    doc_.markPersisted(TovraCore::RopeMirror::create(disk.text, 0), kNoRevision, disk);
    doc_.syncEditedState();
    doc_.journalChanged(false);
    if (!doc_.filePath_ || !doc_.services_.versions) return;

    // The outside contents stay among the file's versions before our text is saved over them.
    doc_.assets_->drops.enter();
    // This and the `enter` above are undone together in the step posted back to the main queue.
    doc_.beginStoringFileText();
    auto work = [path = *doc_.filePath_, versions = doc_.services_.versions, queue = &doc_.services_.mainQueue,
                 this, weak = doc_.weak_from_this(), drops = &doc_.assets_->drops] {
        try {
            // Reads the file again, because the version store takes raw bytes and `disk` holds
            // decoded text.
            if (auto bytes = readFileBytes(path)) {
                if (const auto now = FileVersion::stat(path)) versions->add(path, *bytes, now->mtime);
            }
        } catch (...) {
            // Not kept; saving goes on all the same.
        }
        // Posted outside the try block, so the two calls above are balanced even when storing
        // fails.
        queue->post([this, weak] {
            if (const auto self = weak.lock()) {
                doc_.endStoringFileText();
                doc_.assets_->drops.leave();
            }
        });
    };
    if (doc_.services_.fileQueue)
        doc_.services_.fileQueue->async(std::move(work));
    else
        work();
}

// Watches the folder in place of the vanished file, so that its return is noticed.
void OutsideChanges::awaitReturn() {
    if (!doc_.filePath_) return;
    auto folder = doc_.filePath_->parent_path();
    // A bare name such as "notes.md" has an empty parent path, which stands for the current
    // folder.
    if (folder.empty()) folder = ".";
    const FileWatch::Options options{FileWatch::Target::folder, doc_.services_.limits.pollInterval,
                                     doc_.services_.limits.forcePolling};
    auto folderWatch = FileWatch::start(folder, *doc_.filePath_, doc_.services_.mainQueue.context(),
                                        doc_.services_.scheduler, options,
                                        [this, weak = doc_.weak_from_this(), queue = &doc_.services_.mainQueue] {
                                            // Later: the handler may replace the watch that calls it.
                                            queue->post([this, weak] {
                                                if (const auto self = weak.lock()) folderEvent();
                                            });
                                        });
    if (!folderWatch) return;  // the watch on the vanished file stays
    // Replaced only once the new watch exists, so a failed start does not leave the document
    // without one.
    watch_ = std::move(folderWatch);
    // The file may be back already.
    folderEvent();
}

void OutsideChanges::folderEvent() {
    if (!doc_.filePath_ || !awaitingReturn()) return;
    struct ::stat st {};
    if (::stat(doc_.filePath_->c_str(), &st) != 0) return;
    // Watching comes before the check, so a change made in between is not missed. If watch() fails
    // but the file is there, it is checked all the same.
    if (watch() || ::stat(doc_.filePath_->c_str(), &st) == 0) {
        requestCheck("returned");
        return;
    }
    // The file vanished again between the two looks, so the wait on the folder starts over.
    awaitReturn();
}

}  // namespace tovra
