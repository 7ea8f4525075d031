// AppDelegate+Menus.cpp - the main menu on the application: its model and keys, the "app."
// actions, and the states and sections that follow the settings, the documents and windows.
#include "app/AppDelegate.hpp"

#include <gtkmm.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/AIActionsMenu.hpp"
#include "app/AppDelegate+Menus.hpp"
#include "app/AppEditors.hpp"
#include "app/ExportProfilesMenu.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/FileServices.hpp"
#include "app/QuickOpenWindow.hpp"
#include "app/RecentDocuments.hpp"
#include "app/Sidebars.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "folders/PinnedFolders.hpp"
#include "menus/AppCommands.hpp"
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

bool switchOn(const Defaults& defaults, const Key<bool>& key) { return defaults.find(key).value_or(false); }

// Titles a stored version with its local date and time in the locale's own format, cut to whole
// seconds. If GLib cannot represent or format the date, the version's id stands in. The GDateTime
// and the formatted text are owned here and released once the text is copied.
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

// Reads an action's string parameter. A missing parameter or one of another type gives empty text,
// which the handlers for paths and names treat as nothing to do. The type is tested first because
// cast_dynamic throws on a mismatch.
std::string stringOf(const Glib::VariantBase& parameter) {
    if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

}  // namespace

AppDelegate::Menus::Menus() = default;
AppDelegate::Menus::~Menus() = default;

// Null until buildMenus has made the bar, so callers have to check.
MenuBar* AppDelegate::menuBar() const noexcept { return menus_ ? menus_->bar.get() : nullptr; }

// Builds the menus in order of dependence: the bar before the AI and export sections that write to
// it, the actions before the states set on them, and the states and changing rows last. menus_
// itself must already exist.
void AppDelegate::buildMenus() {
    auto& defaults = *defaults_;
    // No reporting address is configured, so no report is ever started, sent or stored.
    menus_->crash = std::make_unique<CrashReports>(defaults, std::nullopt, CrashReports::currentEnvironment());
    menus_->crash->start();
    menus_->bar = std::make_unique<MenuBar>(MenuBar::Config{
        .appName = "Tovra",
        .aiEnabled = defaults.get(keys::aiEnabled),
        .encodingLabels = {},  // the standard list
    });
    // Both hooks end in updateMenuStates because the sort that is marked depends on the view in
    // front.
    menus_->files = std::make_unique<AppCommands::FilesSync>(defaults, AppCommands::FilesSync::Hooks{
        .applyView =
            [this](const std::string& view) {
                sidebars_->setFileView(view);
                updateMenuStates();
            },
        .sortChanged =
            [this] {
                sidebars_->sortChanged();
                updateMenuStates();
            },
    });
    menus_->ai = std::make_unique<AIActionsMenu>(AIActionsMenu::Config{
        .bar = *menus_->bar,
        .defaults = defaults,
        .showToolbarItems = [this](bool shown) { showAiToolbarItems(shown); },
    });
    // Only the rows are filled here, as the bar was already given the enabled state in its Config.
    menus_->ai->refill();
    addMenuActions();
    menus_->exportProfiles = std::make_unique<ExportProfilesMenu>(defaults, *menus_->bar);
    // Setting the keys of an action replaces those it had, so an action listed twice would keep
    // only the last.
    for (const auto& accel : menus_->bar->accelerators())
        application_->set_accels_for_action(accel.detailedAction, {accel.accel});
    // The windows' menu bar shows the titles at once and the menus' rows once the first page
    // is on screen: made with all its rows, the bar was most of the first window's showing.
    application_->set_menubar(menus_->bar->titled());
    fillMenuBarAfter(kMenuRowsAtTheLatest);
    // The signal reports only windows added from now on, so those already open are handled here.
    for (auto* window : application_->get_windows()) fillMenuBarOnOpening(*window);
    application_->signal_window_added().connect([this](Gtk::Window* window) { fillMenuBarOnOpening(*window); });
    // The sort, the subfolders item, the versions and the marked tab depend on the front window,
    // so all are refreshed when another becomes active.
    application_->property_active_window().signal_changed().connect([this] {
        updateMenuStates();
        refreshDynamicMenus();
    });
    updateMenuStates();
    refreshDynamicMenus();
    LaunchTrace::mark(LaunchTrace::kMenus);
}

