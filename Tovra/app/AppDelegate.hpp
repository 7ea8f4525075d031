// AppDelegate.hpp - the application's life cycle on the GTK application: start-up in its fixed
// order, opening what the system hands over, and a quit that waits for pending work and then
// drains the crash journal.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glibmm/refptr.h>

#include "app/AppMenus.hpp"
#include "document/DocumentIds.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/ConflictDialog.hpp"
#include "editor/NoteCommands.hpp"
#include "editor/WindowEvents.hpp"
#include "editor/WindowOffers.hpp"
#include "folders/NoteFiles.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "web/PageScript.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class ApplicationWindows;
class AppSettingsWindow;
class AppThemes;
class Defaults;
class DiagramHost;
class EditorController;
struct EditorServices;
struct AiServices;
class AppFeature;
class FileServices;
class InputWatch;
class Journal;
class JournalStore;
class MainQueue;
class MenuBar;
class MarkdownDocument;
class PrefsObserver;
class RecentDocuments;
class Scheduler;
class SerialQueue;
enum class SettingsPane : int;
class Sidebars;
class TovraDocumentController;
class VersionStore;
class Welcome;
class Comparisons;
class WebPool;
class WindowSessions;
struct OpenError;
struct SaveFailure;
enum class FailedSaveChoice;

/// The window built ahead at launch and the wait for its page share this deadline.
inline constexpr std::chrono::milliseconds kWindowAheadDeadline{300};
/// One run-loop pass of the launch returns after at most this long.
inline constexpr std::chrono::milliseconds kRunLoopPass{2};
/// WebKit loads the spelling dictionary on the main thread, which holds it up for a good part
/// of a second: this long after the first page has painted, so the first window is not kept
/// waiting.
inline constexpr std::chrono::milliseconds kSpellingAfterFirstPaint{1000};

