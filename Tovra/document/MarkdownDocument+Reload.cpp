// MarkdownDocument+Reload.cpp - taking the disk text into the editor page, keeping it as the
// saved base under unsaved edits, and waiting for a file that disappeared.
#include <sys/stat.h>

#include <limits>

#include "document/EditorView.hpp"
#include "document/FileWatch.hpp"
#include "document/MarkdownDocument.hpp"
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

// Keeps fractions: 1.5 seconds after the epoch gives 1500.0.
double millisecondsSince1970(FileTime time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

}  // namespace

// Puts the disk text into the first page and, only when that page accepts it, makes it the saved
// base. The other pages settle first, then the request goes out with the mirror's current
// revision, so a page that has moved on can answer stale. Each step holds the document and view
// weakly and answers false if either is needed and gone. With no attached page the answer is
// posted rather than given inside the call.
void MarkdownDocument::applyExternal(const TovraCore::DecodedText& disk, const FileVersion& version, bool review,
                                     Answer done) {
    const auto front = windowControllers_.empty() ? nullptr : windowControllers_.front();
    if (!front || !front->attached()) {
        services_.mainQueue.post([done = std::move(done)] { done(false); });
        return;
    }
    othersSettled(front.get(), [weak = weak_from_this(), view = std::weak_ptr(front), disk, version, review,
                              done](bool ready) {
        const auto self = weak.lock();
        const auto front = view.lock();
        if (!self || !front || !ready) return done(false);
        // A separate copy of the disk text, kept for the comparison after the reply and as the new
        // saved base.
        auto diskMirror = TovraCore::RopeMirror::create(disk.text, 0);
        // Text from disk is no step of the page's undo.
        ExternalRequest request{"applyExternal", disk.text, std::nullopt, self->mirror_->revision(), review,
                                std::nullopt, false};
        if (review) request.modified = millisecondsSince1970(version.mtime);
        front->requestExternal(request, [weak, view, disk, version, review, diskMirror, done](ExternalReply reply) {
            const auto self = weak.lock();
            if (!self) return done(false);
            if (!reply.error) {
                if (reply.stale || !reply.revision) return done(false);
                // The page reported the new text as its edit before it answered.
                self->formatRead(disk);
                // If the mirror is at revision 7 and equals the disk text, 7 becomes the saved
                // revision and the document is clean. If the texts differ, for instance because
                // something was typed meanwhile, the document stays edited against the disk text.
                const auto revision = self->sameText(*diskMirror) ? self->mirror_->revision() : kNoRevision;
                self->markPersisted(diskMirror, revision, std::nullopt);
                self->fileVersion_ = version;
                self->fileModificationDate_ = version.mtime;
                self->syncEditedState();
                self->journalChanged(false);
                return done(true);
            }
            const auto front = view.lock();
            if (!front || !front->attached()) return done(false);
            // The page failed: the next try goes without a review, on a freshly attached page.
            if (review) self->reloadWithoutReview_ = true;
            // The failed page's text is pulled into the mirror before the page is attached again.
            // If that pull fails the page is left alone, since its text might not be in the
            // mirror.
            self->flushEditor("external-failed", [weak, view, done](std::optional<DocumentError> error) {
                const auto self = weak.lock();
                const auto front = view.lock();
                if (!self || !front || error) return done(false);
                front->reattach(self->pageState_.mode);
                // Answers false even when the page comes back: the disk text has not been taken,
                // and trying again is up to the caller.
                self->waitAttached(view, self->services_.limits.reattachLooks, [done](bool) { done(false); });
            });
        });
    });
}

// Looks again after each delay until the page is attached or the looks run out. With `looks` at 3
// it checks after one, two and three delays, then answers false; there is no immediate check.
void MarkdownDocument::waitAttached(std::weak_ptr<EditorView> view, int looks, Answer done) {
    services_.scheduler.after(services_.limits.reattachLook, [weak = weak_from_this(), view, looks, done] {
        const auto self = weak.lock();
        const auto front = view.lock();
        if (!self || !front) return done(false);
        if (front->attached()) return done(true);
        if (looks <= 1) return done(false);
        self->waitAttached(view, looks - 1, done);
    });
}