// Schedules the latest moment at which the rows join the bar; F10 or a press on the bar can fill
// them sooner. Once they are in, no timer is started.
void AppDelegate::fillMenuBarAfter(std::chrono::milliseconds delay) {
    if (!menus_->bar || menus_->bar->titledFilled()) return;
    menuBarTimer_ = ScopedTimer(scheduler_->after(delay, [this] { menus_->bar->fillTitled(); }));
}

// A menu opened before its rows joined the bar opens empty, and once the rows come GTK leaves the
// keyboard on the menu's frame, where the arrow keys move nothing: F10 or a press on the bar's
// titles fills the rows first, before the bar opens the menu.
void AppDelegate::fillMenuBarOnOpening(Gtk::Window& window) {
    if (!menus_->bar || menus_->bar->titledFilled()) return;
    const auto fill = [this] {
        // Checked again here because this runs on a later event.
        if (menus_ && menus_->bar) menus_->bar->fillTitled();
    };
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees the key before the focused widget or the menu bar does.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [fill](guint keyval, guint, Gdk::ModifierType) {
            if (keyval == GDK_KEY_F10) fill();
            // False passes the key on, so GTK still opens the menu after the fill.
            return false;
        },
        false);
    window.add_controller(keys);
    auto presses = Gtk::GestureClick::create();
    presses->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    presses->signal_pressed().connect([fill, &window](int, double x, double y) {
        // The gesture sees presses anywhere in the window, so the widget under the pointer is
        // picked and the menu bar looked for among its ancestors. A press elsewhere fills nothing.
        // The gesture does not claim the press, so the bar still receives it.
        GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(window.gobj()), x, y, GTK_PICK_DEFAULT);
        if (picked && gtk_widget_get_ancestor(picked, GTK_TYPE_POPOVER_MENU_BAR)) fill();
    });
    window.add_controller(presses);
}

