// AppMenus.cpp - the main menu on the application: its model and keys, the "app." actions, and
// the states and sections that follow the settings, the documents and windows.
#include "app/AppMenus.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/MenuBarSections.hpp"
#include "app/QuickOpenWindow.hpp"
#include "app/RecentDocuments.hpp"
#include "app/Sidebars.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "folders/PinnedFolders.hpp"
#include "menus/CrashReports.hpp"
#include "menus/MenuBar.hpp"
#include "menus/Support.hpp"
#include "noteslist/QuickOpenPanel.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/LaunchTrace.hpp"
#include "shell/Localization.hpp"
#include "storage/VersionStore.hpp"
#include "ui/FileChooser.hpp"

namespace tovra {

namespace {

// Boolean settings the View and Edit menus switch; each is one stateful action, so GTK can
// draw its check mark.
// Unset reads as off, whatever the key's default.
const Key<bool>* const kSwitches[] = {&keys::focusMode, &keys::typewriterMode, &keys::partsOfSpeech,
                                      &keys::notesListSubfolders, &keys::spellCheck,   &keys::smartQuotes,
                                      &keys::smartDashes};

// Both the check mark and the toggle read through here, so they agree: a key that was never set
// shows unchecked, and its first toggle stores true.
bool switchOn(const Defaults& defaults, const Key<bool>& key) { return defaults.find(key).value_or(false); }

// Writes the version's date in local time, in the locale's own date and time formats. The
// version's id stands in when GLib can make no date of the seconds or cannot format it. The
// GDateTime and the text belong to this function, hence the two frees.
std::string versionTitle(const StoredVersion& version) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(version.date.time_since_epoch()).count();
    GDateTime* time = g_date_time_new_from_unix_local(seconds);
    if (!time) return version.id;
    gchar* text = g_date_time_format(time, "%x %X");
    std::string out = text ? text : version.id;
    g_free(text);
    g_date_time_unref(time);
    return out;
}

// Checks for a missing parameter and for the type first, because cast_dynamic throws on a
// mismatch. The empty result means "nothing given": openRecent, openPinnedFolder and
// showHelpDocument ignore it.
std::string stringOf(const Glib::VariantBase& parameter) {
    if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

// Each window keeps its own file view: the sort items act on the front window's.
std::optional<FileView> frontFileView(const ApplicationWindows& windows) {
    // The shared pointer keeps the editor alive while its sidebar is read. Without an editor or a
    // sidebar the answer is nullopt, which the sort commands accept.
    const auto editor = frontEditor(windows);
    const auto* sidebar = editor ? editor->sidebar() : nullptr;
    return sidebar ? std::optional(sidebar->fileView()) : std::nullopt;
}

}  // namespace


// The order of the steps matters. The bar comes before the sections and accelerators that are
// built from it, and the actions are registered before updateStates and refreshDynamic, which find
// them by name in actions_. Those two run last to set the first states and rows; after that the
// signals connected here and in addActions keep them current.
AppMenus::AppMenus(AppMenusHost& host, Services services) : host_(host), services_(std::move(services)) {
    auto& defaults = services_.defaults;
    const auto& application = services_.application;
    // No reporting address is configured, so no report is ever started, sent or stored.
    crash_ = std::make_unique<CrashReports>(defaults, std::nullopt, CrashReports::currentEnvironment());
    crash_->start();
    bar_ = std::make_unique<MenuBar>(MenuBar::Config{
        .appName = "Tovra",
        .aiEnabled = defaults.get(keys::aiEnabled),
        .encodingLabels = {},  // the standard list
    });
    // Both hooks change the sidebars first and update the states after, since the checked sort
    // item is worked out from the front sidebar's file view.
    files_ = std::make_unique<AppCommands::FilesSync>(defaults, AppCommands::FilesSync::Hooks{
        .applyView =
            [this](const std::string& view) {
                services_.sidebars.setFileView(view);
                updateStates();
            },
        .sortChanged =
            [this] {
                services_.sidebars.sortChanged();
                updateStates();
            },
    });
    addActions();
    sections_ = std::make_unique<MenuBarSections>(*bar_);
    if (services_.addSections) services_.addSections(*sections_);
    // set_accels_for_action replaces an action's whole list of keys, so if the bar listed one
    // detailed action twice, the later key would win.
    for (const auto& accel : bar_->accelerators())
        application->set_accels_for_action(accel.detailedAction, {accel.accel});
    // The windows' menu bar shows the titles at once and the menus' rows once the first page
    // is on screen: made with all its rows, the bar was most of the first window's showing.
    application->set_menubar(bar_->titled());
    fillRowsAfter(kMenuRowsAtTheLatest);
    // Windows that already exist get their handlers here and later ones through
    // signal_window_added, so it does not matter whether a window or the menus come first.
    for (auto* window : application->get_windows()) fillRowsOnOpening(*window);
    connections_.push_back(
        application->signal_window_added().connect([this](Gtk::Window* window) { fillRowsOnOpening(*window); }));
    // The sort mark, the subfolder switch, the saved versions and the window list all depend on
    // which window is in front, so a change of the active window refreshes states and rows alike.
    connections_.push_back(application->property_active_window().signal_changed().connect([this] {
        updateStates();
        refreshDynamic();
    }));
    updateStates();
    refreshDynamic();
    LaunchTrace::mark(LaunchTrace::kMenus);
}

AppMenus::~AppMenus() {
    // These handlers capture this and must not run once the members are gone. The handlers that
    // fillRowsOnOpening puts on windows are not in this list; they test alive_ instead.
    for (auto& connection : connections_) connection.disconnect();
}

// The fallback for a user who opens no menu: the rows join the bar after the delay at the latest.
// With the rows already in, nothing is scheduled; otherwise the new timer takes the place of the
// one in rowsTimer_.
void AppMenus::fillRowsAfter(std::chrono::milliseconds delay) {
    if (bar_->titledFilled()) return;
    rowsTimer_ = ScopedTimer(services_.scheduler.after(delay, [this] { bar_->fillTitled(); }));
}

// A menu opened before its rows joined the bar opens empty, and once the rows come GTK leaves the
// keyboard on the menu's frame, where the arrow keys move nothing: F10 or a press on the bar's
// titles fills the rows first, before the bar opens the menu.
void AppMenus::fillRowsOnOpening(Gtk::Window& window) {
    // Once the rows are in, a new window needs no handlers. Handlers added earlier stay on their
    // windows, so fillTitled can be called again after the timer or another window has filled the
    // bar.
    if (bar_->titledFilled()) return;
    // The window may outlive the menus.
    const auto fill = [this, alive = alive_.watch()] {
        if (!alive.expired()) bar_->fillTitled();
    };
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase runs from the window down towards the focused widget, so the rows are in
    // place before a widget below the window handles the key.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [fill](guint keyval, guint, Gdk::ModifierType) {
            if (keyval == GDK_KEY_F10) fill();
            // False lets the key travel on, so F10 still opens the menu after the rows are filled.
            return false;
        },
        false);
    window.add_controller(keys);
    auto presses = Gtk::GestureClick::create();
    presses->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The window owns this gesture, so the captured reference lasts as long as the handler can
    // run.
    presses->signal_pressed().connect([fill, &window](int, double x, double y) {
        GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(window.gobj()), x, y, GTK_PICK_DEFAULT);
        // The pick returns the deepest widget under the pointer, perhaps just a title's label. The
        // ancestor search climbs from there and counts the widget itself, so a press anywhere on
        // the bar is recognised and one on the page is not.
        if (picked && gtk_widget_get_ancestor(picked, GTK_TYPE_POPOVER_MENU_BAR)) fill();
    });
    window.add_controller(presses);
}

