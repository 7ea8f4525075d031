// TovraDocumentController.hpp - the application's one document controller: every open of a file
// or folder ends here. It owns the open documents.
#pragma once

#include "platform/AliveToken.hpp"
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sigc++/signal.h>

namespace tovra {

class DocumentWindows;
class MainQueue;
class MarkdownDocument;
class RecentDocuments;
class SaveFailure;
class WindowController;
struct DocumentServices;

/// How much of a file the text sniff reads.
inline constexpr std::size_t kSniffWindow = 65536;

/// Content types the controller deals in (shared MIME database names).
inline constexpr const char* kPlainTextType = "text/plain";
inline constexpr const char* kMarkdownType = "text/markdown";
inline constexpr const char* kGenericDataType = "application/octet-stream";
inline constexpr const char* kFolderType = "inode/directory";

/// Why a file or folder did not open, with its texts for the user.
struct OpenError {
    enum class Kind {
        notText,      // not a text file the application opens
        unreadable,   // the file system refused or the file is gone
        notAFile,     // a device, pipe or socket
    };
    Kind kind;
    std::filesystem::path path;
    std::error_code code;  // for unreadable
    std::string description;
    std::string failureReason;
    std::string recoverySuggestion;

    /// “name” isn’t a text file.
    static OpenError notText(const std::filesystem::path& path);
    static OpenError unreadable(const std::filesystem::path& path, std::error_code code);
    static OpenError notAFile(const std::filesystem::path& path);
};

/// What the user chose for an edited file that could not be saved in place as it closed.
enum class FailedSaveChoice {
    dontSave,  // it closes; its text stays in the crash journal, as at a quit
    saveAs,    // the save panel, then it closes once written there
    cancel,    // it stays open
};

/// Opens documents and owns them. Main thread only; every completion runs on the main thread.
class TovraDocumentController {
public:
    using Document = std::shared_ptr<MarkdownDocument>;
    /// (document or none, already open, error or none); called exactly once.
    using OpenCompletion = std::function<void(Document, bool alreadyOpen, std::optional<OpenError>)>;

    struct Services {
        const MainQueue& mainQueue;
        /// What each new document is given.
        std::function<DocumentServices()> documentServices;
        DocumentWindows& windows;
        RecentDocuments& recent;
        /// Link rewriting in other files that a close waits for; empty: none.
        std::function<bool()> linksBusy = {};
        std::function<void(std::function<void()>)> whenLinksIdle = {};
        /// Asks Save / Don't Save / Cancel about an edited untitled document, saving it when
        /// told; answers whether it may close. Empty: it stays open.
        std::function<void(const Document&, std::function<void(bool)>)> askToSave = {};
        /// Asks Don't Save / Save As… / Cancel about an edited file whose save just failed, with
        /// the reason. Empty: the failure is shown and it stays open.
        std::function<void(const Document&, const SaveFailure&, std::function<void(FailedSaveChoice)>)>
            askAfterFailedSave = {};
        /// The save panel of Save As…: the chosen file, or none when cancelled.
        std::function<void(const Document&, std::function<void(std::optional<std::filesystem::path>)>)>
            chooseSaveLocation = {};
    };

    explicit TovraDocumentController(Services services);
    ~TovraDocumentController();
    TovraDocumentController(const TovraDocumentController&) = delete;
    TovraDocumentController& operator=(const TovraDocumentController&) = delete;

    // Types.

    /// The content type of the file or folder at `path`, as the file system and our note
    /// extensions name it, before any sniff. `uncertain` is set when the type was made up for
    /// a name nothing is known about. Throws OpenError (unreadable) when `path` cannot be looked at.
    static std::string baseTypeForContents(const std::filesystem::path& path, bool& uncertain);
    /// Whether files of `type` open as documents (plain text and every type derived from it).
    static bool hasDocumentClass(const std::string& type);
    /// The type a file opens with: folders keep their type; a file whose type says nothing is
    /// sniffed (its first kSniffWindow bytes hold no zero byte, or begin with a UTF-16
    /// byte-order mark) and opens as plain text. Throws OpenError.
    static std::string typeForContents(const std::filesystem::path& path);

    // Opening.

