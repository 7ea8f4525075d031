// MarkdownDocument.hpp - the document of one open text file: its text mirror, format, file
// identity and edited state, kept in step with the editor pages that show it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sigc++/signal.h>

#include "document/AssetWork.hpp"
#include "document/DocumentError.hpp"
#include "document/DocumentIds.hpp"
#include "document/DocumentLimits.hpp"
#include "document/EncodingMenu.hpp"
#include "document/OutsideChanges.hpp"
#include "document/PageSync.hpp"
#include "document/PrintInfo.hpp"
#include "document/SaveFailure.hpp"
#include "document/SaveQueue.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Choices.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/FileVersion.hpp"
#include "TovraCore/Records.hpp"

namespace TovraCore {
class RopeMirror;
}

namespace tovra {

class Clock;
class ConflictAlert;
class EditorView;
class FileWatch;
class Journal;
struct JournalEntry;
class MainQueue;
class MarkdownDocument;
class SerialQueue;
class VersionStore;

/// The user defaults a new document starts from.
struct DocumentDefaults {
    NewLineEndings newFileLineEndings = NewLineEndings::lf;
    EditingMode defaultMode = EditingMode::live;  // the mode a new document attaches in
};

/// What the document asks of its neighbours: the controller, images, quick notes and the
/// outside-change handling. Each may be left empty; the document then skips that step.
struct DocumentHooks {
    /// A saved quick note must not be removed as empty when it closes.
    std::function<void(const std::filesystem::path&)> preserveQuickNote;
    /// The document has just received its first file: its waiting images move next to it.
    std::function<void(MarkdownDocument&)> adoptAssets;
    /// Save As moved the document: its images folder follows.
    std::function<void(MarkdownDocument&, const std::filesystem::path& from, const std::filesystem::path& to)>
        relocateAssets;
    /// Shows an error that stopped a save or autosave (the controller's presentError).
    std::function<void(MarkdownDocument&, const SaveFailure&)> presentError;
    /// Takes up the file's new contents as an outside change (trigger "compare-before-write");
    /// none: the document's own checkExternal.
    std::function<void(MarkdownDocument&, const std::string& trigger)> checkExternal;
    /// Opens the file watch again on the document's file as it now is; none: its own watch().
    std::function<void(MarkdownDocument&)> watch;
    /// True when an open document has this file.
    std::function<bool(const std::filesystem::path&)> isOpen;
    /// Called after each step of a save's atomic write (tests stop the process there).
    std::function<void(AtomicFile::Step)> writeStep;
    /// The document with a file closed (Reopen Closed Document offers it).
    std::function<void(const std::filesystem::path&)> noteClosed;
    /// Ends the file watch of a closing document.
    std::function<void(MarkdownDocument&)> unwatch;
};

/// What a close waits for and the check that decides it, from the application.
struct CloseWaits {
    /// True while link rewriting in other files runs...
    std::function<bool()> linksBusy;
    /// ...and runs its argument once it is idle.
    std::function<void(std::function<void()>)> whenLinksIdle;
    /// The standard check, run once the editor's text is in: saves a file in place, asks about
    /// an edited untitled one; answers whether to close.
    std::function<void(MarkdownDocument&, std::function<void(bool)>)> standardCheck;
};

/// What a document is given instead of reaching for process-wide objects.
struct DocumentServices {
    const MainQueue& mainQueue;
    Scheduler& scheduler;
    const Clock& clock;
    DocumentIds& ids;
    Journal* journal = nullptr;  // none: nothing is journalled or recovered
    DocumentLimits limits = {};
    DocumentDefaults defaults = {};
    std::function<void(std::string_view)> traceMark = {};  // launch-trace points, when tracing
    SerialQueue* fileQueue = nullptr;  // where saves read and write; none: on the main thread
    VersionStore* versions = nullptr;  // keeps a file's earlier contents; none: nothing kept
    ConflictAlert* conflictAlert = nullptr;  // asks about outside changes; none: nobody is asked
    DocumentHooks hooks = {};
};

/// One open Markdown or text file, or an untitled document. Main thread only; create() it and
/// hold it in a shared_ptr, since deferred work refers to it weakly.
class MarkdownDocument : public std::enable_shared_from_this<MarkdownDocument> {
    struct Passkey {};
    // Reacts to the file changing on disk, with the document's own state.
    friend class OutsideChanges;

public:
    using Completion = std::function<void(std::optional<DocumentError>)>;

