// OutsideChanges.hpp - a document's answer to its file changing on disk: the watch and its
// events, the check that reads the file, the reload into the pages, and the conflict with
// unsaved edits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/DocumentLimits.hpp"
#include "platform/Scheduler.hpp"
#include "storage/FileVersion.hpp"
#include "TovraCore/Records.hpp"

namespace TovraCore {
class RopeMirror;
}

namespace tovra {

class EditorView;
class FileWatch;
class MarkdownDocument;

/// One per document, made with it and gone with it. Main thread only; deferred work holds the
/// document weakly and does nothing once it is gone.
class OutsideChanges {
public:
    explicit OutsideChanges(MarkdownDocument& document);
    ~OutsideChanges();
    OutsideChanges(const OutsideChanges&) = delete;
    OutsideChanges& operator=(const OutsideChanges&) = delete;

    /// Stops the current watch and watches the document's file as it is now; false when no
    /// watch could start. Also after every save and move.
    bool watch();
    /// Opens the watch again through the document's hook, else its own watch().
    void rewatch();
    /// Stops watching the file, or the folder it is awaited in (on close).
    void stopWatching();
    /// True while the document awaits its deleted file in the file's folder.
    bool awaitingReturn() const;
    /// Asks for one check of the file on disk and returns at once; `trigger` names the cause.
    /// Asked while a check runs or a conflict is open, one more check follows it.
    void checkExternal(const std::string& trigger);
    /// A check through the document's hook, else its own checkExternal().
    void requestCheck(const std::string& trigger);
    /// The bytes of `path` once its size and time hold still, with their version; both absent
    /// when the last read failed. Blocks for at least one pause; any thread.
    struct StableRead {
        std::optional<std::vector<std::uint8_t>> data;
        std::optional<FileVersion> version;
    };
    static StableRead stableRead(const std::filesystem::path& path, const StableReadLimits& limits = {});
    /// The conflict review shown in `view` is over (the page ended it, or the view goes away);
    /// the reviewed text is autosaved. Nothing for a view that is not the reviewer.
    void conflictReviewEnded(const EditorView* view);
    /// The first free conflict-copy location beside the file: "name (conflict copy[ N]).ext".
    std::filesystem::path uniqueCopyPath() const;
    bool externalBusy() const noexcept { return externalBusy_; }
    /// How many checks have read the file so far.
    std::uint64_t externalReads() const noexcept { return externalReads_; }
    bool reviewing() const noexcept { return !conflictReviewer_.expired(); }
    bool conflictInProgress() const noexcept { return conflictInProgress_; }
    /// An outside-change conflict is being decided: saves are refused meanwhile.
    void setConflictInProgress(bool on) { conflictInProgress_ = on; }

    using Done = std::function<void()>;
    using Answer = std::function<void(bool)>;
    /// Takes the disk text into the first attached page (as a review when `review`).
    void applyExternal(const TovraCore::DecodedText& disk, const FileVersion& version, bool review, Answer done);
    /// applyExternal without a review, tried again until the page takes it or the tries run out.
    void reloadForced(TovraCore::DecodedText disk, FileVersion version, int tries, Answer done);

private:
    void fileEvent();
    void scheduleFileEvent();
    void externalRead(StableRead read, const FileVersion& known, const std::string& trigger, Done done);
    bool sameText(TovraCore::RopeMirror& disk) const;
    void settleExternal(const TovraCore::DecodedText& disk, const FileVersion& version, const FileVersion& known,
                        Done done);
    void takeDiskAsShown(const TovraCore::DecodedText& disk, std::shared_ptr<TovraCore::RopeMirror> diskMirror,
                         const FileVersion& version);
    void adoptDisk(const TovraCore::DecodedText& disk, const FileVersion& version);
    void awaitReturn();
    void folderEvent();
    void waitAttached(std::weak_ptr<EditorView> view, int looks, Answer done);
    void mergeExternal(const TovraCore::DecodedText& disk, const FileVersion& version,
                       std::function<void(std::string)> done);
    void resolveConflict(TovraCore::DecodedText disk, FileVersion version, std::string trigger, bool canReview);
    void settleConflict(const std::string& choice, TovraCore::DecodedText disk, FileVersion version,
                        std::string trigger);
    void finishConflict();
    void saveCopy(TovraCore::DecodedText disk, FileVersion version);
    void beginConflictReview(const TovraCore::DecodedText& disk, const FileVersion& version, Answer done);
    void updateConflictReview(const TovraCore::DecodedText& disk, const FileVersion& version, Done done);

    MarkdownDocument& doc_;
    bool conflictInProgress_ = false;
    bool reloadWithoutReview_ = false;
    std::weak_ptr<EditorView> conflictReviewer_;
    bool externalBusy_ = false;
    bool externalAgain_ = false;
    std::unique_ptr<FileWatch> watch_;
    ScopedTimer watchDebounce_;
    ScopedTimer fileEventRetry_;
    ScopedTimer externalRetry_;
    std::uint64_t externalReads_ = 0;
};

}  // namespace tovra