// Each action is registered twice: with the application, where menus and keys reach it as "app."
// plus its name, and in actions_ under the bare name, where updateStates and refreshDynamic look
// it up. A name changed here must be changed in those two as well, because they skip unknown names
// silently.
void AppMenus::addActions() {
    const auto& application = services_.application;
    const auto add = [&](const char* name, std::function<void()> run) {
        auto action = Gio::SimpleAction::create(name);
        action->signal_activate().connect([run = std::move(run)](const Glib::VariantBase&) { run(); });
        application->add_action(action);
        actions_[name] = action;
    };
    const auto addString = [&](const char* name, std::function<void(const std::string&)> run) {
        auto action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING);
        action->signal_activate().connect(
            [run = std::move(run)](const Glib::VariantBase& parameter) { run(stringOf(parameter)); });
        application->add_action(action);
        actions_[name] = action;
    };
    const auto addRadio = [&](const char* name, const std::string& state,
                              std::function<void(const std::string&)> run) {
        auto action = Gio::SimpleAction::create_radio_string(name, state);
        // With a handler on activate, GLib leaves the state alone. The mark moves when
        // updateStates or refreshDynamic sets the state, so it shows what was really stored or
        // brought to the front.
        action->signal_activate().connect(
            [run = std::move(run)](const Glib::VariantBase& parameter) { run(stringOf(parameter)); });
        application->add_action(action);
        actions_[name] = action;
    };
    auto& defaults = services_.defaults;

    add("quit", [this] { host_.requestQuit(); });
    add("showAbout", [this] { showAbout(); });
    add("showSettings", [this] { host_.showSettings(std::nullopt); });
    add("newDocument", [this] { services_.documents.openUntitledDocumentAndDisplay(true); });
    add("newWindow", [this] {
        // Never a tab of the front window, whatever the tab preference says.
        const auto document = services_.documents.openUntitledDocumentAndDisplay(false);
        // The document was opened without being displayed, so it gets a window of its own here
        // before showDocument brings it up.
        services_.windows.makeOwnWindowControllers(document);
        services_.documents.showDocument(document);
    });
    // From the main window's editor, when there is one.
    add("newQuickNote", [this] { host_.newQuickNote(frontEditor(services_.windows).get()); });
    // The shared pointer from frontEditor lives until the call returns, so it keeps the editor
    // alive for that call alone. The host gets null when no editor is on screen.
    add("openTodaysNote", [this] { host_.openTodaysNote(frontEditor(services_.windows).get()); });
    add("openQuickly", [this] { openQuickly(); });
    add("openDocument", [this] { chooseAndOpen(false); });
    add("openFolder", [this] { chooseAndOpen(true); });
    add("importDocument", [this] { host_.importDocuments(); });
    add("reopenClosed", [this] {
        auto& documents = services_.documents;
        // The test tells closed_ which files are open again. updateStates passes canReopen the
        // same test, so the menu item is enabled by the rule that picks the file here.
        const auto file = closed_.takeReopenable(
            [&documents](const std::filesystem::path& path) { return documents.documentForPath(path) != nullptr; });
        if (file) documents.openDocument(*file, true, [](auto&&...) {});
        updateStates();
    });
    addString("openRecent", [this](const std::string& path) {
        if (!path.empty()) host_.openShowingErrors(path);
    });
    addString("openPinnedFolder", [this](const std::string& index) {
        // The parameter is an index into pinned_. strtoul gives 0 for text without digits, so the
        // separate empty check keeps a missing parameter from opening the first folder; with two
        // folders pinned, "2" is out of range and does nothing.
        const auto at = std::strtoul(index.c_str(), nullptr, 10);
        // The rows are made before the menu opens: a folder may have gone since.
        if (!index.empty() && at < pinned_.size()) host_.openShowingErrors(pinned_[at]);
    });
    add("noPinnedFolders", [] {});
    // A disabled action greys out the menu row that names it, which is how a row can serve as a
    // plain notice.
    actions_["noPinnedFolders"]->set_enabled(false);
    add("clearRecent", [this] {
        services_.recent.clear();
        refreshDynamic();
    });
    add("zoomActual", [this] { setZoom(1.0); });
    add("zoomIn", [this] { zoomIn(); });
    add("zoomOut", [this] { zoomOut(); });
    addRadio("chooseCountUnit", "count." + AppCommands::countUnit(defaults), [this](const std::string& value) {
        auto text = value;
        // Removes the prefix the action's targets carry, six characters at a time until none is
        // left: "count.x" becomes "x", and so does "count.count.x".
        for (auto at = text.find("count."); at != std::string::npos; at = text.find("count.")) text.erase(at, 6);
        // Text that names no unit clears the setting instead of storing something unreadable, so
        // the count goes back to what applies when the key is unset.
        if (const auto unit = SettingEnum<CountUnit>::parse(text))
            services_.defaults.set(keys::countUnit, *unit);
        else
            services_.defaults.remove(keys::countUnit);
        for (const auto& document : services_.documents.documents())
            for (const auto& view : document->views())
                if (auto* editor = editorOf(view.get())) editor->refreshSubtitle();
    });
    addRadio("chooseFileSort", "", [this](const std::string& value) {
        files_->chooseFileSort(value, frontFileView(services_.windows));
    });
    for (const Key<bool>* key : kSwitches) {
        auto action =
            Gio::SimpleAction::create_bool("togglePref-" + std::string(key->name), switchOn(defaults, *key));
        // Flips the stored value, not the action's state. The settings' change signal then leads
        // to updateStates, which moves the check mark; a change made elsewhere takes the same
        // path.
        action->signal_activate().connect([this, key](const Glib::VariantBase&) {
            services_.defaults.set(*key, !switchOn(services_.defaults, *key));
        });
        application->add_action(action);
        actions_[action->get_name()] = action;
    }
    // Kept out of kSwitches because it has no state of its own: updateStates tells the bar through
    // setBacklinksShown. It reads with get, which honours the key's default, so the first use on
    // an unset key stores the opposite of that default.
    add("togglePref-showBacklinks", [this] {
        services_.defaults.set(keys::showBacklinks, !services_.defaults.get(keys::showBacklinks));
    });
    addString("showHelpDocument", [this](const std::string& name) {
        if (!name.empty()) openBundledDocument(name);
    });
    add("openWebsite", [] { openAddress(Support::website(Localization::language())); });
    add("contactSupport", [] {
        openAddress(Support::supportMessage(TOVRA_VERSION, TOVRA_BUILD, Support::systemVersion()));
    });
    // Its state names the tab in front, which the Window menu marks.
    addRadio("showWindow", "", [this](const std::string& tab) { services_.windows.showListed(tab); });

    // Settings changes made by the actions above come back through here too, which is why those
    // handlers do not update the menu states themselves.
    connections_.push_back(defaults.signalChanged().connect([this] {
        updateStates();
        refreshPinned();
    }));
}

