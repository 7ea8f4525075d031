// OutsideChanges.cpp - watching the file on disk: its events, the one gate every check
// passes, the read that waits for a writer to finish, and what the bytes read mean.
#include <sys/stat.h>

#include <thread>

#include "document/EditorView.hpp"
#include "document/EncodingLabels.hpp"
#include "document/FileWatch.hpp"
#include "document/MarkdownDocument.hpp"
#include "document/OutsideChanges.hpp"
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

OutsideChanges::OutsideChanges(MarkdownDocument& document) : doc_(document) {}

OutsideChanges::~OutsideChanges() = default;

void OutsideChanges::rewatch() {
    if (doc_.services_.hooks.watch)
        doc_.services_.hooks.watch(doc_);
    else
        watch();
}

bool OutsideChanges::watch() {
    watch_.reset();
    if (!doc_.filePath_) return false;
    const FileWatch::Options options{FileWatch::Target::file, doc_.services_.limits.pollInterval,
                                     doc_.services_.limits.forcePolling};
    watch_ = FileWatch::start(*doc_.filePath_, *doc_.filePath_, doc_.services_.mainQueue.context(),
                              doc_.services_.scheduler, options, [this, weak = doc_.weak_from_this()] {
                                  if (const auto self = weak.lock()) scheduleFileEvent();
                              });
    return watch_ != nullptr;
}

void OutsideChanges::stopWatching() {
    watch_.reset();
    watchDebounce_.cancel();
    fileEventRetry_.cancel();
    externalRetry_.cancel();
}

bool OutsideChanges::awaitingReturn() const { return watch_ && watch_->target() == FileWatch::Target::folder; }

void OutsideChanges::scheduleFileEvent() {
    // A burst of events is one reaction, after its last event.
    watchDebounce_ = ScopedTimer(
        doc_.services_.scheduler.after(doc_.services_.limits.watchDebounce, [this, weak = doc_.weak_from_this()] {
            if (const auto self = weak.lock()) fileEvent();
        }));
}

void OutsideChanges::fileEvent() {
    if (!doc_.filePath_ || !watch_) return;
    // Our own save is writing the file: look once it is done.
    if (doc_.fileAccessDepth_ > 0) {
        fileEventRetry_ = ScopedTimer(
            doc_.services_.scheduler.after(doc_.services_.limits.externalRetry, [this, weak = doc_.weak_from_this()] {
                if (const auto self = weak.lock()) fileEvent();
            }));
        return;
    }
    struct ::stat atPath {};
    if (existsAt(*doc_.filePath_, &atPath)) {
        // Another file was moved over the path (a save by rename): watch that one.
        const auto watched = watch_->identity();
        if (!watched || watched->first != atPath.st_ino || watched->second != atPath.st_dev) watch();
        requestCheck("vnode");
        return;
    }
    if (watch_->watchesFolder()) return;  // already waiting for the file to come back
    if (const auto now = watch_->currentPath(); now && *now != *doc_.filePath_ && existsAt(*now)) {
        // Moved or renamed: the document follows its file.
        doc_.setFilePath(*now);
        requestCheck("moved");
        return;
    }
    awaitReturn();
}

void OutsideChanges::requestCheck(const std::string& trigger) {
    if (doc_.services_.hooks.checkExternal)
        doc_.services_.hooks.checkExternal(doc_, trigger);
    else
        checkExternal(trigger);
}

void OutsideChanges::checkExternal(const std::string& trigger) {
    if (!doc_.filePath_ || !doc_.fileVersion_) return;
    if (doc_.windowControllers_.empty()) return;
    if (externalBusy_ || conflictInProgress_) {
        externalAgain_ = true;
        return;
    }
    if (doc_.fileAccessDepth_ > 0 || !doc_.windowControllers_.front()->attached()) {
        externalRetry_ = ScopedTimer(doc_.services_.scheduler.after(doc_.services_.limits.externalRetry,
                                                                    [this, weak = doc_.weak_from_this(), trigger] {
                                                                        if (const auto self = weak.lock())
                                                                            checkExternal(trigger);
                                                                    }));
        return;
    }

    externalBusy_ = true;
    ++externalReads_;
    const FileVersion known = *doc_.fileVersion_;
    auto done = [this, weak = doc_.weak_from_this(), trigger] {
        const auto self = weak.lock();
        if (!self) return;
        externalBusy_ = false;
        if (std::exchange(externalAgain_, false)) checkExternal(trigger);
    };
    auto work = [path = *doc_.filePath_, limits = doc_.services_.limits.stableRead, queue = &doc_.services_.mainQueue,
                 this, weak = doc_.weak_from_this(), known, trigger, done]() mutable {
        StableRead read;
        try {
            read = stableRead(path, limits);
        } catch (...) {
            read = {};  // nothing read: the check ends without a change
        }
        queue->post([this, weak, read = std::move(read), known, trigger, done]() mutable {
            if (const auto self = weak.lock()) externalRead(std::move(read), known, trigger, done);
        });
    };
    // Without a file queue the read blocks here; its result still comes on a later turn.
    if (doc_.services_.fileQueue)
        doc_.services_.fileQueue->async(std::move(work));
    else
        work();
}

