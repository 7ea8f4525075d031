// OutsideChanges+Conflict.cpp - an outside change to a file with unsaved edits: merged by the
// page when it can be, else the user decides (review, keep mine, save mine as a copy, reload).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "document/ConflictAlert.hpp"
#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "document/OutsideChanges.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"
#include "shell/Localization.hpp"
#include "storage/AtomicFile.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

// Writes `bytes` to a new file at `path`, never over an existing one; the error, if any.
std::error_code createCopy(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, mode_t mode) {
    // O_EXCL makes the open fail if anything already has this name, even a symbolic link, so a
    // file that appeared after the name was picked is never overwritten. It starts at 0600, so
    // nobody else can read the text before the final mode is set below.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return {errno, std::generic_category()};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The copy is as private as the file it was made from, whatever the umask.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
        // Taken before the unlink, which may set errno itself. A half-written copy must not stay
        // behind looking like a complete one.
        const std::error_code error{errno, std::generic_category()};
        ::unlink(path.c_str());
        return error;
    }
    // Reached only after fsync succeeded. saveCopy relies on this, since it lets the disk text
    // replace the user's text next.
    return {};
}

}  // namespace

// Sends the disk text and the last saved text to the front page and passes the outcome to `done`
// as a state: "merged", "later", "conflict" or another state the page names. If the document goes
// away in the meantime, `done` is not called.
void OutsideChanges::mergeExternal(const TovraCore::DecodedText& disk, const FileVersion& version,
                                   std::function<void(std::string)> done) {
    const auto front = doc_.windowControllers_.empty() ? nullptr : doc_.windowControllers_.front();
    // A merge works on text alone, so a changed encoding, BOM or line ending cannot be merged. It
    // also needs the last saved text as the common base and an attached page to do the work.
    if (MarkdownDocument::Format{disk.encoding, disk.bom, disk.crlf, disk.mixed} != doc_.format() ||
        !doc_.persistedText_ || !front || !front->attached()) {
        // Posted rather than called directly, so `done` does not run while the caller is still
        // inside this method.
        doc_.services_.mainQueue.post([done = std::move(done)] { done("conflict"); });
        return;
    }
    doc_.othersSettled(front.get(), [this, weak = doc_.weak_from_this(), view = std::weak_ptr(front), disk, version,
                                     done](bool ready) {
        const auto self = weak.lock();
        const auto front = view.lock();
        if (!self) return;
        // The other views have not settled, so nothing is sent to the page and the document stays
        // as it was.
        if (!ready) return done("later");
        if (!front) return done("conflict");
        ExternalRequest request{ExternalRequest::Kind::merge, disk.text, doc_.persistedText_->text(), std::nullopt,
                                std::nullopt, millisecondsSince1970(version.mtime), std::nullopt};
        front->requestExternal(request, [this, weak, disk, version, done](ExternalReply reply) {
            const auto self = weak.lock();
            if (!self) return;
            // A failed request and a reply that names no state both count as a conflict, so the
            // disk text is adopted only on an explicit "merged".
            const std::string state = reply.error ? "conflict" : reply.state.value_or("conflict");
            if (state == "merged") adoptDisk(disk, version);
            done(state);
        });
    });
}

// Asks the user, flushes the editor and hands the choice to settleConflict. conflictInProgress_
// stays set across these asynchronous steps, so each way out must clear it, mostly through
// finishConflict.
void OutsideChanges::resolveConflict(TovraCore::DecodedText disk, FileVersion version, std::string trigger,
                                     bool canReview) {
    // Nobody to ask: the user's text stays unsaved and the next save meets the change again.
    if (!doc_.services_.conflictAlert) return;
    conflictInProgress_ = true;

    ConflictQuestion question;
    question.message = Localization::format("“%@” was changed by another application.", {doc_.displayName()});
    if (canReview) {
        question.informative = Localization::title("You have unsaved changes.");
        question.buttons = {Localization::title("Review Changes"), Localization::title("Keep Mine"),
                            Localization::title("Save Mine as Copy")};
    } else {
        question.informative = Localization::title("You have unsaved changes. Reload discards them.");
        question.buttons = {Localization::title("Keep Mine"), Localization::title("Save Mine as Copy"),
                            Localization::title("Reload")};
        // Index of Reload in the three buttons above, the one choice that throws the user's text
        // away.
        question.destructive = 2;
    }
    doc_.services_.conflictAlert->ask(doc_, question, [this, weak = doc_.weak_from_this(), disk, version, trigger,
                                                   canReview](std::optional<std::size_t> answer) {
        const auto self = weak.lock();
        if (!self) return;
        // Both tables must keep the order of the buttons above. Answer 1 means "keepMine" when a
        // review was offered and "copy" when it was not.
        static const char* const withReview[] = {"review", "keepMine", "copy"};
        static const char* const withoutReview[] = {"keepMine", "copy", "reload"};
        // No answer, or one outside the tables, decides nothing: the conflict is closed and the
        // file is checked afresh, instead of acting on a disk text that may be out of date.
        if (!answer || *answer > 2) {
            conflictInProgress_ = false;
            checkExternal("unanswered");
            return;
        }
        const std::string choice = (canReview ? withReview : withoutReview)[*answer];
        // Edits may still be on their way from the page, so they are fetched before the choice is
        // carried out. A failed flush stops only the two choices that write the user's text;
        // review and reload go ahead.
        doc_.flushEditor("conflict", [this, weak, choice, disk, version, trigger](std::optional<DocumentError> error) {
            const auto self = weak.lock();
            if (!self) return;
            // Keeping or copying text that did not all arrive would lose what is missing.
            if (error && (choice == "keepMine" || choice == "copy")) {
                doc_.barrierFailed(SaveFailure::from(std::move(*error)));
                finishConflict();
                return;
            }
            settleConflict(choice, disk, version, trigger);
        });
    });
}

