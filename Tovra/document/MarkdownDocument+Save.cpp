// MarkdownDocument+Save.cpp - the save road: encode a snapshot, compare the file with its
// recorded version, write atomically, then record the new version and mark the snapshot saved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "document/EncodingLabels.hpp"
#include "document/EncodingNames.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "storage/FileCoordination.hpp"
#include "storage/VersionStore.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

fs::path standardized(const fs::path& path) {
    std::error_code error;
    return fs::absolute(path, error).lexically_normal();
}


}  // namespace

// What the file work of one save needs, copied off the document: it may run on another thread.
struct MarkdownDocument::WriteJob {
    fs::path path;
    EncodeRequest encode;  // the bytes are made after the check
    bool check = false;                   // compare the file with `expected` before writing
    std::optional<FileVersion> expected;  // the version last read or written
    bool reclaiming = false;              // the file was deleted: writing it again is no conflict
    bool recordVersion = false;           // the document moves to the written file
    VersionStore* versions = nullptr;     // keeps the content about to be overwritten
    std::function<void(AtomicFile::Step)> step;
};

struct MarkdownDocument::WriteResult {
    std::optional<SaveFailure> failure;
    std::optional<FileVersion> written;  // the version of the bytes written, when it could be taken
    std::optional<std::string> keptVersion;  // the stored version of the content overwritten
    std::optional<std::vector<std::uint8_t>> bytes;  // what was handed to the write

    static WriteResult failed(SaveFailure failure, std::optional<std::string> keptVersion = std::nullopt) {
        return {std::move(failure), std::nullopt, keptVersion, std::nullopt};
    }
};

struct MarkdownDocument::PendingSave {
    fs::path path;
    SaveOperation operation;
    SaveCompletion done;
    bool wasUntitled = false;
    std::optional<fs::path> oldPath;
    Format format;  // the format the bytes were encoded in
    std::function<void()> accessFinished;
};

void MarkdownDocument::save(SaveCompletion done) {
    // The caller shows what stopped this save.
    done = [weak = weak_from_this(), done = std::move(done)](std::optional<SaveFailure> failure) {
        if (const auto self = weak.lock(); self && failure && !failure->isCancelled()) self->failureShown(*failure);
        done(std::move(failure));
    };
    reclaimDeleted();
    if (!filePath_) {
        services_.mainQueue.post([done = std::move(done)] { done(SaveFailure::cancelled()); });
        return;
    }
    // The close check has just pulled the editor's text.
    if (closeBarrierHeld_) {
        saveToPath(*filePath_, SaveOperation::save, std::move(done));
        return;
    }
    if (services_.hooks.preserveQuickNote) services_.hooks.preserveQuickNote(*filePath_);
    flushEditor("save", [weak = weak_from_this(), done = std::move(done)](std::optional<DocumentError> error) {
        const auto self = weak.lock();
        if (!self || !self->filePath_) {
            done(SaveFailure::cancelled());
            return;
        }
        if (error) {
            // Shown here; the caller only learns that nothing was saved.
            self->barrierFailed(SaveFailure::from(std::move(*error)));
            done(SaveFailure::cancelled());
            return;
        }
        self->saveToPath(*self->filePath_, SaveOperation::save, done);
    });
}

void MarkdownDocument::saveToPath(const fs::path& path, SaveOperation operation, SaveCompletion done) {
    if (outside_->conflictInProgress() || storingFileText_ > 0) {
        services_.mainQueue.post([done = std::move(done)] { done(SaveFailure::cancelled()); });
        return;
    }
    if (saves_.busy()) {
        // One save at a time; this one starts, with the checks above, once the running one ends.
        saves_.wait([weak = weak_from_this(), path, operation, done = std::move(done)]() mutable {
            if (const auto self = weak.lock())
                self->saveToPath(path, operation, std::move(done));
            else
                done(SaveFailure::cancelled());
        });
        return;
    }
    startSave(path, operation, std::move(done));
}