class AppDelegate : private AppMenusHost,
                    private AppDocuments,
                    private NoteFiles,
                    private NoteCommands,
                    private WindowEvents {
public:
    enum class TerminateReply { now, later };

    /// The link-rewriting service as quitting sees it; empty members: idle.
    struct LinkWork {
        /// Link work, queued or restored moves are pending.
        std::function<bool()> busy;
        /// Runs the callable once, on the main thread, when the service is idle again.
        std::function<void(std::function<void()>)> addWaiter;
    };

    /// The web view pool and the editor window built ahead of time, as the launch sees them. The
    /// delegate fills the pool's two members from its own pool when they are empty.
    struct WindowAhead {
        /// Makes the pool's spare web view if it has none; answers whether a spare exists now.
        std::function<bool()> refillPool;
        /// Whether the spare's page has reported ready; taken right after the refill.
        std::function<std::function<bool()>()> spareReady;
        /// Whether the spare's page has begun to navigate; taken with `spareReady`. Empty: it has.
        std::function<std::function<bool()>()> spareNavigating;
        /// A new editor window without a document: its build steps, in order. Empty: no editor
        /// window can be built ahead.
        std::function<std::vector<std::function<void()>>()> makeWindow;
        /// Keeps the window built ahead as the spare, after its last step ran.
        std::function<void()> storeWindow;
    };

    struct Config {
        /// When the process entered main, in milliseconds since 1970.
        double launchEpochMs = 0;
        /// Called once the web pool's context exists, before its first page process starts.
        std::function<void()> webContextMade;
        /// Called once the launch has asked the pool for its spare page, whose web process starts
        /// with it (where the pool pre-loads pages).
        std::function<void()> pageProcessStarted;
        /// The page's script, read ahead; none: the web pool reads it as it starts.
        std::function<std::optional<PageScript>()> pageScript;
        LinkWork linkWork;
        WindowAhead windowAhead;
    };

    /// Creates the document controller at once, before anything can ask for one, and connects
    /// the application's life-cycle signals.
    AppDelegate(Glib::RefPtr<Gtk::Application> application, Config config);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Runs the application's main loop; returns its exit status.
    int run(int argc, char** argv);

    TovraDocumentController& documentController() noexcept { return *controller_; }
    /// The document windows and the window built ahead.
    ApplicationWindows& windows() noexcept { return *windows_; }
    /// The crash journal, from start-up on; null before.
    Journal* journal() const noexcept;
    const MainQueue& mainQueue() const noexcept { return *mainQueue_; }
    /// The preferences store, from start-up on; null before.
    Defaults* defaults() const noexcept { return defaults_.get(); }
    /// The AI services, from the first window on; null before.
    AiServices* ai() const noexcept { return ai_; }
    /// File operations, alerts and quick notes, from start-up on; null before.
    FileServices* files() const noexcept { return files_.get(); }

    /// The quit command, also reached from SIGINT and SIGTERM: waits for pending work, then
    /// quits. Never refused; asking again while waiting changes nothing.
    void requestQuit() override;

    /// The main menu, from start-up on; null before.
    MenuBar* menuBar() const noexcept { return menus_ ? &menus_->bar() : nullptr; }
    /// Refreshes the help copies and opens the help document `name` (its English title) in a
    /// window of its own, or brings it forward when it is open; nothing before start-up.
    void openBundledDocument(const std::string& name);

    // Life cycle.

    /// GApplication "startup", in the instance that runs the application: settings, the menu
    /// bar, the web pool and the window built ahead.
    void applicationWillFinishLaunching();
    /// The first GApplication "activate" or "open": journal recovery, then the launch is done.
    void applicationDidFinishLaunching();
    /// Asked on GApplication "activate" with no window: a new untitled document opens.
    static bool applicationShouldOpenUntitledFile() { return true; }
    /// The application holds itself (g_application_hold), so closing the last window never
    /// quits it.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    /// The quit action, SIGINT and SIGTERM, before g_application_quit: `now`, or `later` with
    /// `reply` run on the main queue once the waits are over.
    TerminateReply applicationShouldTerminate(std::function<void()> reply);
    /// GApplication "shutdown": returns after the journal queue is drained.
    void applicationWillTerminate();

    // The parts of the life cycle that need no display.

    /// `now` when no document relocates images and the link service is idle; otherwise
    /// `later`, and `reply` is posted once all of those waits are over.
    static TerminateReply terminationWaits(const std::vector<std::shared_ptr<MarkdownDocument>>& documents,
                                           const LinkWork& linkWork, const MainQueue& mainQueue,
                                           std::function<void()> reply);
    /// Autosaves in place every edited document that has a file, then posts `done`.
    static void autosaveAll(const std::vector<std::shared_ptr<MarkdownDocument>>& documents,
                            const MainQueue& mainQueue, std::function<void()> done);
    /// Launch steps from the pool refill to the page wait: refill, mark "spare web view"; with a
    /// spare and an editor window to build, run each build step after one run-loop pass, store
    /// the window, mark "window built ahead", then run passes until the spare page is ready or
    /// the deadline (taken before the build) has passed, and mark "page waited for".
    static void buildWindowAhead(const WindowAhead& ahead, const Clock& clock, const std::function<void()>& runPass,
                                 const std::function<void(std::string_view)>& mark);
    /// Runs the default main context once, returning after at most kRunLoopPass or as soon as
    /// a source was dispatched.
    static void runLoopPass();

private:
    struct Signals;

    // What the menus ask of the application.
    /// File ▸ Import…: pandoc, the files to convert, one untitled document each (+Import).
    void importDocuments() override;
    /// The settings window on `pane` (none: the tab shown last), made on first use.
    void showSettings(std::optional<SettingsPane> pane) override;
    void openShowingErrors(const std::filesystem::path& path) override;
    /// The note commands, acting from `editor`'s sidebar; without an editor, from none (+Sidebars).
    void openTodaysNote(EditorController* editor) override;
    void newQuickNote(EditorController* editor) override;
    /// File ▸ Compare With's versions, of the front window's document (+Compare).
    void refreshCompareMenu(MenuBar& bar) override;

    // What the windows ask of the application (AppDelegate+Offers.cpp).
    /// Offers the interfaces below to the windows of `editors` until the delegate goes.
    void offerTo(EditorServices& editors);
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() override;
    void openDocument(const std::filesystem::path& note) override;
    void openNote(const std::filesystem::path& note, std::function<void(WindowContext&)> opened) override;
    void showNewDocument(const std::shared_ptr<MarkdownDocument>& document) override;
    std::shared_ptr<MarkdownDocument> makeUntitledDocument() override;
    void newTab(const std::shared_ptr<EditorController>& window) override;
    std::optional<std::string> moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                                        const std::optional<std::filesystem::path>& root,
                                        const std::string& actionName) override;
    std::filesystem::path createFile(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& text) override;
    void showFolderSettings(const std::filesystem::path& root) override;
    /// The note commands from a window: from its sidebar.
    void openTodaysNote(WindowContext& window) override;
    void newQuickNote(WindowContext& window) override;
    void folderOpened(const std::filesystem::path& folder) override;
    void windowsItem(const std::shared_ptr<EditorController>& window) override;
    void restorable(const std::shared_ptr<EditorController>& window) override;
    void editorError(const std::string& message, const std::string& stack) override;

    // AppDelegate+Sidebars.cpp
    void makeSidebars();
    void addSidebars(EditorServices& editors);
    // AppDelegate+Compare.cpp
    /// Makes the comparisons every window shares, and the disabled row of no versions.
    void addComparisons(EditorServices& editors);
    // AppDelegate+Welcome.cpp
    /// Makes the welcome window's owner and lets it decide whether to show.
    void showWelcomeAtLaunch();

    void startup();
    void startWebPool();
    /// Applies the spelling setting to the pages, once the first of them has painted.
    void applySpellingAfterPaint();
    void startWindows();
    void activate();
    void open(const std::vector<std::filesystem::path>& files);
    void finishLaunchingOnce();
    void launchFinished();
    // The windows kept between launches (AppDelegate+Session.cpp).
    void startSessions();
    void restoreSession(std::function<void()> done);
    void showFrontOrUntitled();
    void presentError(const OpenError& error);
    void presentDocumentError(const MarkdownDocument& document, const SaveFailure& failure);
    /// Save / Don't Save / Cancel for an edited untitled document that is closing.
    void askToSave(const std::shared_ptr<MarkdownDocument>& document, std::function<void(bool)> answer);
    /// Don't Save / Save As… / Cancel for an edited file that could not be saved as it closes.
    void askAfterFailedSave(const std::shared_ptr<MarkdownDocument>& document, const SaveFailure& failure,
                            std::function<void(FailedSaveChoice)> answer);
    /// The save panel for a document's new file; none when cancelled.
    void chooseSaveLocation(const std::shared_ptr<MarkdownDocument>& document,
                            std::function<void(std::optional<std::filesystem::path>)> chosen);

    Glib::RefPtr<Gtk::Application> application_;
    Config config_;
    std::unique_ptr<MainQueue> mainQueue_;
    std::unique_ptr<Scheduler> scheduler_;
    SystemClock clock_;
    DocumentIds documentIds_;
    // Saves, and the pages' whole-text work; they outlive the documents and windows that queue.
    std::unique_ptr<SerialQueue> fileQueue_;
    std::unique_ptr<SerialQueue> pageWork_;
    // The windows' wiki-index scans, below the pages' work.
    std::unique_ptr<SerialQueue> wikiScans_;
    // Made at start-up, on the main thread; an instance that hands its files to a running one
    // never makes them.
    std::unique_ptr<Defaults> defaults_;
    std::unique_ptr<AppThemes> themes_;  // goes after the windows, whose pages it serves
    std::unique_ptr<PrefsObserver> prefsObserver_;
    std::shared_ptr<DiagramHost> diagrams_;  // goes after the pool that sends it work
    std::shared_ptr<WebPool> webPool_;
    std::unique_ptr<VersionStore> versions_;
    std::shared_ptr<Comparisons> comparisons_;  // uses the store, the queue and the scheduler
    ConflictDialog conflictDialog_;
    std::unique_ptr<JournalStore> journal_;
    std::unique_ptr<RecentDocuments> recent_;
    std::shared_ptr<InputWatch> input_;
    // What the windows' sidebars share; goes after the windows.
    std::unique_ptr<Sidebars> sidebars_;
    std::unique_ptr<ApplicationWindows> windows_;
    std::unique_ptr<TovraDocumentController> controller_;
    // Made at start-up with the settings; goes before them.
    std::unique_ptr<FileServices> files_;
    // The settings window, made on first use; goes before the settings and alerts it uses.
    std::unique_ptr<AppSettingsWindow> settings_;
    std::unique_ptr<Signals> signals_;
    // Made at start-up with the settings.
    std::unique_ptr<AppMenus> menus_;
    std::unique_ptr<WindowSessions> sessions_;
    // The subsystems, made at start-up with the settings; they go before the menus whose
    // sections they fill.
    std::vector<std::unique_ptr<AppFeature>> features_;
    // The API keys and the AI client the windows and the settings share: the AI feature's, made
    // with the windows.
    AiServices* ai_ = nullptr;
    // The welcome window and its flow; uses the AI services and the appearance.
    std::unique_ptr<Welcome> welcome_;
    bool launched_ = false;
    ScopedTimer spellingTimer_;
    bool spellingApplied_ = false;     // the pages' spelling follows the setting
    bool launchDone_ = false;          // the journal has been replayed
    bool untitledAfterLaunch_ = false;  // an activation came before that
    bool quitting_ = false;
    // Last, so withdrawn first: nothing the windows still do while the members go reaches them.
    std::vector<WindowOffers::Offer> offers_;
};

}  // namespace tovra