// Runs the choice once the flush is over. The branches end in finishConflict, directly or in a
// callback, except a review that does not start, which leads back to the question.
void OutsideChanges::settleConflict(const std::string& choice, TovraCore::DecodedText disk, FileVersion version,
                                    std::string trigger) {
    // Ignores whether the reload succeeded: the conflict must be closed either way, or later
    // changes would stay held back.
    const auto finished = [this, weak = doc_.weak_from_this()](bool) {
        if (const auto self = weak.lock()) finishConflict();
    };
    if (choice == "review") {
        beginConflictReview(disk, version, [this, weak = doc_.weak_from_this(), disk, version, trigger](bool started) {
            const auto self = weak.lock();
            if (!self) return;
            if (started) return finishConflict();
            // Asked again, now with Reload in place of the review.
            conflictInProgress_ = false;
            // With canReview false the review is no longer among the answers, so this cannot go
            // round in a circle.
            resolveConflict(disk, version, trigger, false);
        });
    } else if (choice == "keepMine") {
        // The save's comparison now accepts the file as the other program left it.
        doc_.fileVersion_ = version;
        conflictInProgress_ = false;
        doc_.updateChangeCount(MarkdownDocument::ChangeType::done);
        if (!doc_.filePath_) return finishConflict();
        doc_.saveToPath(*doc_.filePath_, MarkdownDocument::SaveOperation::autosaveInPlace,
                        [this, weak = doc_.weak_from_this()](std::optional<SaveFailure> failure) {
                            const auto self = weak.lock();
                            if (!self) return;
                            // A cancelled save is not shown as an error, but it closes the
                            // conflict like any other result.
                            if (failure && !failure->isCancelled() && doc_.services_.hooks.presentError)
                                doc_.services_.hooks.presentError(*self, *failure);
                            finishConflict();
                        });
    } else if (choice == "copy") {
        saveCopy(std::move(disk), std::move(version));
    } else {
        reloadForced(std::move(disk), std::move(version), 0, finished);
    }
}

void OutsideChanges::finishConflict() {
    conflictInProgress_ = false;
    // A change that arrived while the user was deciding.
    if (std::exchange(externalAgain_, false)) checkExternal("after-conflict");
}

// Encodes the text, writes it to a new file on the file queue, then returns to the main queue to
// load the disk text. The order matters: the reload replaces the user's text, so it starts only
// once the copy is written.
void OutsideChanges::saveCopy(TovraCore::DecodedText disk, FileVersion version) {
    // Used only before any work is queued, while the document is certainly alive, so it needs no
    // weak pointer.
    const auto present = [this](const std::filesystem::path& path, std::error_code code) {
        if (doc_.services_.hooks.presentError)
            doc_.services_.hooks.presentError(doc_, SaveFailure::from(AtomicWriteError{code, path, "create"}, path));
        finishConflict();
    };
    if (!doc_.filePath_) return finishConflict();
    // Made now from a snapshot: what is typed from here on is not in the copy.
    std::vector<std::uint8_t> bytes;
    // Text that the file's encoding cannot hold is written as UTF-8 without a BOM, so no character
    // is lost; the line endings are kept.
    try {
        const auto snapshot = doc_.mirror_->snapshot();
        if (snapshot->unencodable(doc_.encoding_))
            bytes = snapshot->encode(TovraCore::TextEncoding::utf8(), false, doc_.crlf_);
        else
            bytes = snapshot->encode(doc_.encoding_, doc_.bom_, doc_.crlf_);
    } catch (const TovraCore::CoreError&) {
        return present(*doc_.filePath_, std::make_error_code(std::errc::illegal_byte_sequence));
    }
    const auto target = uniqueCopyPath();
    struct ::stat original {};
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. If the
    // original cannot be examined, the copy stays private to its owner.
    const mode_t mode = ::stat(doc_.filePath_->c_str(), &original) == 0 ? (original.st_mode & 07777) : 0600;

    // Runs on the file queue, so it carries its own data and a pointer to the main queue and
    // leaves the document alone. It is mutable because `disk` and `version` are moved onward; in a
    // const lambda those moves would be copies.
    auto work = [target, bytes = std::move(bytes), mode, this, weak = doc_.weak_from_this(),
                 queue = &doc_.services_.mainQueue, disk = std::move(disk), version = std::move(version)]() mutable {
        std::error_code error;
        try {
            error = createCopy(target, bytes, mode);
        } catch (...) {
            // An exception becomes an ordinary error, so the step below is still posted and the
            // conflict gets closed.
            error = std::make_error_code(std::errc::io_error);
        }
        queue->post([this, weak, target, error, disk = std::move(disk), version = std::move(version)]() mutable {
            const auto self = weak.lock();
            if (!self) return;
            if (error) {
                // The user's text stays; the next check or save meets the change again.
                if (doc_.services_.hooks.presentError)
                    doc_.services_.hooks.presentError(
                        *self, SaveFailure::from(AtomicWriteError{error, target, "create"}, target));
                return finishConflict();
            }
            reloadForced(std::move(disk), std::move(version), 0, [this, weak](bool) {
                if (const auto self = weak.lock()) finishConflict();
            });
        });
    };
    if (doc_.services_.fileQueue)
        doc_.services_.fileQueue->async(std::move(work));
    else
        work();
}