void MarkdownDocument::startSave(const fs::path& path, SaveOperation operation, SaveCompletion done) {
    saves_.begin();
    auto pending = std::make_shared<PendingSave>(
        PendingSave{path, operation, std::move(done), !filePath_, filePath_, format(), nullptr});
    if ((operation == SaveOperation::saveAs || operation == SaveOperation::saveTo) && filePath_ &&
        services_.hooks.preserveQuickNote)
        services_.hooks.preserveQuickNote(*filePath_);

    WriteJob job;
    job.path = path;
    job.check = (operation == SaveOperation::save || operation == SaveOperation::autosaveInPlace) && filePath_ &&
                standardized(path) == standardized(*filePath_);
    job.recordVersion = operation != SaveOperation::saveTo;
    job.step = services_.hooks.writeStep;
    if (job.check) {
        // The lock may have been set since the file was read; rename would replace it regardless.
        readLock();
        if (fileLocked_) {
            syncReadOnly();
            finishLater(pending, WriteResult::failed(SaveFailure::from(DocumentError::locked())));
            return;
        }
        job.expected = fileVersion_;
        job.reclaiming = reclaiming_;
        if (!versionKept_) job.versions = services_.versions;
    }
    // The bytes are made after the comparison, off the main thread: a file another program
    // changed is an outside change, whatever else would stop this save.
    job.encode = encodeRequest();
    saveSnapshot_ = job.encode.snapshot;

    performAsynchronousFileAccess([&](std::function<void()> finished) { pending->accessFinished = std::move(finished); });
    auto work = [job = std::move(job), weak = weak_from_this(), pending, queue = &services_.mainQueue] {
        finishLater(*queue, weak, pending, runWrite(job));
    };
    if (services_.fileQueue)
        services_.fileQueue->async(std::move(work));
    else
        work();
}

void MarkdownDocument::finishLater(const std::shared_ptr<PendingSave>& pending, WriteResult result) {
    finishLater(services_.mainQueue, weak_from_this(), pending, std::move(result));
}

void MarkdownDocument::finishLater(const MainQueue& queue, std::weak_ptr<MarkdownDocument> weak,
                                   std::shared_ptr<PendingSave> pending, WriteResult result) {
    // Completions never run inside the call that started the save.
    queue.post([weak = std::move(weak), pending = std::move(pending), result = std::move(result)]() mutable {
        if (const auto self = weak.lock())
            self->finishSave(pending, std::move(result));
        else
            pending->done(result.failure);
    });
}

void MarkdownDocument::finishSave(const std::shared_ptr<PendingSave>& pending, WriteResult result) {
    if (pending->accessFinished) std::exchange(pending->accessFinished, nullptr)();
    const auto operation = pending->operation;
    bool moved = false;
    if (!result.failure) {
        if (result.keptVersion) {
            versionKept_ = true;
            // The first content kept in this session is the one the file had when it was opened.
            if (!lastOpened_) lastOpened_ = result.keptVersion;
        }
        if (operation != SaveOperation::saveTo) {
            // The document now lives at the written file. A version that could not be taken is
            // none at all: the next save then skips the comparison instead of failing it.
            fileVersion_ = result.written;
            if (result.written) fileModificationDate_ = result.written->mtime;
            moved = filePath_ != pending->path;
            if (moved) lastOpened_.reset();
            filePath_ = pending->path;
            saveSucceeded(operation, pending->format);
        }
    }
    if (result.bytes) lastWritten_ = std::move(result.bytes);
    saveSnapshot_.reset();
    saves_.end();

    if (!result.failure) {
        if (moved) locationChanged();
        outside_->rewatch();
        reclaiming_ = false;
        if (filePath_ != pending->oldPath) {
            readLock();
            syncReadOnly();
        }
        if (pending->wasUntitled && filePath_ && services_.hooks.adoptAssets) services_.hooks.adoptAssets(*this);
        if (operation == SaveOperation::saveAs && pending->oldPath && filePath_ && *pending->oldPath != *filePath_ &&
            services_.hooks.relocateAssets)
            services_.hooks.relocateAssets(*this, *pending->oldPath, *filePath_);
        failureShown_.reset();
    }

    auto outcome = std::move(result.failure);
    // The file changed on disk: no error for the user, the outside-change check takes over.
    const bool conflict = outcome && outcome->is(DocumentError::Case::conflict);
    if (conflict) outcome = SaveFailure::cancelled();
    pending->done(std::move(outcome));
    if (conflict) outside_->requestCheck("compare-before-write");
    saves_.startNext();
}

void MarkdownDocument::saveSucceeded(SaveOperation operation, const Format& written) {
    if (operation == SaveOperation::saveTo || !saveSnapshot_) return;
    mixed_ = false;
    // The change count follows revisions: text typed while the save ran keeps the document edited.
    const TovraCore::DecodedText disk{{}, written.encoding, written.bom, written.crlf, false};
    markPersisted(saveSnapshot_, saveSnapshot_->revision(), disk);
    if (!isDirtyByRevision()) updateChangeCount(ChangeType::cleared);
    journalChanged(false);
}