    /// How the edited state changes; the change count itself follows revisions.
    enum class ChangeType { done, cleared, autosaved };

    /// Encoding, byte-order mark and line-ending flags of a text as read or written.
    struct Format {
        TovraCore::TextEncoding encoding;
        bool bom = false;
        bool crlf = false;
        bool mixed = false;
        bool operator==(const Format&) const = default;
    };

    /// What checkHash compares the page's report with: the mirror's revision and hash.
    struct MirrorState {
        std::uint64_t revision;
        std::uint32_t hash;
    };

    /// A new untitled document holding the empty text.
    static std::shared_ptr<MarkdownDocument> create(DocumentServices services);
    /// A document for the file at `path`, read at once; throws what readFromPath throws.
    static std::shared_ptr<MarkdownDocument> open(const std::filesystem::path& path, DocumentServices services);

    MarkdownDocument(Passkey, DocumentServices services);
    ~MarkdownDocument();
    MarkdownDocument(const MarkdownDocument&) = delete;
    MarkdownDocument& operator=(const MarkdownDocument&) = delete;

    // Identity.

    /// 1 for the first document of the process, then counting up; never reused.
    std::int64_t docId() const noexcept { return docId_; }
    /// A random UUID made on first use (upper-case), the same for the document's life.
    const std::string& holdId();
    const std::optional<std::filesystem::path>& filePath() const noexcept { return filePath_; }
    /// The name windows and menus show: the file's name as valid UTF-8, or "Untitled".
    std::string displayName() const;
    /// Moves the document to another location (or none): its watch follows and its journal
    /// entry is rewritten at once under the new path.
    void setFilePath(std::optional<std::filesystem::path> path);
    /// Runs after every move to another location, a save to a new file included (window
    /// titles follow it).
    void setLocationObserver(std::function<void()> observer) { locationObserver_ = std::move(observer); }

    // Text and format.

    /// The current text and revision.
    const std::shared_ptr<TovraCore::RopeMirror>& mirror() const noexcept { return mirror_; }
    const TovraCore::TextEncoding& encoding() const noexcept { return encoding_; }
    bool bom() const noexcept { return bom_; }
    bool crlf() const noexcept { return crlf_; }
    bool mixed() const noexcept { return mixed_; }
    Format format() const { return {encoding_, bom_, crlf_, mixed_}; }
    bool encodingConfirmed() const noexcept { return encodingConfirmed_; }
    const std::optional<FileVersion>& fileVersion() const noexcept { return fileVersion_; }

    // Read-only state.

    /// True for an unconfirmed encoding that is not Unicode, a locked file, or reading mode.
    bool readOnly() const;
    bool fileLocked() const noexcept { return fileLocked_; }
    /// Refreshes fileLocked from the file: locked when it is immutable or not writable by this
    /// process; no file, or attributes that cannot be read, count as unlocked.
    void readLock();
    /// Reads the lock afresh and tells every attached page whether it may edit (`doc.readOnly`).
    void syncReadOnly();
    bool reading() const noexcept { return reading_; }
    /// The alert a refused edit shows: the locked-file variant offers Unlock.
    struct UnlockOffer {
        bool canUnlock = false;
        std::string message;
    };
    /// A refused edit: reads the lock afresh (the pages follow a change at once) and answers the
    /// alert to show, or nothing when unlocking would not help or an alert is shown already.
    /// With `canShow` the alert counts as shown until unlockAnswered().
    std::optional<UnlockOffer> askToUnlock(bool canShow);
    void unlockAnswered() { askingToUnlock_ = false; }
    bool askingToUnlock() const noexcept { return askingToUnlock_; }
    /// Clears the file's immutable flag; the pages follow whatever the outcome. The error when
    /// the flag stays.
    std::optional<std::error_code> unlock();
    void setReading(bool on) { reading_ = on; }

    /// The paper the document prints on; none until Page Setup set one.
    const std::optional<PrintInfo>& printInfo() const noexcept { return printInfo_; }
    void setPrintInfo(PrintInfo info) { printInfo_ = std::move(info); }