// Registers each "app." action in two places: on the application, where GTK finds it, and in
// menus_->actions, where updateMenuStates and refreshDynamicMenus look it up by name. Those
// lookups skip an unknown name silently, so a renamed action must be renamed there too. The
// helpers differ in what an action carries: nothing, a string, or a string with a state.
void AppDelegate::addMenuActions() {
    auto& actions = menus_->actions;
    const auto add = [&](const char* name, std::function<void()> run) {
        auto action = Gio::SimpleAction::create(name);
        action->signal_activate().connect([run = std::move(run)](const Glib::VariantBase&) { run(); });
        application_->add_action(action);
        actions[name] = action;
    };
    const auto addString = [&](const char* name, std::function<void(const std::string&)> run) {
        auto action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING);
        action->signal_activate().connect(
            [run = std::move(run)](const Glib::VariantBase& parameter) { run(stringOf(parameter)); });
        application_->add_action(action);
        actions[name] = action;
    };
    const auto addRadio = [&](const char* name, const std::string& state,
                              std::function<void(const std::string&)> run) {
        // With a handler connected to activate, GIO no longer sets the state itself. The mark
        // therefore moves only when updateMenuStates or refreshDynamicMenus sets it.
        auto action = Gio::SimpleAction::create_radio_string(name, state);
        action->signal_activate().connect(
            [run = std::move(run)](const Glib::VariantBase& parameter) { run(stringOf(parameter)); });
        application_->add_action(action);
        actions[name] = action;
    };
    auto& defaults = *defaults_;

    add("quit", [this] { requestQuit(); });
    add("showAbout", [this] { showAbout(); });
    add("showSettings", [this] { showSettings(std::nullopt); });
    add("newDocument", [this] { controller_->openUntitledDocumentAndDisplay(true); });
    add("newWindow", [this] {
        // Never a tab of the front window, whatever the tab preference says.
        const auto document = controller_->openUntitledDocumentAndDisplay(false);
        windows_->makeOwnWindowControllers(document);
        controller_->showDocument(document);
    });
    // From the main window's editor, when there is one.
    add("newQuickNote", [this] { newQuickNote(frontEditor().get()); });
    add("openTodaysNote", [this] { openTodaysNote(frontEditor().get()); });
    add("openQuickly", [this] { openQuickly(); });
    add("openDocument", [this] { chooseAndOpen(false); });
    add("openFolder", [this] { chooseAndOpen(true); });
    add("importDocument", [this] { importDocuments(); });
    add("reopenClosed", [this] {
        // The predicate names files that are open at present. updateMenuStates uses the same test,
        // so the item's enabled state agrees with what is taken here.
        const auto file = menus_->closed.takeReopenable(
            [this](const std::filesystem::path& path) { return controller_->documentForPath(path) != nullptr; });
        if (file) controller_->openDocument(*file, true, [](auto&&...) {});
        updateMenuStates();
    });
    addString("openRecent", [this](const std::string& path) {
        if (!path.empty()) openShowingErrors(path);
    });
    addString("openPinnedFolder", [this](const std::string& index) {
        const auto& pinned = menus_->pinned;
        // The target is a position in the list the rows were made from: "2" opens the third
        // folder. strtoul reads empty text as 0, which would open the first, so empty text is
        // turned away separately.
        const auto at = std::strtoul(index.c_str(), nullptr, 10);
        // The rows are made before the menu opens: a folder may have gone since.
        if (!index.empty() && at < pinned.size()) openShowingErrors(pinned[at]);
    });
    add("noPinnedFolders", [] {});
    // A menu row bound to this action shows greyed out.
    actions["noPinnedFolders"]->set_enabled(false);
    add("clearRecent", [this] {
        recent_->clear();
        refreshDynamicMenus();
    });
    add("zoomActual", [this] { setZoom(1.0); });
    add("zoomIn", [this] { zoomIn(); });
    add("zoomOut", [this] { zoomOut(); });
    addRadio("chooseCountUnit", "count." + AppCommands::countUnit(defaults), [this](const std::string& value) {
        auto text = value;
        // The action's values carry a prefix that the setting's own text lacks. Each occurrence is
        // cut, so "count.words" becomes "words"; 6 is the length of "count.".
        for (auto at = text.find("count."); at != std::string::npos; at = text.find("count.")) text.erase(at, 6);
        // Text that names no unit removes the stored choice instead of keeping the old one.
        if (const auto unit = SettingEnum<CountUnit>::parse(text))
            defaults_->set(keys::countUnit, *unit);
        else
            defaults_->remove(keys::countUnit);
        for (const auto& document : controller_->documents())
            for (const auto& view : document->views())
                if (auto* editor = editorOf(view.get())) editor->refreshSubtitle();
    });
    // The state starts empty, since the right one depends on the front window's file view;
    // updateMenuStates fills it in.
    addRadio("chooseFileSort", "", [this](const std::string& value) {
        menus_->files->chooseFileSort(value, frontFileView());
    });
    for (const Key<bool>* key : kSwitches) {
        // The name is the prefix plus the key's own name, and updateMenuStates builds it the same
        // way to find the action again.
        auto action =
            Gio::SimpleAction::create_bool("togglePref-" + std::string(key->name), switchOn(defaults, *key));
        action->signal_activate().connect([this, key](const Glib::VariantBase&) {
            // Reads the value as the check mark does: an unset setting counts as off, so its first
            // toggle stores true.
            defaults_->set(*key, !switchOn(*defaults_, *key));
        });
        application_->add_action(action);
        actions[action->get_name()] = action;
    }
    // Unlike the switches above, this reads with get(), so an unset value counts as the key's
    // default. The action has no state; the bar is told through setBacklinksShown.
    add("togglePref-showBacklinks", [this] { defaults_->set(keys::showBacklinks, !defaults_->get(keys::showBacklinks)); });
    addString("showHelpDocument", [this](const std::string& name) {
        if (!name.empty()) openBundledDocument(name);
    });
    add("openWebsite", [] { openAddress(Support::website(Localization::language())); });
    add("contactSupport", [] {
        openAddress(Support::supportMessage(TOVRA_VERSION, TOVRA_BUILD, Support::systemVersion()));
    });
    // Its state names the tab in front, which the Window menu marks.
    addRadio("showWindow", "", [this](const std::string& tab) { windows_->showListed(tab); });

    // Marks and enabled items follow the stored settings from here, whoever changed them, so the
    // toggle handlers only store a value.
    defaults.signalChanged().connect([this] {
        updateMenuStates();
        refreshPinnedMenu();
    });
}

// Shows the quick open panel, made at first use and kept for later calls along with its queue.
void AppDelegate::openQuickly() {
    auto& menus = *menus_;
    if (!menus.quickOpen) {
        // The queue comes first because the panel is built with a reference to it.
        menus.homeWalks = std::make_unique<SerialQueue>();
        menus.quickOpen = std::make_unique<QuickOpenPanel>(
            QuickOpenServices{*scheduler_, *mainQueue_, *menus.homeWalks, Glib::get_home_dir()},
            QuickOpenHooks{.open = [this](const std::filesystem::path& file) { openShowingErrors(file); }});
    }
    // Over the main window's editor, with its sidebar's root and its document's headings.
    const auto editor = frontEditor();
    // frontEditor returns only editors that have a window, so window() needs no check here.
    // Without an editor the panel has no window to go over.
    Gtk::Window* over = editor ? &editor->window()->gtkWindow() : nullptr;
    menus.quickOpen->show(quickOpenRequest(editor, recent_->paths()), over);
}