// Asks the front page to show the disk text against the user's. `done(true)` means that the review
// is open and the disk text is already the saved base.
void OutsideChanges::beginConflictReview(const TovraCore::DecodedText& disk, const FileVersion& version, Answer done) {
    const auto front = doc_.windowControllers_.empty() ? nullptr : doc_.windowControllers_.front();
    if (!front || !front->attached()) {
        doc_.services_.mainQueue.post([done = std::move(done)] { done(false); });
        return;
    }
    // Remembered before the request goes out and dropped again if the review does not start.
    // updateConflictReview and conflictReviewEnded find the reviewing view through it.
    conflictReviewer_ = front;
    ExternalRequest request{ExternalRequest::Kind::conflict, disk.text, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt};
    if (doc_.persistedText_) request.base = doc_.persistedText_->text();
    front->requestExternal(request, [this, weak = doc_.weak_from_this(), disk, version, done](ExternalReply reply) {
        const auto self = weak.lock();
        if (!self) return;
        if (!reply.error && reply.started == true) {
            // The disk text becomes the saved base; the user's text stays as changes against it.
            adoptDisk(disk, version);
            return done(true);
        }
        conflictReviewer_.reset();
        done(false);
    });
}

// Gives an open review the newer disk text after yet another outside change. Without a reviewer
// there is nothing to update and `done` is called at once.
void OutsideChanges::updateConflictReview(const TovraCore::DecodedText& disk, const FileVersion& version, Done done) {
    const auto reviewer = conflictReviewer_.lock();
    if (!reviewer || !reviewer->attached()) return done();
    const ExternalRequest request{ExternalRequest::Kind::update, disk.text, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt};
    reviewer->requestExternal(request, [this, weak = doc_.weak_from_this(), disk, version, done](ExternalReply reply) {
        const auto self = weak.lock();
        if (!self) return;
        // An error gives an empty state, which matches neither case below and so ends the review.
        const auto state = reply.error ? std::string() : reply.state.value_or("");
        if (state == "updated") {
            adoptDisk(disk, version);
            return done();
        }
        if (state == "later") {
            done();
            externalRetry_ =
                ScopedTimer(doc_.services_.scheduler.after(doc_.services_.limits.externalLater, [this, weak] {
                    if (const auto self = weak.lock()) checkExternal("review-later");
                }));
            return;
        }
        // The review is gone: the change is handled as an ordinary outside change.
        conflictReviewer_.reset();
        externalAgain_ = true;
        done();
    });
}

void OutsideChanges::conflictReviewEnded(const EditorView* view) {
    const auto reviewer = conflictReviewer_.lock();
    // The pointer is only compared, never followed. The end of a view that is not the reviewer
    // changes nothing here.
    if (!reviewer || reviewer.get() != view) return;
    conflictReviewer_.reset();
    if (!doc_.isDirtyByRevision()) return;
    doc_.reclaimDeleted();
    // The reviewed text goes over the file; a failure shows at the next save.
    doc_.autosaveFrom(true, false, [](std::optional<SaveFailure>) {});
}

// For "notes.md" the names tried are "notes (conflict copy).md", "notes (conflict copy 2).md" and
// so on. The document must have a path; saveCopy checks that first.
std::filesystem::path OutsideChanges::uniqueCopyPath() const {
    const auto& file = *doc_.filePath_;
    const auto stem = file.filename().stem().string();
    const auto extension = file.filename().extension().string();
    for (std::uint64_t n = 1;; ++n) {
        auto candidate = file.parent_path() / (stem + " (conflict copy" +
                                               (n > 1 ? " " + std::to_string(n) : std::string()) + ")" + extension);
        struct ::stat st {};
        // lstat also sees a symbolic link whose target is missing, a name that createCopy could
        // not use.
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

}  // namespace tovra