    // Edited state.

    bool isDocumentEdited() const noexcept { return edited_; }
    void updateChangeCount(ChangeType change);
    /// Runs after every change of the edited state (window titles follow it).
    void setEditedObserver(std::function<void()> observer) { editedObserver_ = std::move(observer); }
    /// After each `doc.changes` a view's page sent, once the page has its answer, refused or
    /// not: the view it came from, so that a window can tell its own edits from another's.
    sigc::signal<void(const EditorView* from)>& signalPageEdited() { return pageEdited_; }
    void pageEditAnswered(const EditorView* from) { pageEdited_.emit(from); }

    // Window controllers: the editor views showing this document, in order.

    void addWindowController(std::shared_ptr<EditorView> view);
    void removeWindowController(const EditorView* view);
    const std::vector<std::shared_ptr<EditorView>>& views() const noexcept { return windowControllers_; }

    /// What the pages last reported, kept for attaching again.
    PageState& pageState() noexcept { return pageState_; }
    const PageState& pageState() const noexcept { return pageState_; }

    // Work in progress that pulling and closing wait for.

    AssetWork& assets() noexcept { return *assets_; }
    std::int64_t storingFileText() const noexcept { return storingFileText_; }
    /// Counts an adoption of disk text in progress; saves are refused while any runs.
    void beginStoringFileText() { ++storingFileText_; }
    void endStoringFileText() { --storingFileText_; }
    bool conflictInProgress() const noexcept { return outside_->conflictInProgress(); }
    /// An outside-change conflict is being decided: saves are refused meanwhile.
    void setConflictInProgress(bool on) { outside_->setConflictInProgress(on); }

    // Reading.

    /// Reads the file at `path`: decodes it, records its FileVersion and, on the first read only,
    /// takes the crash-journal entry whose base matches the bytes. Throws std::system_error when
    /// the file cannot be read; the document is then unchanged.
    void readFromPath(const std::filesystem::path& path);
    /// Decodes `bytes` into the document: text at revision 0, format, and the persisted state.
    /// `duplicateOf` is the encoding of the document this one is a copy of: the bytes are read
    /// in it when they can be, and a legacy one counts as confirmed.
    void readFromData(std::span<const std::uint8_t> bytes,
                      const std::optional<TovraCore::TextEncoding>& duplicateOf = std::nullopt);
    /// Decodes another file's bytes as this document would: ASCII-only bytes, and bytes the
    /// core took for a single-byte or legacy encoding (except ISO-2022-JP), are read in this
    /// document's confirmed legacy encoding when it has one.
    TovraCore::DecodedText decodeOther(std::span<const std::uint8_t> bytes) const;
    bool hasRead() const noexcept { return hasRead_; }
    /// The file's current modification time when it can be read, else the value last set.
    std::optional<FileTime> fileModificationDate() const;
    /// A file name without extension for an untitled document's text: the front-matter title or
    /// the first non-blank line without its Markdown marks; nothing when neither gives a name.
    static std::optional<std::string> suggestedName(std::string_view text);
    /// The name the save panel proposes: an untitled document's suggested name with the
    /// extension of `defaultName`, else `defaultName` itself.
    std::string savePanelName(const std::string& defaultName) const;

    // Editor text sync.

    /// Applies a page's delta to the mirror; its revision when accepted. A delta whose hash the
    /// mirror disowns gets the divergence answer; one of another revision or with a range outside
    /// the text is refused and changes nothing. The views hear nothing of it (changesFrom relays).
    SyncAnswer applyChanges(const PageDelta& delta);
    /// True from a divergence until a page and the mirror agree again. While set the mirror may
    /// hold text the page does not: pulls wait, and nothing is journalled or saved from it.
    bool diverged() const noexcept { return diverged_; }
    /// The text or format differs from what was last read or saved.
    bool isDirtyByRevision() const;
    /// The format differs from the one last read or saved; never for a document without a file.
    bool formatDirty() const;
    /// Takes the encoding and line-ending flags of a decoded file.
    void formatRead(const TovraCore::DecodedText& decoded);
    /// Brings the edited state in line with isDirtyByRevision.
    void syncEditedState();
    /// Called once a window controller has been added.
    void windowTaken();

