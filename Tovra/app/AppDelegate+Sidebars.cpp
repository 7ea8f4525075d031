// AppDelegate+Sidebars.cpp - the windows' sidebars: made with each editor window, told of the
// folder settings and of the application's activation.
#include <gtkmm.h>

#include "app/AppDelegate.hpp"
#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/FileServices.hpp"
#include "app/Sidebars.hpp"
#include "app/TovraDocumentController.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/SidebarRootWatch.hpp"
#include "folders/NoteWindow.hpp"
#include "links/LinkService.hpp"
#include "links/WindowLinks.hpp"
#include "notes/QuickNote.hpp"

namespace tovra {

// defaults_, mainQueue_, scheduler_ and controller_ are dereferenced at once, so they must exist
// before this call. files_ and menus_ are tested each time a callback runs, so they may be made
// later. Call this before addSidebars, which hands out the pointer made here.
void AppDelegate::makeSidebars() {
    Sidebars::Services services{
        .defaults = *defaults_,
        .mainQueue = *mainQueue_,
        .scheduler = *scheduler_,
        .controller = *controller_,
        .presentError = [this](const OpenError& error) { presentError(error); },
        .documentClosed =
            [this] {
                if (files_) files_->quickNote().documentClosed();
            },
        .openFolder =
            [this] {
                if (menus_) menus_->chooseAndOpen(true);
            },
        .fileOps = [this]() -> FileOps* { return files_ ? &files_->fileOps() : nullptr; },
        // Include Subfolders is enabled only for a front window listing a folder, Folder
        // Settings… for one with a root folder.
        .rootChanged =
            [this] {
                if (menus_) menus_->updateStates();
                // The menus are updated whichever window changed, but only the front editor's
                // watch is told, and only if it has one. windows_ is not tested, so it must exist
                // by the time a root can change.
                if (const auto editor = frontEditor(*windows_))
                    if (auto* watch = editor->find<SidebarRootWatch>()) watch->sidebarRootChanged();
            },
    };
    sidebars_ = std::make_unique<Sidebars>(std::move(services));
    sidebars_->watchActivation(application_);
}

// The editor services get a plain pointer, so sidebars_ must outlive them. makeLinkPort runs later
// with a window, and sees files_ as it is at that moment.
void AppDelegate::addSidebars(EditorServices& editors) {
    editors.sidebars = sidebars_.get();
    editors.makeLinkPort = [this](WindowContext& window) {
        WindowLinksServices links{*scheduler_};
        if (files_) {
            links.editedNotes = files_->links().editedNotes();
            links.service = &files_->links();
            links.edits = &files_->headingEdits();
        }
        links.documentCount = [this] { return controller_->documents().size(); };
        // Lists the editors of every document but the edited one. With one document in two windows
        // and another in a single window, asking from either of the first two gives just the
        // third. The pointers own nothing, so they are good only while those editors live.
        links.otherWindows = [this](WindowContext& edited) {
            std::vector<WindowContext*> others;
            const auto document = edited.document();
            // Walks a copy, so a change to the controller's list during the loop cannot upset it.
            for (const auto& open : std::vector(controller_->documents()))
                if (open != document)
                    for (auto& editor : editorsOf(*open)) others.push_back(editor.get());
            return others;
        };
        links.reads = window.services().wikiScans;
        return makeWindowLinks(window, std::move(links));
    };
}

// A null editor is allowed and passes a null window on. The local keeps the note window alive for
// the length of the call.
void AppDelegate::openTodaysNote(EditorController* editor) {
    const auto window = editor ? sidebars_->noteWindow(*editor) : nullptr;
    files_->openTodaysNote(window.get());
}

void AppDelegate::newQuickNote(EditorController* editor) {
    const auto window = editor ? sidebars_->noteWindow(*editor) : nullptr;
    files_->quickNote().make(window.get());
}

}  // namespace tovra