void AppMenus::openQuickly() {
    // The panel and its queue are made at the first use and kept for later ones. The queue comes
    // first because the panel's services refer to it.
    if (!quickOpen_) {
        homeWalks_ = std::make_unique<SerialQueue>();
        quickOpen_ = std::make_unique<QuickOpenPanel>(
            QuickOpenServices{services_.scheduler, services_.mainQueue, *homeWalks_, Glib::get_home_dir()},
            QuickOpenHooks{.open = [this](const std::filesystem::path& file) { host_.openShowingErrors(file); }});
    }
    // Over the main window's editor, with its sidebar's root and its document's headings.
    const auto editor = frontEditor(services_.windows);
    // frontEditor returns just editors that have a window, so window() needs no check of its own.
    // Without an editor the panel is shown over no window.
    Gtk::Window* over = editor ? &editor->window()->gtkWindow() : nullptr;
    quickOpen_->show(quickOpenRequest(editor, services_.recent.paths()), over);
}

// Works out every enabled flag and state afresh from the settings, the closed files and the front
// window, so it can be called after any change and in any order.
void AppMenus::updateStates() {
    auto& defaults = services_.defaults;
    const auto enable = [&](const char* name, bool enabled) {
        if (auto it = actions_.find(name); it != actions_.end()) it->second->set_enabled(enabled);
    };
    // For stateful actions alone, as the new value is compared with the present state. An equal
    // value is not set again, and a name that is not registered is skipped.
    const auto state = [&](const std::string& name, const Glib::VariantBase& value) {
        if (auto it = actions_.find(name); it != actions_.end() && !it->second->get_state_variant().equal(value))
            it->second->set_state(value);
    };
    const auto zoom = AppCommands::zoomEnabled(AppCommands::storedZoom(defaults));
    enable("zoomActual", zoom.actual);
    enable("zoomIn", zoom.in);
    enable("zoomOut", zoom.out);
    enable("reopenClosed", closed_.canReopen([this](const std::filesystem::path& path) {
        return services_.documents.documentForPath(path) != nullptr;
    }));
    state("chooseCountUnit", Glib::Variant<Glib::ustring>::create("count." + AppCommands::countUnit(defaults)));
    // Which key holds the sort depends on the front window's file view, so the mark can change
    // with the window in front although no setting did.
    const auto sort = defaults.get(AppCommands::sortKey(defaults, frontFileView(services_.windows)));
    state("chooseFileSort", Glib::Variant<Glib::ustring>::create(settingText(sort)));
    for (const Key<bool>* key : kSwitches)
        state("togglePref-" + std::string(key->name), Glib::Variant<bool>::create(switchOn(defaults, *key)));
    // Include Subfolders acts on the front window's document list.
    const auto editor = frontEditor(services_.windows);
    const auto* sidebar = editor ? editor->sidebar() : nullptr;
    // The switch needs a sidebar that shows the document list and has a root folder; if any of
    // these is missing the item is greyed, but its check mark still follows the setting.
    enable("togglePref-notesListSubfolders", sidebar && sidebar->fileView() == FileView::list && sidebar->root());
    bar_->setBacklinksShown(defaults.get(keys::showBacklinks));
}