    // Pulling editor text.

    /// Asks the attached pages to hand over their pending edits and calls `completion` once,
    /// on the main thread, when the mirror holds everything (no error) or with flushFailed. May
    /// complete before it returns.
    void flushEditor(std::string reason, Completion completion);

    // Closing (MarkdownDocument+Close.cpp).

    /// Whether the document may close: waits for link work and image relocations, pulls the
    /// editor's text (a failure is shown and refuses), lets a blank untitled document go
    /// without asking, then runs the standard check. A second request while one runs is
    /// refused at once. `done` runs once, on the main thread.
    void canClose(CloseWaits waits, std::function<void(bool)> done);
    /// Ends the document's journal entry and file watch; nothing is journalled after it.
    void close();
    /// Don't Save of a file that could not be saved: the text is journalled now and the entry
    /// outlives the close, as at a quit, so the next launch offers it. Until the next close check.
    void keepJournalAtClose();
    bool closeBarrierHeld() const noexcept { return closeBarrierHeld_; }
    /// A close check runs.
    bool closing() const noexcept { return closeInFlight_; }
    bool closed() const noexcept { return closed_; }

    // Several views of one document (MarkdownDocument+Views.cpp): a view's edits and checks,
    // with every other view kept in step. `from` is the view that sent them, or null for none.

    /// `doc.changes`: `delta` as applyChanges takes it, or none for one that could not be read,
    /// which is refused. With other views an accepted delta goes on to them, and a refusal hands
    /// `from` the mirror's text instead of asking for its own: the mirror's text wins, and the
    /// others follow when it moved or had diverged.
    SyncAnswer changesFrom(const EditorView* from, const std::optional<PageDelta>& delta);
    /// `doc.resync`: the view's whole text replaces the mirror and ends a divergence; its
    /// revision, or nothing for a text that could not be read. The other attached views take
    /// the mirror's text either way.
    std::optional<std::uint64_t> resyncFrom(const EditorView* from, const std::optional<PageText>& page);
    /// `doc.hash` of an idle view against `against`, the mirror as it was when the view asked: a
    /// mismatch only for that revision with another hash; one that could not be read matches.
    /// With other views a mismatch hands the view the mirror's text as it is now.
    HashAnswer checkHash(const std::optional<PageHash>& page, MirrorState against) const;
    /// `view` attached with the mirror's text at `revision`: with other views it takes the text
    /// again when one of them moved the mirror meanwhile.
    void viewAttached(EditorView& view, std::uint64_t revision);
    /// Sends the mirror's whole text and revision to `view`.
    void pull(EditorView& view, bool reset);
    /// Asks the other attached views to flush for a reload: true when none was composing and
    /// the mirror did not move meanwhile; false too when they did not all answer within the
    /// flush limit.
    void othersSettled(const EditorView* than, std::function<void(bool)> done);

    // Saving. Every save takes one road: pull the editor's text, encode a snapshot, compare the
    // file with the recorded version, write atomically, record the new version and mark the
    // snapshot's revision as saved. Completions run later, on the main thread, once.

    enum class SaveOperation {
        save,             // the document's own file, checked against its version
        saveAs,           // a new location that the document moves to
        saveTo,           // a copy elsewhere; the document and its file are left alone
        autosaveInPlace,  // the own file, like save, without asking the user anything
    };
    using SaveCompletion = std::function<void(std::optional<SaveFailure>)>;

