// MarkdownDocument+Watch.cpp - watching the file on disk: its events, the one gate every check
// passes, the read that waits for a writer to finish, and what the bytes read mean.
#include <sys/stat.h>

#include <thread>

#include "document/EditorView.hpp"
#include "document/EncodingLabels.hpp"
#include "document/FileWatch.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

bool existsAt(const std::filesystem::path& path, struct ::stat* st = nullptr) {
    struct ::stat own {};
    return ::stat(path.c_str(), st ? st : &own) == 0;
}

}  // namespace

void MarkdownDocument::rewatch() {
    if (services_.hooks.watch)
        services_.hooks.watch(*this);
    else
        watch();
}

bool MarkdownDocument::watch() {
    watch_.reset();
    if (!filePath_) return false;
    const FileWatch::Options options{FileWatch::Target::file, services_.limits.pollInterval,
                                     services_.limits.forcePolling};
    watch_ = FileWatch::start(*filePath_, *filePath_, services_.mainQueue.context(), services_.scheduler, options,
                              [weak = weak_from_this()] {
                                  if (const auto self = weak.lock()) self->scheduleFileEvent();
                              });
    return watch_ != nullptr;
}

void MarkdownDocument::stopWatching() {
    watch_.reset();
    watchDebounce_.cancel();
    fileEventRetry_.cancel();
    externalRetry_.cancel();
}

bool MarkdownDocument::awaitingReturn() const { return watch_ && watch_->target() == FileWatch::Target::folder; }

void MarkdownDocument::scheduleFileEvent() {
    // A burst of events is one reaction, after its last event.
    watchDebounce_ = ScopedTimer(services_.scheduler.after(services_.limits.watchDebounce, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->fileEvent();
    }));
}

void MarkdownDocument::fileEvent() {
    if (!filePath_ || !watch_) return;
    // Our own save is writing the file: look once it is done.
    if (fileAccessDepth_ > 0) {
        fileEventRetry_ = ScopedTimer(services_.scheduler.after(services_.limits.externalRetry, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->fileEvent();
        }));
        return;
    }
    struct ::stat atPath {};
    if (existsAt(*filePath_, &atPath)) {
        // Another file was moved over the path (a save by rename): watch that one.
        const auto watched = watch_->identity();
        if (!watched || watched->first != atPath.st_ino || watched->second != atPath.st_dev) watch();
        requestCheck("vnode");
        return;
    }
    if (watch_->watchesFolder()) return;  // already waiting for the file to come back
    if (const auto now = watch_->currentPath(); now && *now != *filePath_ && existsAt(*now)) {
        // Moved or renamed: the document follows its file.
        setFilePath(*now);
        requestCheck("moved");
        return;
    }
    awaitReturn();
}

void MarkdownDocument::requestCheck(const std::string& trigger) {
    if (services_.hooks.checkExternal)
        services_.hooks.checkExternal(*this, trigger);
    else
        checkExternal(trigger);
}

void MarkdownDocument::checkExternal(const std::string& trigger) {
    if (!filePath_ || !fileVersion_) return;
    if (windowControllers_.empty()) return;
    if (externalBusy_ || conflictInProgress_) {
        externalAgain_ = true;
        return;
    }
    if (fileAccessDepth_ > 0 || !windowControllers_.front()->attached()) {
        externalRetry_ = ScopedTimer(services_.scheduler.after(services_.limits.externalRetry, [weak = weak_from_this(), trigger] {
            if (const auto self = weak.lock()) self->checkExternal(trigger);
        }));
        return;
    }

    externalBusy_ = true;
    ++externalReads_;
    const FileVersion known = *fileVersion_;
    auto done = [weak = weak_from_this(), trigger] {
        const auto self = weak.lock();
        if (!self) return;
        self->externalBusy_ = false;
        if (std::exchange(self->externalAgain_, false)) self->checkExternal(trigger);
    };
    auto work = [path = *filePath_, limits = services_.limits.stableRead, queue = &services_.mainQueue,
                 weak = weak_from_this(), known, trigger, done]() mutable {
        StableRead read;
        try {
            read = stableRead(path, limits);
        } catch (...) {
            read = {};  // nothing read: the check ends without a change
        }
        queue->post([weak, read = std::move(read), known, trigger, done]() mutable {
            if (const auto self = weak.lock()) self->externalRead(std::move(read), known, trigger, done);
        });
    };
    // Without a file queue the read blocks here; its result still comes on a later turn.
    if (services_.fileQueue)
        services_.fileQueue->async(std::move(work));
    else
        work();
}