// FilesSync acts through the hooks given in the constructor, which pass a new view or sort to the
// sidebars and then update the states.
void AppMenus::filesSettingsChanged() { files_->settingsChanged(); }

void AppMenus::refreshPinned() {
    // GTK asks no delegate when a menu opens: the rows follow the pins and each activation,
    // skipping folders that are gone for now.
    std::vector<std::string> titles;
    std::vector<std::filesystem::path> folders;
    for (auto& item : PinnedFolders(services_.defaults).menuItems()) {
        titles.push_back(std::move(item.title));
        folders.push_back(std::move(item.folder));
    }
    // Every settings change comes here; the menu is rebuilt only when its folders changed.
    if (pinnedFilled_ && folders == pinned_) return;
    // Rows and folders were filled in step, and openPinnedFolder uses a row's index here: "1"
    // opens the second folder. So pinned_ and the rows must change together.
    pinned_ = std::move(folders);
    // Marks the first fill. Without the flag, having no pins would compare equal to the initially
    // empty pinned_, and the menu would never get its first rows.
    pinnedFilled_ = true;
    bar_->setRows(MenuBar::Dynamic::pinnedFolders, MenuBar::pinnedRows(titles));
}

// Rebuilds the rows that follow documents and windows. Lists are collected first and set whole, so
// a menu with nothing to offer any more is emptied instead of keeping old rows.
void AppMenus::refreshDynamic() {
    refreshPinned();
    auto& bar = *bar_;
    bar.setRows(MenuBar::Dynamic::openRecent, MenuBar::recentRows(services_.recent.paths()));

    std::vector<MenuBar::Row> versions;
    std::vector<MenuBar::Row> windows;
    const auto front = services_.windows.frontToBack();
    // Versions are listed for the frontmost window alone, and just when there is a version store
    // and the document has a file; an untitled document leaves the list empty.
    if (!front.empty() && services_.versions) {
        if (const auto document = front.front()->document(); document && document->filePath()) {
            const auto& opened = document->lastOpenedVersion();
            for (const auto& version : services_.versions->list(*document->filePath())) {
                const MenuBar::Row row{versionTitle(version), "win.revertToVersion", version.id};
                // The version last opened goes to the top with a label of its own, and the others
                // keep the store's order: A, B, C with B opened becomes B, A, C.
                if (opened == version.id)
                    versions.insert(versions.begin(), {Localization::title("Last Opened") + " — " + row.title, row.action, row.target});
                else
                    versions.push_back(row);
            }
        }
    }
    const auto listed = services_.windows.listed();
    for (const auto& tab : listed) windows.push_back({tab.title, "app.showWindow", tab.target});
    bar.setRows(MenuBar::Dynamic::revertTo, versions);
    bar.setRows(MenuBar::Dynamic::windows, windows);
    // GTK marks the row whose target equals the action's state, so the state is taken from the
    // same list of tabs that made the rows.
    const auto inFront = std::find_if(listed.begin(), listed.end(), [](const auto& tab) { return tab.inFront; });
    const auto shown = Glib::Variant<Glib::ustring>::create(inFront == listed.end() ? "" : inFront->target);
    if (const auto it = actions_.find("showWindow");
        it != actions_.end() && !it->second->get_state_variant().equal(shown))
        it->second->set_state(shown);
    host_.refreshCompareMenu(bar);
}