    /// Menu Save: pulls the editor's text, then saves the own file. An untitled document has
    /// none: it completes as cancelled (the save panel leads to saveToPath with saveAs). The
    /// caller shows a failure: autosaves then keep quiet about it until a save succeeds.
    void save(SaveCompletion done);
    /// Autosave in place after the editor's text is pulled; refused as cancelled while a conflict
    /// review is open and the autosave may be cancelled. An untitled document's text goes to
    /// the journal at once instead.
    void autosave(bool implicitlyCancellable, SaveCompletion done);
    /// The common road of every save to `path`. A conflict with the file on disk completes as
    /// cancelled and hands the file to the outside-change check.
    void saveToPath(const std::filesystem::path& path, SaveOperation operation, SaveCompletion done);
    /// Line Endings: writes the file with CR LF (`crlf`) or LF line ends. Nothing when the
    /// document already has that style without mixed ends, or is read-only; `done` then gets
    /// nothing at all (it is not called).
    void chooseLineEndings(bool crlf, SaveCompletion done);
    /// How a Reopen With ended: the text was replaced, nothing happened, or the bytes are not
    /// valid in the chosen encoding (`message` and `detail` are the alert's texts).
    struct ReopenOutcome {
        bool reopened = false;
        std::string message, detail;
    };
    /// Reopen With: reads the file again in the encoding `label` names and replaces the text of
    /// a clean document with it. Nothing for an untitled or edited document.
    void reopenWithEncoding(const std::string& label, std::function<void(ReopenOutcome)> done);
    /// Revert to Saved: the file's text replaces the document's in every view, through the
    /// outside-change reload, which `done` reports. Missing, and `done` is not called, when
    /// the file cannot be read.
    std::optional<DocumentError> revertToSaved(std::function<void(bool reverted)> done);
    /// How Convert to UTF-8 goes on: not at all, at once, or once the user picked one of the
    /// file's `readings`, made while the mirror was at `revision`.
    struct ConvertPlan {
        enum class Step { none, atOnce, ask } step = Step::none;
        std::vector<LegacyReading> readings;
        std::uint64_t revision = 0;
    };
    ConvertPlan planConvertToUTF8() const;
    /// Converting at once: the text stays, the document is UTF-8 from now on; the caller saves.
    void convertAtOnce();
    /// Converting with the reading the user picked: the first view takes `text` when it still
    /// is at `revision`, then the document is UTF-8 and the other views follow. `done` says
    /// whether it converted; the caller then saves, which keeps the old bytes as a version.
    void convertToUTF8(std::string text, std::uint64_t revision, std::function<void(bool converted)> done);
    /// Revert To: the first view takes the text of `bytes` as an edit that its undo takes back in
    /// one step; nothing on disk changes. The text it replaces is kept as a version of the file
    /// first (unless one holds it already). `done` says whether the page took it; nothing
    /// without an attached first view.
    void revertToBytes(std::span<const std::uint8_t> bytes, std::function<void(bool reverted)> done);
    /// Revert To the version `id` of the version store; false, and `done` is not called, when
    /// the store has no such version of the file or it cannot be read.
    bool revertToVersion(const std::string& id, std::function<void(bool reverted)> done);
    /// The stored version of the content this session's first save replaced ("Last Opened");
    /// nothing before that save, and after the document moved to another file.
    const std::optional<std::string>& lastOpenedVersion() const noexcept { return lastOpened_; }
    /// A new untitled document holding this one's text, read in this one's encoding (confirmed
    /// when it is a legacy one); the caller shows it. Throws DocumentError like data(), except
    /// that an unconfirmed encoding may be duplicated. This document is not changed.
    std::shared_ptr<MarkdownDocument> duplicate();
    bool reclaiming() const noexcept { return reclaiming_; }
    /// Shows an error that stopped a save before it started.
    void barrierFailed(const SaveFailure& failure);
    /// True from the start of a save's write until it completes.
    bool saving() const noexcept { return saves_.busy(); }
    /// The bytes of the last encoding for a save.
    const std::optional<std::vector<std::uint8_t>>& lastWritten() const noexcept { return lastWritten_; }

    // Outside changes to the file (OutsideChanges).

    bool watch() { return outside_->watch(); }
    bool awaitingReturn() const { return outside_->awaitingReturn(); }
    void checkExternal(const std::string& trigger) { outside_->checkExternal(trigger); }
    using StableRead = OutsideChanges::StableRead;
    static StableRead stableRead(const std::filesystem::path& path, const StableReadLimits& limits = {}) {
        return OutsideChanges::stableRead(path, limits);
    }
    void conflictReviewEnded(const EditorView* view) { outside_->conflictReviewEnded(view); }
    bool externalBusy() const noexcept { return outside_->externalBusy(); }
    std::uint64_t externalReads() const noexcept { return outside_->externalReads(); }
    bool reviewing() const noexcept { return outside_->reviewing(); }

