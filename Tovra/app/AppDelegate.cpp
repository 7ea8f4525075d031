// AppDelegate.cpp - start-up, activation and opening on the GTK application.
#include "app/AppDelegate.hpp"

#include <glib-unix.h>
#include <gtkmm.h>
#include <unistd.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "app/AppEditors.hpp"
#include "app/AiToolbarItems.hpp"
#include "app/AppFeatures.hpp"
#include "app/AppSettingsWindow.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/WindowSessions.hpp"
#include "app/FileServices.hpp"
#include "app/NotesDesktop.hpp"
#include "app/RecentDocuments.hpp"
#include "app/Sidebars.hpp"
#include "app/TovraDocumentController.hpp"
#include "app/WindowFeatures.hpp"
#include "appearance/AppThemes.hpp"
#include "document/JournalRecovery.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/InputWatch.hpp"
#include "editor/WindowController.hpp"
#include "folders/FileOps.hpp"
#include "folders/NoteFile.hpp"
#include "folders/NoteWindow.hpp"
#include "links/HeadingEdits.hpp"
#include "menus/CrashReports.hpp"
#include "menus/MenuBar.hpp"
#include "notes/QuickNote.hpp"
#include "platform/ForeignDestroy.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "settings/Prefs.hpp"
#include "settings/PrefsObserver.hpp"
#include "shell/LaunchTrace.hpp"
#include "shell/Localization.hpp"
#include "ui/SettingsPaneView.hpp"
#include "shell/Resources.hpp"
#include "spelling/SpellingFeature.hpp"
#include "storage/JournalStore.hpp"
#include "storage/VersionStore.hpp"
#include "themes/ThemeTarget.hpp"
#include "web/DiagramHost.hpp"
#include "web/EditorWebView.hpp"
#include "ui/Alert.hpp"
#include "ui/FocusTrace.hpp"
#include "ui/IconThemeAhead.hpp"
#include "web/WebPool.hpp"
#include "welcome/Welcome.hpp"

namespace tovra {

namespace {

}  // namespace

// SIGINT and SIGTERM run the quit command, so a session or service manager that asks the
// process to end still drains the journal.
struct AppDelegate::Signals {
    // Ids from g_unix_signal_add, one for each signal. Their callbacks keep returning
    // G_SOURCE_CONTINUE, so each id is still valid when it is removed.
    std::vector<guint> sources;