// Updates the states at once, as the noted file may be the first that Reopen Closed can offer.
void AppMenus::noteClosed(const std::filesystem::path& file) {
    closed_.note(file);
    updateStates();
}

void AppMenus::setZoom(double level) {
    // Stored before the editors are told, because applyPageZoom is given no level and has to find
    // it elsewhere. The change signal also brings the three zoom items up to date.
    services_.defaults.set(keys::pageZoom, level);
    for (const auto& document : services_.documents.documents())
        for (const auto& view : document->views())
            if (auto* editor = editorOf(view.get())) editor->applyPageZoom();
}

// Steps from the stored level, not from any one window's, so all editors move together. At the
// ends of the range updateStates disables the item.
void AppMenus::zoomIn() { setZoom(AppCommands::zoomIn(AppCommands::storedZoom(services_.defaults))); }

void AppMenus::zoomOut() { setZoom(AppCommands::zoomOut(AppCommands::storedZoom(services_.defaults))); }

void AppMenus::chooseAndOpen(bool folders) {
    const FileChooserOptions options{.title = Localization::title(folders ? "Open Folder" : "Open"),
                                     .parent = services_.application->get_active_window(),
                                     .accept = Localization::title("Open"),
                                     .cancel = Localization::title("Cancel")};
    // Copied into the chooser's callback, so it stays valid after this function has returned.
    const auto open = [this](const std::filesystem::path& file) {
        services_.documents.openDocument(file, true, [](auto&&...) {});
    };
    if (folders) {
        chooseFolder(options, [open](std::optional<std::filesystem::path> folder) {
            // No folder means the user chose none, and nothing is opened.
            if (folder) open(*folder);
        });
    } else {
        chooseFilesToOpen(options, [open](std::vector<std::filesystem::path> files) {
            // Each chosen file is opened by a request of its own, and an empty list opens nothing.
            for (const auto& file : files) open(file);
        });
    }
}

}  // namespace tovra