    // Crash journal.

    /// The entry point after anything that may change dirtiness: a document with nothing unsaved
    /// drops its journal file; otherwise it is written now, or once after the journal delay.
    /// Also arms the autosave. An untitled document counts as unsaved while it holds text.
    void journalChanged(bool now);
    const std::optional<std::filesystem::path>& journalFile() const noexcept { return journalFile_; }
    /// Recovery: gives an untitled document the text of a journal entry it now owns; the entry
    /// stays until the text is saved or the document closes.
    void takeRecoveredText(const std::string& text, const std::filesystem::path& journalFile);
    /// Import: gives a new untitled document `text` at revision 1, its edited state and journal
    /// following.
    void takeImportedText(const std::string& text);

private:
    struct PullCall;
    struct PendingSave;
    struct WriteJob;
    struct WriteResult;
    static WriteResult runWrite(const WriteJob& job);

    bool wantsJournal() const;
    bool queueJournalWrite();
    void startSave(const std::filesystem::path& path, SaveOperation operation, SaveCompletion done);
    void finishSave(const std::shared_ptr<PendingSave>& pending, WriteResult result);
    void finishLater(const std::shared_ptr<PendingSave>& pending, WriteResult result);
    static void finishLater(const MainQueue& queue, std::weak_ptr<MarkdownDocument> weak,
                            std::shared_ptr<PendingSave> pending, WriteResult result);
    void saveSucceeded(SaveOperation operation, const Format& written);
    void locationChanged();
    void autosaveFrom(bool implicitlyCancellable, bool timer, SaveCompletion done);
    void scheduleAutosave();
    void autosaveFailed(const SaveFailure& failure);
    /// The user was told of `failure`: autosaves that fail the same way keep quiet.
    void failureShown(const SaveFailure& failure);
    /// Keeps the current text among the file's versions, in its encoding, then runs `then` on
    /// the main thread; straight on for an untitled document or without a version store.
    void keepTextAsVersion(std::function<void()> then);
    /// What makes a save's bytes: a snapshot of the text and the format to write it in, or why
    /// it may not be written.
    struct EncodeRequest {
        std::shared_ptr<TovraCore::RopeMirror> snapshot;
        TovraCore::TextEncoding encoding;
        bool bom = false;
        bool crlf = false;
        std::string encodingName;
        std::optional<DocumentError> refusal;  // readOnly (unconfirmed legacy) or flushFailed (diverged)
    };
    /// `duplicating` lets an unconfirmed legacy encoding through: a copy is made, nothing written.
    EncodeRequest encodeRequest(bool duplicating = false) const;
    /// The bytes of a request; any thread. Throws DocumentError: the refusal, or unencodable.
    static std::vector<std::uint8_t> encode(const EncodeRequest& request);

    void replaceMirror(std::shared_ptr<TovraCore::RopeMirror> mirror);

    // The parts of the several-views rule (changesFrom and its siblings).

    /// Replaces the mirror with a page's whole text; answers its revision.
    std::uint64_t resync(const PageText& page);
    /// The answer asking the page to resync: the mirror's revision with `resync`. Marks the
    /// document diverged until the page has the mirror's text again.
    SyncAnswer divergence(std::string_view cause);
    /// The same answer for a message the document refused: nothing changes.
    SyncAnswer refused(std::string_view cause) const;
    /// The sending page took the mirror's text (a pull in place of the divergence reply): the
    /// divergence is over.
    void settleDivergence();
    /// Relays a delta the mirror took from `from` to the other attached views; a view that
    /// answers it is behind is pulled.
    void forward(const PageDelta& delta, const EditorView* from);
    /// Pulls every attached view but `than`.
    void pullOthers(const EditorView* than);

    // Steps of reading, saving, pulling and closing, some shared with OutsideChanges.