// Returns the frontmost editor that has a window and is visible. Windows without one are passed
// over, so the result may belong to a window behind the active one, or be null.
std::shared_ptr<EditorController> AppDelegate::frontEditor() const {
    for (const auto& window : windows_->frontToBack()) {
        auto editor = editorOf(window);
        if (editor && editor->window() && editor->visible()) return editor;
    }
    return nullptr;
}

// Gives no value when there is no front editor or it has no sidebar.
std::optional<FileView> AppDelegate::frontFileView() const {
    // Each window keeps its own file view: the sort items act on the front window's.
    const auto editor = frontEditor();
    const auto* sidebar = editor ? editor->sidebar() : nullptr;
    return sidebar ? std::optional(sidebar->fileView()) : std::nullopt;
}

// Works out the states afresh from the settings and the front window instead of tracking changes,
// so it can be called at any time and as often as needed. Before the bar exists it does nothing.
void AppDelegate::updateMenuStates() {
    if (!menus_ || !menus_->bar) return;
    auto& defaults = *defaults_;
    auto& actions = menus_->actions;
    const auto enable = [&](const char* name, bool enabled) {
        if (auto it = actions.find(name); it != actions.end()) it->second->set_enabled(enabled);
    };
    const auto state = [&](const std::string& name, const Glib::VariantBase& value) {
        // The state is set only when it differs, which spares GTK a change signal on each settings
        // change.
        if (auto it = actions.find(name); it != actions.end() && !it->second->get_state_variant().equal(value))
            it->second->set_state(value);
    };
    // Worked out from the stored level, the same one zoomIn and zoomOut start from.
    const auto zoom = AppCommands::zoomEnabled(AppCommands::storedZoom(defaults));
    enable("zoomActual", zoom.actual);
    enable("zoomIn", zoom.in);
    enable("zoomOut", zoom.out);
    enable("reopenClosed", menus_->closed.canReopen([this](const std::filesystem::path& path) {
        return controller_->documentForPath(path) != nullptr;
    }));
    state("chooseCountUnit", Glib::Variant<Glib::ustring>::create("count." + AppCommands::countUnit(defaults)));
    // The list and the other file views may sort by different keys, so the key is chosen by the
    // view in front, as the chooseFileSort handler does.
    const auto sort = defaults.get(AppCommands::sortKey(defaults, frontFileView()));
    state("chooseFileSort", Glib::Variant<Glib::ustring>::create(settingText(sort)));
    for (const Key<bool>* key : kSwitches)
        state("togglePref-" + std::string(key->name), Glib::Variant<bool>::create(switchOn(defaults, *key)));
    // Include Subfolders acts on the front window's document list.
    const auto editor = frontEditor();
    const auto* sidebar = editor ? editor->sidebar() : nullptr;
    // Enabled only while the front window's sidebar shows the list view and has a root folder.
    enable("togglePref-notesListSubfolders", sidebar && sidebar->fileView() == FileView::list && sidebar->root());
    menus_->bar->setBacklinksShown(defaults.get(keys::showBacklinks));
}

// Applies the AI setting to the bar and the toolbars and lists the actions again; refreshAiRows
// does only the listing.
void AppDelegate::updateAiMenu() {
    if (menus_ && menus_->ai) menus_->ai->update();
}

void AppDelegate::refreshAiRows() {
    if (menus_ && menus_->ai) menus_->ai->refill();
}

// The qualifier is needed because this member hides the free function of the same name. Until both
// the controller and the windows exist, the call does nothing.
void AppDelegate::showAiToolbarItems(bool shown) {
    if (controller_ && windows_) tovra::showAiToolbarItems(*controller_, *windows_, shown);
}