OutsideChanges::StableRead OutsideChanges::stableRead(const std::filesystem::path& path,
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

void OutsideChanges::externalRead(StableRead read, const FileVersion& known, const std::string& trigger, Done done) {
    // Another program may have changed the file's permissions without touching its bytes.
    const bool wasReadOnly = doc_.readOnly();
    doc_.readLock();
    if (doc_.readOnly() != wasReadOnly) doc_.syncReadOnly();

    if (!read.data || !read.version) return done();
    // A save, reload or merge recorded another version while this read ran.
    if (doc_.fileVersion_ != known) return done();
    const auto& version = *read.version;
    if (version == known) return done();
    if (version.sha == known.sha) {
        doc_.fileVersion_ = version;  // only the date moved
        doc_.fileModificationDate_ = version.mtime;
        return done();
    }

    TovraCore::DecodedText disk;
    if (doc_.encodingConfirmed_ && !isUnicode(doc_.encoding_)) {
        auto mine = TovraCore::decodeTextAs(*read.data, doc_.encoding_);
        disk = mine ? std::move(*mine) : TovraCore::decodeText(*read.data);
    } else {
        disk = TovraCore::decodeText(*read.data);
    }

    if (reviewing()) return updateConflictReview(disk, version, std::move(done));

    auto diskMirror = TovraCore::RopeMirror::create(disk.text, 0);
    if (MarkdownDocument::Format{disk.encoding, disk.bom, disk.crlf, disk.mixed} == doc_.format() &&
        sameText(*diskMirror)) {
        // The editor already shows the disk text; an edited document turns clean.
        takeDiskAsShown(disk, std::move(diskMirror), version);
        return done();
    }

    if (doc_.isDirtyByRevision()) {
        mergeExternal(
            disk, version, [this, weak = doc_.weak_from_this(), disk, version, trigger, done](std::string state) {
                const auto self = weak.lock();
                if (!self) return;
                if (state == "merged") return done();
                if (state == "later") {
                    done();
                    externalRetry_ =
                        ScopedTimer(doc_.services_.scheduler.after(doc_.services_.limits.externalLater, [this, weak] {
                            if (const auto self = weak.lock()) checkExternal("merge-later");
                        }));
                    return;
                }
                // The conflict code asks for the pending check once the user has decided.
                externalBusy_ = false;
                resolveConflict(disk, version, trigger, true);
            });
        return;
    }

    const bool review = !std::exchange(reloadWithoutReview_, false);
    auto settle = [this, weak = doc_.weak_from_this(), disk, version, known, done] {
        const auto self = weak.lock();
        if (!self) return;
        doc_.flushEditor("external", [this, weak, disk, version, known, done](std::optional<DocumentError>) {
            if (const auto self = weak.lock()) settleExternal(disk, version, known, done);
        });
    };
    if (!doc_.windowControllers_.empty() && doc_.windowControllers_.front()->attached()) {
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

bool OutsideChanges::sameText(TovraCore::RopeMirror& disk) const {
    // Length and a 32-bit hash only make equality likely; this decides that text is saved.
    return disk.lenUtf16() == doc_.mirror_->lenUtf16() && disk.hash() == doc_.mirror_->hash() &&
           disk.text() == doc_.mirror_->text();
}

void OutsideChanges::settleExternal(const TovraCore::DecodedText& disk, const FileVersion& version,
                                    const FileVersion& known, Done done) {
    auto diskMirror = TovraCore::RopeMirror::create(disk.text, 0);
    // The editor may have reached the disk text by itself (another view took it meanwhile).
    if (!doc_.windowControllers_.empty() && doc_.windowControllers_.front()->attached() && doc_.fileVersion_ == known &&
        sameText(*diskMirror)) {
        takeDiskAsShown(disk, std::move(diskMirror), version);
        reloadWithoutReview_ = false;
        return done();
    }
    externalAgain_ = true;
    done();
}

void OutsideChanges::takeDiskAsShown(const TovraCore::DecodedText& disk,
                                     std::shared_ptr<TovraCore::RopeMirror> diskMirror, const FileVersion& version) {
    doc_.formatRead(disk);
    doc_.markPersisted(std::move(diskMirror), doc_.mirror_->revision(), std::nullopt);
    doc_.fileVersion_ = version;
    doc_.fileModificationDate_ = version.mtime;
    doc_.syncEditedState();
    doc_.journalChanged(false);
}

}  // namespace tovra