    /// Moves the backup beside `file` (notes~.md for notes.md) to the Trash when it is older than
    /// the file and no open document has it.
    void discardStaleBackup(const std::filesystem::path& file);
    /// Asks every attached view but `than` to flush at once; `done` gets nothing or
    /// "another view: " and the last failure of a view that is still attached.
    void flushOthers(const EditorView* than, const std::string& reason,
                     std::function<void(std::optional<std::string>)> done);
    /// Records `snapshot` at `revision` as the text on disk, with `disk`'s format or else the
    /// document's current one.
    void markPersisted(std::shared_ptr<TovraCore::RopeMirror> snapshot, std::uint64_t revision,
                       const std::optional<TovraCore::DecodedText>& disk);
    /// Runs `access` counted as one of the document's own file accesses; it calls the callable
    /// it is given when done. Outside-change checks wait while any runs.
    void performAsynchronousFileAccess(std::function<void(std::function<void()> finished)> access);
    /// When the file was deleted while its folder remains, keeps its location so that the next
    /// save writes it again without a conflict.
    void reclaimDeleted();
    void stopWatching() { outside_->stopWatching(); }
    /// Queues writing the current text as this document's journal entry.
    void writeJournal();

    void adoptJournalEntry(const std::filesystem::path& file, const JournalEntry& entry,
                           std::span<const std::uint8_t> bytes);
    void pullFrom(std::weak_ptr<EditorView> primary, const std::string& reason, std::shared_ptr<PullCall> call);
    void completePull(std::shared_ptr<PullCall> call, std::uint64_t pageRevision);
    void trace(std::string_view point) const;
    static std::optional<std::string> fileName(std::string_view line);

    DocumentServices services_;

    const std::int64_t docId_;
    std::shared_ptr<TovraCore::RopeMirror> mirror_;
    TovraCore::TextEncoding encoding_ = TovraCore::TextEncoding::utf8();
    bool bom_ = false;
    bool crlf_ = false;
    bool mixed_ = false;
    bool encodingConfirmed_ = false;
    bool reading_ = false;
    bool fileLocked_ = false;
    bool askingToUnlock_ = false;
    std::uint64_t persistedRevision_ = 0;
    std::uint64_t persistedLen16_ = 0;
    mutable std::optional<std::uint32_t> persistedHashCache_;
    std::shared_ptr<TovraCore::RopeMirror> persistedText_;
    std::optional<FileVersion> fileVersion_;
    std::optional<std::vector<std::uint8_t>> lastWritten_;
    std::shared_ptr<TovraCore::RopeMirror> saveSnapshot_;
    PageState pageState_;
    bool hasRead_ = false;
    std::optional<std::filesystem::path> journalFile_;
    bool journalScheduled_ = false;
    std::optional<std::string> holdId_;
    std::optional<PrintInfo> printInfo_;
    std::unique_ptr<AssetWork> assets_;
    std::int64_t storingFileText_ = 0;
    Format persistedFormat_{TovraCore::TextEncoding::utf8()};
    std::int64_t fileAccessDepth_ = 0;
    bool closeBarrierHeld_ = false;
    bool reclaiming_ = false;
    bool closeInFlight_ = false;
    bool keepJournalAtClose_ = false;
    bool closed_ = false;
    std::unique_ptr<OutsideChanges> outside_;

    // Ours, where the platform's document base class would keep them.
    std::optional<std::filesystem::path> filePath_;
    std::optional<FileTime> fileModificationDate_;
    bool edited_ = false;
    bool unautosaved_ = false;
    std::function<void()> editedObserver_;
    std::function<void()> locationObserver_;
    sigc::signal<void(const EditorView*)> pageEdited_;
    std::vector<std::shared_ptr<EditorView>> windowControllers_;
    ScopedTimer journalTimer_;
    ScopedTimer autosaveTimer_;
    SaveQueue saves_;
    bool versionKept_ = false;  // the file's content before our first overwrite is in the version store
    std::optional<std::string> lastOpened_;  // the stored version our first overwrite kept
    std::optional<std::string> failureShown_;  // the last save failure shown, until a save succeeds

    // A divergence reply was sent and the page has not resynced yet.
    bool diverged_ = false;
    std::vector<std::function<void()>> divergenceWaiters_;
    // Whether the mirror's text equals the persisted text at this mirror revision: equal length
    // and 32-bit hash only make it likely, and a wrong "clean" would drop the journal.
    mutable std::optional<std::pair<std::uint64_t, bool>> sameTextAsPersisted_;
};

}  // namespace tovra