    // The callbacks carry a raw pointer to the delegate, so the sources must leave the main
    // context before the delegate is gone.
    ~Signals() {
        for (const auto source : sources) g_source_remove(source);
    }
};

// Members are initialised in the order the header declares them, not in the order of this list:
// input_ needs clock_, and windows_ needs application_ and mainQueue_, so those must stay declared
// first. Settings, journal and menus are still null when this returns.
AppDelegate::AppDelegate(Glib::RefPtr<Gtk::Application> application, Config config)
    : application_(std::move(application)),
      config_(std::move(config)),
      mainQueue_(std::make_unique<MainQueue>()),
      scheduler_(std::make_unique<GLibScheduler>()),
      fileQueue_(std::make_unique<SerialQueue>()),
      pageWork_(std::make_unique<SerialQueue>()),
      wikiScans_(std::make_unique<SerialQueue>(true)),
      recent_(std::make_unique<RecentDocuments>(RecentDocuments::standardPath())),
      input_(std::make_shared<InputWatch>(clock_)),
      windows_(std::make_unique<ApplicationWindows>(application_, *mainQueue_)),
      signals_(std::make_unique<Signals>()) {
    // Most of these callables read the delegate's members when they run, not now. That lets the
    // controller exist before start-up has made defaults_, journal_ and features_.
    controller_ = std::make_unique<TovraDocumentController>(TovraDocumentController::Services{
        .mainQueue = *mainQueue_,
        .documentServices =
            [this] {
                // Dereferenced without a check, so no document may be made before
                // applicationWillFinishLaunching has created the settings.
                auto& defaults = *defaults_;
                DocumentServices services{
                    .mainQueue = *mainQueue_,
                    .scheduler = *scheduler_,
                    .clock = clock_,
                    .ids = documentIds_,
                    .journal = journal_.get(),
                    .defaults = {defaults.get(keys::newFileLineEndings), defaults.get(keys::defaultMode)},
                    .traceMark = [](std::string_view point) { LaunchTrace::mark(point); },
                    .fileQueue = fileQueue_.get(),
                    .versions = versions_.get(),
                    .conflictAlert = &conflictDialog_,
                };
                services.hooks.presentError = [this](MarkdownDocument& document, const SaveFailure& failure) {
                    presentDocumentError(document, failure);
                };
                services.hooks.isOpen = [this](const std::filesystem::path& file) {
                    return controller_->documentForPath(file) != nullptr;
                };
                services.hooks.noteClosed = [this](const std::filesystem::path& file) {
                    if (menus_) menus_->noteClosed(file);
                };
                services.hooks.preserveQuickNote = [this](const std::filesystem::path& file) {
                    if (files_) files_->quickNote().preserve(file);
                };
                // Features come after the delegate's own hooks are set, so they see those and can
                // add to them.
                for (const auto& feature : features_) feature->addDocumentHooks(services.hooks);
                return services;
            },
        .windows = *windows_,
        .recent = *recent_,
        .linksBusy = [this] { return config_.linkWork.busy && config_.linkWork.busy(); },
        .whenLinksIdle =
            [this](std::function<void()> go) {
                // With no link service to wait for, the work runs at once within this call;
                // otherwise it would never run.
                if (config_.linkWork.addWaiter)
                    config_.linkWork.addWaiter(std::move(go));
                else
                    go();
            },
        .askToSave = [this](const std::shared_ptr<MarkdownDocument>& document,
                            std::function<void(bool)> answer) { askToSave(document, std::move(answer)); },
        .askAfterFailedSave = [this](const std::shared_ptr<MarkdownDocument>& document, const SaveFailure& failure,
                                     std::function<void(FailedSaveChoice)> answer) {
            askAfterFailedSave(document, failure, std::move(answer));
        },
        .chooseSaveLocation = [this](const std::shared_ptr<MarkdownDocument>& document,
                                     std::function<void(std::optional<std::filesystem::path>)> chosen) {
            chooseSaveLocation(document, std::move(chosen));
        },
    });
    windows_->setCloseHandler([this](std::vector<std::shared_ptr<WindowController>> windows,
                                     std::function<void(bool)> done) {
        // The caller hears the outcome first. Only a completed close goes on to the session record
        // and the quick note; a cancelled one leaves both as they were.
        controller_->closeWindows(std::move(windows), [this, done](bool closed) {
            done(closed);
            if (!closed) return;
            if (sessions_) sessions_->changed();
            // A quick note closed while still empty goes again.
            if (files_) files_->quickNote().documentClosed();
        });
    });
    // The Window menu marks the tab in front, and File ▸ Revert To and Compare With follow its document.
    windows_->setOrderHandler([this] {
        // The handler is set before start-up, when there are no menus yet.
        if (menus_) menus_->refreshDynamic();
    });

    // GApplication emits startup before the first activate or open, so those two handlers can rely
    // on what start-up made.
    application_->signal_startup().connect([this] { startup(); });
    application_->signal_activate().connect([this] { activate(); });
    // Collects the usable paths first and opens them together, so one remote address does not keep
    // the local files beside it from opening.
    application_->signal_open().connect([this](const Gio::Application::type_vec_files& files, const Glib::ustring&) {
        std::vector<std::filesystem::path> paths;
        for (const auto& file : files) {
            // Only local files open; a remote address has no path.
            if (auto path = file->get_path(); !path.empty())
                paths.emplace_back(std::move(path));
            else
                g_message("not opened, not a local file: %s", file->get_uri().c_str());
        }
        open(paths);
    });
    application_->signal_shutdown().connect([this] { applicationWillTerminate(); });
}

// Left to member order, features_, menus_ and files_ would be destroyed before controller_.
// Resetting the controller here means a document hook that runs while the documents go still finds
// them.
AppDelegate::~AppDelegate() {
    // The documents, and with them their windows, go before the windows' maker and the journal.
    controller_.reset();
    // The settings' AI tab uses the AI services, which go before the window would.
    settings_.reset();
}

Journal* AppDelegate::journal() const noexcept { return journal_.get(); }

int AppDelegate::run(int argc, char** argv) { return application_->run(argc, argv); }

void AppDelegate::startup() {
    // Only the instance that runs the application starts up; one that hands its files to a
    // running instance never gets here.
    for (const int signal : {SIGINT, SIGTERM}) {
        // GLib runs this callback from the main loop and not inside the signal handler itself, so
        // it may do ordinary work such as starting the quit.
        signals_->sources.push_back(g_unix_signal_add(
            signal,
            [](gpointer self) -> gboolean {
                static_cast<AppDelegate*>(self)->requestQuit();
                // Keeps the source installed: a repeated signal reaches requestQuit again, where
                // the default action would end the process in the middle of the waits.
                return G_SOURCE_CONTINUE;
            },
            this));
    }
    // Without the hold the main loop would end when the last window closes.
    application_->hold();
    ForeignDestroy::tolerate();
    FocusTrace::startFromEnvironment();
    applicationWillFinishLaunching();
}

// The order is fixed by what each step dereferences: the pool comes first to gain time, then
// settings, themes, sidebars, files, features and menus, and the windows last because they take
// something from nearly all of them.
void AppDelegate::applicationWillFinishLaunching() {
    LaunchTrace::mark(LaunchTrace::kWillFinishLaunching);
    readIconThemeAhead();
    // Runs before defaults_ and menus_ exist, so callbacks given to the pool must check for them.
    startWebPool();
    // GTK has set the locale by now.
    Localization::init();
    // Which install, or which build tree, the program takes its files from.
    g_debug("resources: %s; page: %s; catalogues: %s", Resources::root().c_str(), Resources::webDir().c_str(),
            Resources::localeDir().c_str());
    defaults_ = std::make_unique<Defaults>(Defaults::standardPath(), *scheduler_);
    // The schema is registered before the first setting is read, which is the journal folder just
    // below.
    Prefs::registerDefaults(*defaults_, Resources::path("settings.schema.json"));
    versions_ = std::make_unique<VersionStore>(VersionStore::defaultRoot());
    // Its folder may be a setting, and stays the same for the life of the process.
    journal_ = std::make_unique<JournalStore>(JournalStore::defaultDir(defaults_->get(keys::journalDir)));
    themes_ = std::make_unique<AppThemes>(AppThemes::Services{
        .defaults = *defaults_,
        .scheduler = *scheduler_,
        .mainQueue = *mainQueue_,
        .targets =
            [this] {
                // Built afresh on each call from the windows open at that time. Each entry is an
                // aliasing shared_ptr: it points at the theme target but shares ownership of the
                // editor, so the target stays valid while the list is held. Windows without an
                // editor or a target are left out.
                std::vector<std::shared_ptr<ThemeTarget>> list;
                for (const auto& window : windows_->frontToBack()) {
                    const auto editor = editorOf(window);
                    // Owned with the window: its appearance feature lives as long as it does.
                    if (auto* target = editor ? editor->find<ThemeTarget>() : nullptr)
                        list.emplace_back(editor, target);
                }
                return list;
            },
        .showAppearanceSettings = [this] { showSettings(SettingsPane::appearance); },
    });
    // Comes before the observer and the menus, both of which use sidebars_ without a null check.
    makeSidebars();
    PrefsObserver::Hooks hooks;
    // A change skipped here is not lost, because applySpellingAfterPaint reads the setting only
    // when its timer fires.
    hooks.applySpellCheck = [this](bool on) {
        // Before the first page painted, the setting is applied then.
        if (spellingApplied_ && webPool_) SpellingFeature::applySpellChecking(webPool_->context(), on);
    };
    // Asked on every change; the file-list settings reach the windows only when they differ
    // from what the windows were last given.
    hooks.filesSettingsChanged = [this] {
        if (menus_) menus_->filesSettingsChanged();
    };
    hooks.folderTreeChanged = [this] { sidebars_->folderTreeChanged(); };
    hooks.notesListSubfoldersChanged = [this](bool subfolders) { sidebars_->notesListSubfoldersChanged(subfolders); };
    // Goes over the views twice. The first pass gives every editor its settings and the second
    // tells the links, so no link panel is filled while another view still has the old settings.
    hooks.editorSettingsChanged = [this] {
        for (const auto& document : controller_->documents())
            for (const auto& view : document->views())
                if (auto* editor = editorOf(view.get()))
                    if (auto* appearance = editor->find<ThemeTarget>()) appearance->applySettings();
        // After the page has the settings, so that a panel turned on is filled at once.
        for (const auto& document : controller_->documents())
            for (const auto& view : document->views())
                if (auto* editor = editorOf(view.get()))
                    if (auto* links = editor->links()) links->settingsApplied();
    };
    // Takes the theme lookup, so themes_ has to be made before it.
    prefsObserver_ = std::make_unique<PrefsObserver>(*defaults_, std::move(hooks), themes_->lookup());
    themes_->watch();
    // These members are given by position, so their order must match the declaration of
    // FileServices::Services.
    files_ = std::make_unique<FileServices>(FileServices::Services{
        application_, *defaults_, clock_, *scheduler_, *mainQueue_, *controller_,
        [this](EditorController& editor) { return sidebars_->noteWindow(editor); },
        [this]() -> std::unique_ptr<NoteWindow> {
            const auto editor = frontEditor(*windows_);
            return editor ? sidebars_->noteWindow(*editor) : nullptr;
        },
        [this] { showSettings(SettingsPane::files); }});
    // Needs the pool's bridge, which startWebPool has made by now.
    files_->headingEdits().registerOn(*webPool_->bridge());
    // features_ must be filled before the menus and the windows are made, since both loop over it.
    // The callables look up files_ and controller_ at each use and cope with either being absent.
    features_ = appFeatures({.defaults = *defaults_, .scheduler = *scheduler_, .mainQueue = *mainQueue_},
                            {.fileOps = [this]() -> FileOps* { return files_ ? &files_->fileOps() : nullptr; },
                             .themes = *themes_,
                             .quickNoteFolder = [this] { return files_ ? files_->quickNote().folder() : std::filesystem::path(); },
                             .showAISettings = [this] { showSettings(SettingsPane::ai); },
                             .showAiToolbarItems =
                                 [this](bool shown) {
                                     if (controller_) showAiToolbarItems(*controller_, *windows_, shown);
                                 }});

    // AppMenusHost is a private base, so this conversion compiles only inside the class; outside
    // code cannot treat the delegate as the menus' host.
    menus_ = std::make_unique<AppMenus>(static_cast<AppMenusHost&>(*this), AppMenus::Services{
        .application = application_,
        .defaults = *defaults_,
        .scheduler = *scheduler_,
        .mainQueue = *mainQueue_,
        .documents = *controller_,
        .windows = *windows_,
        .recent = *recent_,
        .sidebars = *sidebars_,
        .versions = versions_.get(),
        .addSections =
            [this](MenuSections& sections) {
                for (const auto& feature : features_) feature->addMenuSections(sections);
            },
    });

    // Follows the menus because the windows are given the menu bar's model, which would be left
    // unset if the bar did not exist yet.
    startWindows();
    // Uses the refill and spare callables that startWebPool put into config_. The build and the
    // page wait share one deadline of 300 ms: a build that takes 120 ms leaves about 180 ms for
    // the page, and a slower page no longer holds up the launch.
    buildWindowAhead(config_.windowAhead, clock_, runLoopPass, [](std::string_view label) { LaunchTrace::mark(label); });
}

void AppDelegate::startWebPool() {
    // Both live as long as the delegate, which outlives every page that asks for a diagram.
    WebPool::Config pool;
    // diagrams_ is still null here, because its host needs the context of the pool being
    // configured. It is read only when a page sends a job, and the spare page is not requested
    // until the end of this method.
    pool.renderDiagram = [this](DiagramJob job) { diagrams_->enqueue(std::move(job)); };
    // A pinch moves through the same steps as View ▸ Zoom In and Zoom Out.
    pool.zoomSteps = {
        .zoomIn = [this] {
            if (menus_) menus_->zoomIn();
        },
        .zoomOut = [this] {
            if (menus_) menus_->zoomOut();
        },
    };
    // Can run for more than the first page, and before the menus or sessions exist, hence the
    // checks. The spelling step ignores repeats by itself.
    pool.pagePainted = [this] {
        applySpellingAfterPaint();
        if (menus_) menus_->fillRowsAfter(kMenuRowsAfterFirstPaint);
        if (sessions_) sessions_->painted();
    };
    pool.contextMade = config_.webContextMade;
    // Moved out, so config_ has no page script to give afterwards; this method is meant to run
    // once.
    pool.pageScript = std::move(config_.pageScript);
    webPool_ = WebPool::create(std::move(pool));
    DiagramHost::Config diagrams;
    diagrams.context = webPool_->context();
    diagrams_ = DiagramHost::create(std::move(diagrams));
    // A reference, so what is filled in below stays in config_ for buildWindowAhead. Members the
    // caller has already set are kept.
    auto& ahead = config_.windowAhead;
    if (!ahead.refillPool) {
        // Held weakly because config_ is declared before webPool_ and outlives it; a strong
        // pointer would keep the pool alive past its place in the teardown. Once the pool is gone
        // the answer is false.
        ahead.refillPool = [weak = std::weak_ptr(webPool_)] {
            const auto pool = weak.lock();
            if (pool) pool->refill();
            return pool && pool->spare();
        };
    }
    // A question about the spare view as it is now, not whichever view the pool holds later.
    const auto askSpare = [weak = std::weak_ptr(webPool_)](bool (EditorWebView::*question)() const noexcept) {
        // Works in two stages. Calling the outer function picks the spare view of that moment, and
        // the function it returns then asks that same view each time. If the pool had no spare, or
        // the view has since gone, the answer is false.
        return [weak, question]() -> std::function<bool()> {
            const auto pool = weak.lock();
            std::weak_ptr<EditorWebView> spare = pool ? pool->spare() : nullptr;
            return [spare, question] {
                const auto view = spare.lock();
                return view && (view.get()->*question)();
            };
        };
    };
    // Both questions must have the same signature, const noexcept and returning bool, to fit
    // askSpare's member pointer.
    if (!ahead.spareNavigating) ahead.spareNavigating = askSpare(&EditorWebView::navigating);
    if (!ahead.spareReady) ahead.spareReady = askSpare(&EditorWebView::ready);
    // The page's web process takes longest to come up of all the launch: it starts now and
    // comes up while the settings and menus are made.
    webPool_->refill();
    if (config_.pageProcessStarted) config_.pageProcessStarted();
}

void AppDelegate::applySpellingAfterPaint() {
    // Only the first paint starts the timer. With pages painting 200 ms and 700 ms into the
    // launch, the second is ignored and the setting is applied at about 1200 ms.
    if (spellingApplied_ || spellingTimer_.pending()) return;
    spellingTimer_ = ScopedTimer(scheduler_->after(kSpellingAfterFirstPaint, [this] {
        // From here on the observer's hook passes each change straight to the pages. The value
        // read next is the current one, so a change made during the wait is included.
        spellingApplied_ = true;
        // A setting with no value counts as off. It is applied to the pool's context, not to a
        // single page.
        if (webPool_ && defaults_)
            SpellingFeature::applySpellChecking(webPool_->context(), defaults_->find(keys::spellCheck).value_or(false));
    }));
}

void AppDelegate::startWindows() {
    // Filled in stages by the calls below and then moved into windows_, so every addition has to
    // come before start.
    EditorServices editors{
        .mainQueue = *mainQueue_,
        .scheduler = *scheduler_,
        .clock = clock_,
        .defaults = *defaults_,
        .pool = webPool_,
        .application = application_,
        .input = input_,
        .background = pageWork_.get(),
        .wikiScans = wikiScans_.get(),
        .traceMark = [](std::string_view label) { LaunchTrace::mark(label); },
        .traceAt = [](double epochMs, std::string_view label) { LaunchTrace::at(epochMs, label); },
    };
    if (auto* bar = menuBar()) editors.menus = bar->model();
    offerTo(editors);
    addSidebars(editors);
    // Features add their services before ai_ is read, because the AI services are one of the
    // things a feature supplies.
    for (const auto& feature : features_) feature->addServices(editors);
    // Kept as a plain pointer that the delegate does not own. It must be taken before editors is
    // moved from.
    ai_ = editors.ai;
    addComparisons(editors);
    editors.features = windowFeatures(features_);
    // editors is empty of use after this move. The sessions start next, once the windows have
    // their services.
    windows_->start(std::move(editors));
    startSessions();
}

void AppDelegate::showSettings(std::optional<SettingsPane> pane) {
    // Does nothing before start-up, when there are no settings to show.
    if (!defaults_ || !files_) return;
    if (!settings_) {
        // The features are asked for their panes only when the window is first made; later calls
        // reuse that window and just choose the tab.
        std::vector<SettingsPaneEntry> panes;
        // The loop's pane hides the parameter of the same name; the show call at the end uses the
        // parameter.
        for (const auto& feature : features_)
            for (auto& pane : feature->settingsPanes()) panes.push_back(std::move(pane));
        settings_ = std::make_unique<AppSettingsWindow>(AppSettingsWindow::Services{
            .application = application_,
            .defaults = *defaults_,
            .scheduler = *scheduler_,
            .files = *files_,
            .themes = *themes_,
            .crash = menus_ ? &menus_->crashReports() : nullptr,
            .panes = std::move(panes),
        });
    }
    settings_->show(pane);
}

void AppDelegate::openBundledDocument(const std::string& name) {
    if (menus_) menus_->openBundledDocument(name);
}

void AppDelegate::finishLaunchingOnce() {
    // Both activate and open come through here, and whichever arrives first runs the launch. The
    // flag is set before the work, so a nested call cannot start it again.
    if (launched_) return;
    launched_ = true;
    applicationDidFinishLaunching();
}

void AppDelegate::applicationDidFinishLaunching() {
    LaunchTrace::mark(LaunchTrace::kDidFinishLaunching);
    if (files_) files_->quickNote().start();
    JournalRecoveryHost host{
        .openFile =
            [this](const std::filesystem::path& file, std::function<void()> settled) {
                // The callback drops whatever result it is given and reports the file as settled
                // either way, so one that fails to open does not hold up the recovery.
                controller_->openDocument(file, true, [settled = std::move(settled)](auto&&...) { settled(); });
            },
        .makeUntitled = [this] { return controller_->makeUntitledDocument(); },
        .show =
            [this](const std::shared_ptr<MarkdownDocument>& document) {
                // The controller has to know the recovered document before it is asked to show it.
                controller_->addDocument(document);
                controller_->showDocument(document);
            },
    };
    // Strictly one after the other: the journal is recovered, then the last session's windows,
    // then the launch is finished. launchFinished depends on this to judge whether an untitled
    // window is still needed.
    recoverJournal(*journal_, std::move(host), [this] { restoreSession([this] { launchFinished(); }); });
}

void AppDelegate::launchFinished() {
    // Set before anything else, so an activation from now on shows a window directly and is not
    // put off.
    launchDone_ = true;
    // The launch's untitled window waits for the reopened journal files, and is not needed
    // when one of them (or a file handed over meanwhile) has a window.
    if (std::exchange(untitledAfterLaunch_, false)) showFrontOrUntitled();
    // One line of JSON in the debug log, which GLib prints only when debug messages are enabled.
    const nlohmann::json event{{"event", "launched"},
                               {"launchEpochMs", config_.launchEpochMs},
                               {"pid", static_cast<long>(::getpid())}};
    g_debug("%s", event.dump().c_str());
    // Comes after the untitled window, so that the welcome window can find a document window in
    // front.
    showWelcomeAtLaunch();
}

void AppDelegate::activate() {
    // If recovery and session finish within this call, launchDone_ is already true below and the
    // window is shown right away.
    finishLaunchingOnce();
    if (!launchDone_) {
        // Several activations during the launch set the same flag and lead to one window, not one
        // each.
        untitledAfterLaunch_ = true;
        return;
    }
    showFrontOrUntitled();
}

void AppDelegate::showFrontOrUntitled() {
    if (const auto window = controller_->frontmostEditorWindow()) {
        // An existing editor window is brought forward, so activating the running application does
        // not add an empty document.
        window->present();
        return;
    }
    if (applicationShouldOpenUntitledFile()) controller_->openUntitledDocumentAndDisplay(true);
}

void AppDelegate::open(const std::vector<std::filesystem::path>& files) {
    // Unlike activate, this leaves untitledAfterLaunch_ alone, so starting with files does not ask
    // for an untitled window. The files open without waiting for the recovery to settle.
    finishLaunchingOnce();
    for (const auto& file : files) openShowingErrors(file);
}

void AppDelegate::openShowingErrors(const std::filesystem::path& path) {
    // The error is empty when the file opened. Each file reports for itself, so a failure does not
    // stop the others.
    controller_->openDocument(path, true, [this](auto, bool, std::optional<OpenError> error) {
        if (error) presentError(*error);
    });
}

void AppDelegate::presentDocumentError(const MarkdownDocument& document, const SaveFailure& failure) {
    // Logged before looking for a window, so the failure is on record whichever way it is shown.
    g_message("%s: %s %s", document.displayName().c_str(), failure.message().c_str(), failure.detail().c_str());
    // On the document's window when it has one on screen.
    for (const auto& view : document.views()) {
        // The first visible editor window takes the message and the search ends, so a document
        // with two windows reports once. Views without an editor are passed over.
        if (auto* window = editorOf(view.get()); window && window->visible()) {
            window->presentError(failure.message(), failure.detail());
            return;
        }
    }
    // Reached when the document has no visible window, as with one closed or still hidden. The
    // alert then goes to the active window and does not block the application.
    showAlert({.message = failure.message(), .detail = failure.detail(), .parent = application_->get_active_window(),
               .modal = false});
}

void AppDelegate::presentError(const OpenError& error) {
    g_message("%s %s", error.description.c_str(), error.failureReason.c_str());
    // The alert prefers advice over the cause: when there is a recovery suggestion it takes the
    // place of the failure reason, which is then found only in the log line above.
    showAlert({.message = error.description,
               .detail = error.recoverySuggestion.empty() ? error.failureReason : error.recoverySuggestion,
               .parent = application_->get_active_window(),
               .modal = false});
}

}  // namespace tovra