// Repeats applyExternal until the page takes the text or the tries are used up. With a limit of 5
// and a start at 0, passes 0 to 4 run and the next one answers false. A pass that only waits for
// the page to attach counts as a try too.
void MarkdownDocument::reloadForced(TovraCore::DecodedText disk, FileVersion version, int tries, Answer done) {
    if (windowControllers_.empty() || tries >= services_.limits.forcedReloadTries) return done(false);
    auto again = [weak = weak_from_this(), disk, version, tries, done] {
        if (const auto self = weak.lock()) self->reloadForced(disk, version, tries + 1, done);
    };
    if (!windowControllers_.front()->attached()) {
        services_.scheduler.after(services_.limits.forcedReloadWait, again);
        return;
    }
    applyExternal(disk, version, false, [weak = weak_from_this(), again, done](bool taken) {
        if (taken) return done(true);
        const auto self = weak.lock();
        if (!self) return done(false);
        // The pull lets the mirror catch up with the page, so that the next request names a newer
        // revision and is less likely to be stale. The next try goes ahead whatever the pull's
        // outcome.
        self->services_.scheduler.after(self->services_.limits.forcedReloadPause, [weak, again] {
            if (const auto self = weak.lock()) self->flushEditor("reload", [again](std::optional<DocumentError>) { again(); });
        });
    });
}

// Moves only the saved base to the disk text; the mirror and the pages keep the user's edits. The
// version is set first because journal entries record its hash as their base.
void MarkdownDocument::adoptDisk(const TovraCore::DecodedText& disk, const FileVersion& version) {
    fileVersion_ = version;
    fileModificationDate_ = version.mtime;
    markPersisted(TovraCore::RopeMirror::create(disk.text, 0), kNoRevision, disk);
    syncEditedState();
    journalChanged(false);
    if (!filePath_ || !services_.versions) return;

    // The outside contents stay among the file's versions before our text is saved over them.
    assets_->drops.enter();
    // While the group is entered, flushEditor holds its pulls back, so closing and other work that
    // pulls first waits until the old contents are stored. Each enter needs its leave, which is
    // why the work below swallows exceptions and always posts its ending.
    beginStoringFileText();
    auto work = [path = *filePath_, versions = services_.versions, queue = &services_.mainQueue,
                 weak = weak_from_this(), drops = &assets_->drops] {
        try {
            if (auto bytes = readFileBytes(path)) {
                // A file that vanishes between the read and this look is not stored, as there is
                // no date to file it under.
                if (const auto now = FileVersion::stat(path)) versions->add(path, *bytes, now->mtime);
            }
        } catch (...) {
            // Not kept; saving goes on all the same.
        }
        // The work may run on the file queue, so the document is locked and changed only back on
        // the main queue.
        queue->post([weak] {
            if (const auto self = weak.lock()) {
                self->endStoringFileText();
                self->assets_->drops.leave();
            }
        });
    };
    if (services_.fileQueue)
        services_.fileQueue->async(std::move(work));
    else
        work();
}

// Swaps the watch on the vanished file for one on its folder, where the file's return can be
// noticed.
void MarkdownDocument::awaitReturn() {
    if (!filePath_) return;
    auto folder = filePath_->parent_path();
    // A bare name such as notes.md has an empty parent path; the current folder is meant.
    if (folder.empty()) folder = ".";
    const FileWatch::Options options{FileWatch::Target::folder, services_.limits.pollInterval,
                                     services_.limits.forcePolling};
    auto folderWatch = FileWatch::start(folder, *filePath_, services_.mainQueue.context(), services_.scheduler, options,
                                        [weak = weak_from_this(), queue = &services_.mainQueue] {
                                            // Later: the handler may replace the watch that calls it.
                                            queue->post([weak] {
                                                if (const auto self = weak.lock()) self->folderEvent();
                                            });
                                        });
    if (!folderWatch) return;  // the watch on the vanished file stays
    watch_ = std::move(folderWatch);
    // The file may be back already.
    folderEvent();
}

// Handles any event in the folder, so it first makes sure the document is still waiting and the
// file really exists; otherwise the folder watch simply stays.
void MarkdownDocument::folderEvent() {
    if (!filePath_ || !awaitingReturn()) return;
    struct ::stat st {};
    if (::stat(filePath_->c_str(), &st) != 0) return;
    // The second look matters when the file cannot be watched: if it is still there, its contents
    // are checked anyway; if it vanished again, waiting starts over.
    if (watch() || ::stat(filePath_->c_str(), &st) == 0) {
        requestCheck("returned");
        return;
    }
    awaitReturn();
}

}  // namespace tovra