MarkdownDocument::EncodeRequest MarkdownDocument::encodeRequest(bool duplicating) const {
    EncodeRequest request{mirror_->snapshot(), encoding_, bom_, crlf_, encodingTitle(encoding_), std::nullopt};
    if (!isUnicode(encoding_) && !encodingConfirmed_ && !duplicating)
        request.refusal = DocumentError::readOnly(request.encodingName);
    // After a hash mismatch the mirror may hold text the page does not.
    else if (diverged_)
        request.refusal = DocumentError::flushFailed("diverged");
    return request;
}

std::vector<std::uint8_t> MarkdownDocument::encode(const EncodeRequest& request) {
    if (request.refusal) throw *request.refusal;
    try {
        if (const auto character = request.snapshot->unencodable(request.encoding))
            throw DocumentError::unencodable(*character, request.encodingName);
        return request.snapshot->encode(request.encoding, request.bom, request.crlf);
    } catch (const TovraCore::CoreError& error) {
        throw DocumentError::flushFailed(error.what());
    }
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::duplicate() {
    // Its own snapshot: a save running meanwhile owns saveSnapshot and lastWritten.
    const auto bytes = encode(encodeRequest(true));
    auto copy = create(services_);
    copy->readFromData(bytes, encoding_);
    copy->syncEditedState();
    copy->journalChanged(false);
    return copy;
}

void MarkdownDocument::setFilePath(std::optional<fs::path> path) {
    if (path == filePath_) return;
    filePath_ = std::move(path);
    // The versions are the old file's.
    lastOpened_.reset();
    locationChanged();
}

void MarkdownDocument::locationChanged() {
    services_.mainQueue.post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (self) self->outside_->rewatch();
    });
    // The journal entry names the new path at once.
    journalChanged(true);
    if (locationObserver_) locationObserver_();
}

void MarkdownDocument::reclaimDeleted() {
    if (!filePath_) return;
    struct ::stat st {};
    if (::lstat(filePath_->c_str(), &st) == 0) return;
    std::error_code error;
    if (!fs::is_directory(filePath_->parent_path(), error)) return;
    fileModificationDate_.reset();
    reclaiming_ = true;
}

void MarkdownDocument::barrierFailed(const SaveFailure& failure) {
    failureShown(failure);
    if (services_.hooks.presentError) services_.hooks.presentError(*this, failure);
}

MarkdownDocument::WriteResult MarkdownDocument::runWrite(const WriteJob& job) {
    WriteResult result;
    // A rewrite of this file's links in another thread waits, and so does this save for it.
    const CoordinatedWrite coordinated(job.path);
    std::optional<FileVersion::Stat> checked;
    std::optional<std::pair<std::vector<std::uint8_t>, FileTime>> kept;  // the content about to be overwritten
    bool mustStayAbsent = false;
    if (job.check && job.expected) {
        struct ::stat st {};
        if (job.reclaiming && ::lstat(job.path.c_str(), &st) != 0) {
            mustStayAbsent = true;
        } else {
            const auto disk = readFileBytes(job.path);
            if (!disk) return WriteResult::failed(SaveFailure::from(DocumentError::missing()));
            const auto version = FileVersion::of(*disk, job.path);
            if (!version) return WriteResult::failed(SaveFailure::from(DocumentError::missing()));
            if (*version != *job.expected) return WriteResult::failed(SaveFailure::from(DocumentError::conflict()));
            checked = FileVersion::Stat{version->size, version->mtime};
            kept = {std::move(*disk), version->mtime};
        }
    }

    std::vector<std::uint8_t> bytes;
    try {
        bytes = encode(job.encode);
    } catch (const DocumentError& error) {
        return WriteResult::failed(SaveFailure::from(error));
    }
    if (kept && job.versions)
        if (const auto version = job.versions->add(job.path, kept->first, kept->second)) result.keptVersion = version->id;

    AtomicFile::Options options;
    options.modeIfNew = 0666;
    options.afterStep = job.step;
    // Other programs do not take our lock: look again just before the rename, so that a write
    // by another program since the comparison is not overwritten.
    if (checked) {
        options.stillCurrent = [&] {
            const auto now = FileVersion::stat(job.path);
            return now && now->size == checked->size && now->mtime == checked->mtime;
        };
    } else if (mustStayAbsent) {
        options.stillCurrent = [&] {
            struct ::stat st {};
            return ::lstat(job.path.c_str(), &st) != 0;
        };
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto error = AtomicFile::write(job.path, text, options)) {
        if (error->changedMeanwhile()) return WriteResult::failed(SaveFailure::from(DocumentError::conflict()), result.keptVersion);
        return WriteResult::failed(SaveFailure::from(*error, job.path), result.keptVersion);
    }
    if (job.recordVersion) result.written = FileVersion::of(bytes, job.path);
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace tovra