    /// The one way to open a file or folder. A folder becomes the sidebar root of the frontmost
    /// editor window (or of a new untitled one); a file opens as a document, shown when
    /// `display` is set, taking over the frontmost window when that shows an empty, untouched
    /// untitled document. `completion` always runs later, never inside this call.
    void openDocument(const std::filesystem::path& path, bool display, OpenCompletion completion);
    /// A new empty untitled document, added to the list and, with `display`, shown in a window.
    Document openUntitledDocumentAndDisplay(bool display);
    /// A new empty untitled document, neither added nor shown.
    Document makeUntitledDocument();

    // Open documents.

    const std::vector<Document>& documents() const noexcept { return documents_; }
    /// Each document opened or made untitled, listed or not, as soon as it exists.
    sigc::signal<void(const Document&)>& signalDocumentMade() { return documentMade_; }
    /// The open document of the file at `path` (the same file, by device and inode, else by
    /// path), or null.
    Document documentForPath(const std::filesystem::path& path) const;
    void addDocument(Document document);
    /// Drops the document from the list, and with it the controller's hold on it.
    void removeDocument(const MarkdownDocument* document);
    /// Closes a document: it leaves the list, and its windows go with it.
    void closeDocument(const Document& document);

    /// Gives the document its window (when it has none) and brings its windows to the front.
    void showDocument(const Document& document);
    /// Makes the document's window controller: in a tab of `tabOf`'s window when given.
    void makeWindowControllers(const Document& document, const WindowController* tabOf = nullptr);
    /// Makes the document's window controller in a window of its own, even where tabs are preferred.
    void makeOwnWindowControllers(const Document& document);
    /// Shows the document's windows: a new one as a tab of the front window.
    void showWindows(const Document& document);
    /// The tab bar's new-tab button of `window`: a new untitled document in a tab beside it.
    void newWindowForTab(const std::shared_ptr<WindowController>& window);
    /// The user closed these windows together (the tabs of one window), all or none: each
    /// document decides in turn, in order, a document shown elsewhere too once this window's
    /// edits are in, the others by their close check (their text saved in place, or the user's
    /// answer for an untitled one). Once every one agreed they close, a document with them
    /// unless other windows keep it, and `done` hears true. The first refusal shows its window
    /// and ends it: nothing closes and `done` hears false, as it does at once while one of
    /// the documents is deciding on another close.
    void closeWindows(std::vector<std::shared_ptr<WindowController>> windows, std::function<void(bool)> done);
    /// The standard close check: a document without unsaved changes closes, a file is saved
    /// in place first (when that fails, the user chooses: Don't Save, Save As… or Cancel), an
    /// edited untitled document asks.
    void standardCloseCheck(const Document& document, const std::shared_ptr<WindowController>& window,
                            std::function<void(bool)> answer);
    /// Whether the document shown in `window` may close so that another takes its place: the
    /// document's own close check with the standard check; closes nothing itself.
    void canClose(const Document& document, const std::shared_ptr<WindowController>& window,
                  std::function<void(bool)> answer);

    /// The frontmost window whose controller still has its document, or null.
    std::shared_ptr<WindowController> frontmostEditorWindow() const;
    /// A document in `window` that a newly opened file may take the place of: untitled,
    /// unedited, empty, and shown by fewer than two windows.
    static bool isReplaceable(const MarkdownDocument& document);

    /// Adds a file or folder to Open Recent.
    void noteNewRecentDocument(const std::filesystem::path& path);
    RecentDocuments& recentDocuments() noexcept { return services_.recent; }

private:
    void openFolder(const std::filesystem::path& path, OpenCompletion completion);
    void openFile(const std::filesystem::path& path, bool display, OpenCompletion completion);
    /// What the controller does without our three decisions: an already open document is shown;
    /// otherwise the file is typed, read and added, and shown with `display`.
    void openDocumentBase(const std::filesystem::path& path, bool display, OpenCompletion completion);
    void closeAfterFailedSave(const Document& document, const SaveFailure& failure, std::function<void(bool)> answer);
    using Windows = std::vector<std::shared_ptr<WindowController>>;
    /// closeWindows from the window at `next` on.
    void decideClose(std::shared_ptr<const Windows> windows, std::size_t next, std::function<void(bool)> done);
    void closeDecided(const Windows& windows);
    void finishTakeOver(std::shared_ptr<WindowController> window, Document replaced, Document opened,
                        bool alreadyOpen, OpenCompletion completion);

    Services services_;
    std::vector<Document> documents_;
    sigc::signal<void(const Document&)> documentMade_;
    // Deferred work holds this weakly: the controller may go before it runs.
    AliveToken alive_;
};

}  // namespace tovra