void AppDelegate::refreshPinnedMenu() {
    if (!menus_ || !menus_->bar) return;
    // GTK asks no delegate when a menu opens: the rows follow the pins and each activation,
    // skipping folders that are gone for now.
    std::vector<std::string> titles;
    // Filled in step with the titles, so the row at a position and the folder at that position
    // belong together.
    std::vector<std::filesystem::path> folders;
    for (auto& item : PinnedFolders(*defaults_).menuItems()) {
        titles.push_back(std::move(item.title));
        folders.push_back(std::move(item.folder));
    }
    // Every settings change comes here; the menu is rebuilt only when its folders changed.
    if (menus_->pinnedFilled && folders == menus_->pinned) return;
    // openPinnedFolder looks a row's number up in this list, so it must change together with the
    // rows.
    menus_->pinned = std::move(folders);
    // Without this flag a first pass with no pins would look unchanged and the section would never
    // get its rows.
    menus_->pinnedFilled = true;
    menus_->bar->setRows(MenuBar::Dynamic::pinnedFolders, MenuBar::pinnedRows(titles));
}

// Rebuilds the sections that follow the pins, recent files, stored versions, open tabs and
// comparisons.
void AppDelegate::refreshDynamicMenus() {
    if (!menus_ || !menus_->bar) return;
    refreshPinnedMenu();
    auto& bar = *menus_->bar;
    bar.setRows(MenuBar::Dynamic::openRecent, MenuBar::recentRows(recent_->paths()));

    std::vector<MenuBar::Row> versions;
    std::vector<MenuBar::Row> windows;
    const auto front = windows_->frontToBack();
    // With no window in front or no file behind its document the versions stay empty, and setting
    // that empty list below clears the rows of the document that was in front before.
    if (!front.empty() && versions_) {
        if (const auto document = front.front()->document(); document && document->filePath()) {
            const auto& opened = document->lastOpenedVersion();
            for (const auto& version : versions_->list(*document->filePath())) {
                const MenuBar::Row row{versionTitle(version), "win.revertToVersion", version.id};
                // The version last opened moves to the top and the others keep the store's order:
                // from a, b, c with b last opened, the menu reads b, a, c.
                if (opened == version.id)
                    versions.insert(versions.begin(), {Localization::title("Last Opened") + " — " + row.title, row.action, row.target});
                else
                    versions.push_back(row);
            }
        }
    }
    const auto listed = windows_->listed();
    for (const auto& tab : listed) windows.push_back({tab.title, "app.showWindow", tab.target});
    bar.setRows(MenuBar::Dynamic::revertTo, versions);
    bar.setRows(MenuBar::Dynamic::windows, windows);
    const auto inFront = std::find_if(listed.begin(), listed.end(), [](const auto& tab) { return tab.inFront; });
    // With no tab in front the state becomes empty text, so it does not keep the target of the
    // previous tab.
    const auto shown = Glib::Variant<Glib::ustring>::create(inFront == listed.end() ? "" : inFront->target);
    if (const auto it = menus_->actions.find("showWindow");
        it != menus_->actions.end() && !it->second->get_state_variant().equal(shown))
        it->second->set_state(shown);
    refreshCompareMenu();
}

// A newly noted file can make Reopen Closed available, so the states are worked out again.
void AppDelegate::noteClosed(const std::filesystem::path& file) {
    menus_->closed.note(file);
    updateMenuStates();
}

// Each zoom command ends here. The level is stored before the editors are told, since
// applyPageZoom is passed no level.
void AppDelegate::setZoom(double level) {
    defaults_->set(keys::pageZoom, level);
    for (const auto& document : controller_->documents())
        for (const auto& view : document->views())
            if (auto* editor = editorOf(view.get())) editor->applyPageZoom();
}

void AppDelegate::zoomIn() { setZoom(AppCommands::zoomIn(AppCommands::storedZoom(*defaults_))); }

void AppDelegate::zoomOut() { setZoom(AppCommands::zoomOut(AppCommands::storedZoom(*defaults_))); }

void AppDelegate::chooseAndOpen(bool folders) {
    const FileChooserOptions options{.title = Localization::title(folders ? "Open Folder" : "Open"),
                                     .parent = application_->get_active_window(),
                                     .accept = Localization::title("Open"),
                                     .cancel = Localization::title("Cancel")};
    // The choosers answer after this function has returned, so their callbacks hold a copy of this
    // lambda. A dismissed folder chooser gives no folder and opens nothing; several chosen files
    // are opened one after another.
    const auto open = [this](const std::filesystem::path& file) {
        controller_->openDocument(file, true, [](auto&&...) {});
    };
    if (folders) {
        chooseFolder(options, [open](std::optional<std::filesystem::path> folder) {
            if (folder) open(*folder);
        });
    } else {
        chooseFilesToOpen(options, [open](std::vector<std::filesystem::path> files) {
            for (const auto& file : files) open(file);
        });
    }
}

}  // namespace tovra