MarkdownDocument::StableRead MarkdownDocument::stableRead(const std::filesystem::path& path,
                                                          const StableReadLimits& limits) {
    StableRead result;
    int steady = 0;
    for (int left = limits.attempts - 1;; --left) {
        result = {};
        if (auto data = readFileBytes(path)) {
            result.version = FileVersion::of(*data, path);
            result.data = std::move(data);
        }
        std::this_thread::sleep_for(limits.pause);
        if (!result.version) break;
        const auto now = FileVersion::stat(path);
        if (!now) break;
        const bool stable = now->size == result.version->size && now->mtime == result.version->mtime &&
                            static_cast<std::int64_t>(result.data->size()) == result.version->size;
        if (stable) {
            // An empty file is often one that a writer has just truncated.
            if (result.version->size > 0 || steady >= limits.emptySteadyReads - 1) break;
            ++steady;
        } else {
            steady = 0;
        }
        if (left <= 0) break;
    }
    return result;
}

void MarkdownDocument::externalRead(StableRead read, const FileVersion& known, const std::string& trigger, Done done) {
    // Another program may have changed the file's permissions without touching its bytes.
    const bool wasReadOnly = readOnly();
    readLock();
    if (readOnly() != wasReadOnly) syncReadOnly();

    if (!read.data || !read.version) return done();
    // A save, reload or merge recorded another version while this read ran.
    if (fileVersion_ != known) return done();
    const auto& version = *read.version;
    if (version == known) return done();
    if (version.sha == known.sha) {
        fileVersion_ = version;  // only the date moved
        fileModificationDate_ = version.mtime;
        return done();
    }

    TovraCore::DecodedText disk;
    if (encodingConfirmed_ && !isUnicode(encoding_)) {
        auto mine = TovraCore::decodeTextAs(*read.data, encoding_);
        disk = mine ? std::move(*mine) : TovraCore::decodeText(*read.data);
    } else {
        disk = TovraCore::decodeText(*read.data);
    }

    if (reviewing()) return updateConflictReview(disk, version, std::move(done));

    auto diskMirror = TovraCore::RopeMirror::create(disk.text, 0);
    if (Format{disk.encoding, disk.bom, disk.crlf, disk.mixed} == format() && sameText(*diskMirror)) {
        // The editor already shows the disk text; an edited document turns clean.
        takeDiskAsShown(disk, std::move(diskMirror), version);
        return done();
    }

    if (isDirtyByRevision()) {
        mergeExternal(disk, version, [weak = weak_from_this(), disk, version, trigger, done](std::string state) {
            const auto self = weak.lock();
            if (!self) return;
            if (state == "merged") return done();
            if (state == "later") {
                done();
                self->externalRetry_ = ScopedTimer(self->services_.scheduler.after(self->services_.limits.externalLater, [weak] {
                    if (const auto self = weak.lock()) self->checkExternal("merge-later");
                }));
                return;
            }
            // The conflict code asks for the pending check once the user has decided.
            self->externalBusy_ = false;
            self->resolveConflict(disk, version, trigger, true);
        });
        return;
    }

    const bool review = !std::exchange(reloadWithoutReview_, false);
    auto settle = [weak = weak_from_this(), disk, version, known, done] {
        const auto self = weak.lock();
        if (!self) return;
        self->flushEditor("external", [weak, disk, version, known, done](std::optional<DocumentError>) {
            if (const auto self = weak.lock()) self->settleExternal(disk, version, known, done);
        });
    };
    if (!windowControllers_.empty() && windowControllers_.front()->attached()) {
        applyExternal(disk, version, review, [done, settle](bool taken) {
            if (taken)
                done();
            else
                settle();
        });
    } else {
        settle();
    }
}

bool MarkdownDocument::sameText(TovraCore::RopeMirror& disk) const {
    // Length and a 32-bit hash only make equality likely; this decides that text is saved.
    return disk.lenUtf16() == mirror_->lenUtf16() && disk.hash() == mirror_->hash() && disk.text() == mirror_->text();
}

void MarkdownDocument::settleExternal(const TovraCore::DecodedText& disk, const FileVersion& version,
                                      const FileVersion& known, Done done) {
    auto diskMirror = TovraCore::RopeMirror::create(disk.text, 0);
    // The editor may have reached the disk text by itself (another view took it meanwhile).
    if (!windowControllers_.empty() && windowControllers_.front()->attached() && fileVersion_ == known &&
        sameText(*diskMirror)) {
        takeDiskAsShown(disk, std::move(diskMirror), version);
        reloadWithoutReview_ = false;
        return done();
    }
    externalAgain_ = true;
    done();
}

void MarkdownDocument::takeDiskAsShown(const TovraCore::DecodedText& disk,
                                       std::shared_ptr<TovraCore::RopeMirror> diskMirror, const FileVersion& version) {
    formatRead(disk);
    markPersisted(std::move(diskMirror), mirror_->revision(), std::nullopt);
    fileVersion_ = version;
    fileModificationDate_ = version.mtime;
    syncEditedState();
    journalChanged(false);
}

}  // namespace tovra
