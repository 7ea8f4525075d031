// Sidebars.cpp - the sidebars of the editor windows, made and kept up to date together.
#include "app/Sidebars.hpp"

#include <gtkmm.h>

#include "app/AppEditors.hpp"
#include "app/SidebarOpening.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/WindowColumns.hpp"
#include "folders/TreeMade.hpp"
#include "folders/WatchBudget.hpp"
#include "notes/NoteLists.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "sidebar/SidebarController.hpp"
#include "sidebar/SidebarNotes.hpp"

namespace tovra {

namespace {

std::unique_ptr<NoteLists> makeNoteLists(const Sidebars::Services& services) {
    // Static, so the fallback clock outlives this call and any reference to it stays valid.
    static const SystemClock systemClock;
    NoteListServices lists{services.defaults, services.mainQueue, services.scheduler,
                           services.clock ? *services.clock : systemClock};
    // Binds to the controller itself and not to the `services` parameter, so the lambda does not
    // depend on that struct staying in place.
    lists.documentFor = [&controller = services.controller](const std::filesystem::path& file) {
        return controller.documentForPath(file);
    };
    return std::make_unique<NoteLists>(std::move(lists));
}

}  // namespace

// The initializers read services_ and not the parameter, which has been moved from by then. That
// works because services_ is declared first. alive_ is declared last and so destroyed first: the
// tokens expire before the other members go.
Sidebars::Sidebars(Services services)
    : services_(std::move(services)),
      noteLists_(makeNoteLists(services_)),
      made_(std::make_unique<TreeMade>()),
      budget_(std::make_unique<WatchBudget>(WatchBudget::standardLimit())),
      walkQueue_(std::make_unique<SerialQueue>(true)),
      opening_(std::make_unique<SidebarOpening>(SidebarOpening::Services{
          services_.controller, services_.presentError, services_.documentClosed})) {
    // New documents arrive through the signal, those already open through the loop below, so each
    // is followed once. The member slot disconnects by itself because Sidebars is trackable.
    services_.controller.signalDocumentMade().connect(sigc::mem_fun(*this, &Sidebars::follow));
    for (const auto& document : services_.controller.documents()) follow(document);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
Sidebars::~Sidebars() = default;

SidebarHooks Sidebars::sidebarHooks(WindowContext& window) {
    SidebarHooks hooks;
    // The sidebar lives no longer than its window's features.
    hooks.openInPlace = [this, &window](const OpenRequest& request) {
        // The editor is looked up when a note is chosen, not when the hooks are made; a window
        // without one ignores the request.
        if (auto* editor = editorOf(window)) opening_->open(editor->shared_from_this(), request);
    };
    hooks.openFolder = services_.openFolder;
    hooks.rootChanged = services_.rootChanged;
    // The tag index is read only while the application is active.
    hooks.applicationActive = [this] { return active_; };
    hooks.makeNotes = [this](SidebarController& sidebar, NoteListHooks list, FolderSearchHooks search) {
        return makeNotes(sidebar, std::move(list), std::move(search));
    };
    // File changes and new roots share the window's one backlinks timer with moves and plans,
    // so a burst of any of them refreshes once: the sidebar hands them on without a delay.
    hooks.refreshBacklinks = [&window] {
        auto* editor = editorOf(window);
        if (auto* links = editor ? editor->links() : nullptr) links->refreshBacklinksLater();
    };
    return hooks;
}

// The references point at members of this object, so every sidebar shares one budget, one queue
// and one record of made items, and Sidebars has to outlive them all.
SidebarServices Sidebars::sidebarServices() {
    SidebarServices sidebar{services_.defaults, *made_, services_.mainQueue, services_.scheduler, *walkQueue_, *budget_,
                            services_.fileOps ? services_.fileOps() : nullptr};
    // Left empty because the wait happens in the window's own backlinks timer; a delay here would
    // be added to that one.
    sidebar.backlinksDelay = {};
    return sidebar;
}

// The result owns its editors, so a window that closes while a caller loops over them stays valid
// until the loop ends. A document with two windows adds two entries.
std::vector<std::shared_ptr<EditorController>> Sidebars::editors() const {
    std::vector<std::shared_ptr<EditorController>> result;
    // Copies: a window may be in the middle of joining its document.
    for (const auto& document : std::vector(services_.controller.documents()))
        for (auto& editor : editorsOf(*document)) result.push_back(std::move(editor));
    return result;
}

void Sidebars::forEach(const std::function<void(SidebarController&)>& work) {
    for (const auto& editor : editors())
        if (auto* sidebar = sidebarOf(*editor)) work(*sidebar);
}

void Sidebars::folderTreeChanged() {
    forEach([](SidebarController& sidebar) { sidebar.folderTreeChanged(); });
}

void Sidebars::setFileView(const std::string& view) {
    // Goes to the window's columns and not through forEach, so windows without a sidebar take the
    // view too.
    for (const auto& editor : editors()) editor->windowColumns().setFileView(view);
}

void Sidebars::sortChanged() {
    // Emptied once before the loop, so that no reload below is answered with a listing in the old
    // order.
    noteLists_->cache.clear();
    for (const auto& editor : editors()) {
        auto* sidebar = sidebarOf(*editor);
        if (!sidebar) continue;
        sidebar->sortChanged();
        auto* notes = sidebar->notes();
        // The tree was sorted above whatever is showing; only a notes list that is on screen and
        // has a source is loaded again.
        if (!notes || !editor->windowColumns().shows(SideColumn::list)) continue;
        if (const auto source = notes->list().source()) notes->list().reload(source, false, true);
    }
}

void Sidebars::notesListSubfoldersChanged(bool subfolders) {
    forEach([subfolders](SidebarController& sidebar) { sidebar.notesListSubfoldersChanged(subfolders); });
}

// Call it before the application gets its windows: only windows added after this are watched.
void Sidebars::watchActivation(const Glib::RefPtr<Gtk::Application>& application) {
    if (!application) return;
    const auto alive = alive_.watch();
    application->signal_window_added().connect([this, alive, application](Gtk::Window* window) {
        window->property_is_active().signal_changed().connect([this, alive, window, application] {
            if (alive.expired()) return;
            if (window->is_active()) {
                // Moving from window A to window B keeps active_ true: A's change only posts a
                // check, B's finds active_ still set and returns, and the posted check then sees B
                // active. So the refresh runs only on coming back from another application.
                if (active_) return;
                // Set before the refresh, because the sidebars' applicationActive hook reads this
                // flag while they work.
                active_ = true;
                forEach([](SidebarController& sidebar) {
                    sidebar.refreshRoot();
                    sidebar.refreshTagsIfStale(false);
                });
                return;
            }
            // Focus moving between our own windows passes through none being active: decide
            // once the other window had its turn.
            services_.mainQueue.post([this, alive, application] {
                if (alive.expired()) return;
                bool any = false;
                // Counts the windows afresh, so several queued checks reach the same answer
                // whatever their order.
                for (auto* other : application->get_windows()) any = any || other->is_active();
                active_ = any;
            });
        });
    });
}

}  // namespace tovra
