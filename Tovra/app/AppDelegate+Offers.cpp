// AppDelegate+Offers.cpp - what the windows and their features ask of the application: its
// documents, the file operations, the note commands and a window's events.
#include "app/AppDelegate.hpp"

#include "app/AppEditors.hpp"
#include "app/AppMenus.hpp"
#include "app/FileServices.hpp"
#include "app/NotesDesktop.hpp"
#include "app/TovraDocumentController.hpp"
#include "app/WindowSessions.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "folders/FileOps.hpp"
#include "folders/NoteFile.hpp"
#include "menus/CrashReports.hpp"

namespace tovra {

// Registers the delegate once for each of the four interfaces it answers through, and keeps what
// each hold returns in offers_. A further call with another window's services appends four more
// entries; earlier ones stay, so the list grows with the windows.
void AppDelegate::offerTo(EditorServices& editors) {
    offers_.push_back(WindowOffers::hold<AppDocuments>(editors.offers, *this));
    offers_.push_back(WindowOffers::hold<NoteFiles>(editors.offers, *this));
    offers_.push_back(WindowOffers::hold<NoteCommands>(editors.offers, *this));
    offers_.push_back(WindowOffers::hold<WindowEvents>(editors.offers, *this));
}

std::vector<std::shared_ptr<MarkdownDocument>> AppDelegate::openDocuments() { return controller_->documents(); }

void AppDelegate::openDocument(const std::filesystem::path& note) { openShowingErrors(note); }

// opened runs only when there is a document and firstEditorOf finds an editor for it; otherwise
// the caller hears nothing back. The error is tested apart from the document, so a result carrying
// both is presented and still goes on to opened. An empty opened is allowed and just opens the
// note.
void AppDelegate::openNote(const std::filesystem::path& note, std::function<void(WindowContext&)> opened) {
    controller_->openDocument(note, true, [this, opened](auto document, bool, std::optional<OpenError> error) {
        if (error) presentError(*error);
        if (!document || !opened) return;
        if (const auto editor = firstEditorOf(*document)) opened(*editor);
    });
}

void AppDelegate::showNewDocument(const std::shared_ptr<MarkdownDocument>& document) {
    controller_->addDocument(document);
    controller_->showDocument(document);
}

std::shared_ptr<MarkdownDocument> AppDelegate::makeUntitledDocument() { return controller_->makeUntitledDocument(); }

void AppDelegate::newTab(const std::shared_ptr<EditorController>& window) { controller_->newWindowForTab(window); }

// The returned text is the message of a failed move. nullopt means there is nothing to report: the
// move returned normally, or there is no files_ yet and none was tried. Only exceptions derived
// from std::exception become text; others pass through.
std::optional<std::string> AppDelegate::moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                                                 const std::optional<std::filesystem::path>& root,
                                                 const std::string& actionName) {
    if (!files_) return std::nullopt;
    try {
        files_->fileOps().move(from, to, actionName, true, root);
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::nullopt;
}

std::filesystem::path AppDelegate::createFile(const std::filesystem::path& folder, const std::string& name,
                                              const std::string& text) {
    // The gate comes before the file is made, and it is skipped when files_ is not there, while
    // the note is still created. Unlike moveFile, nothing is caught here, so an exception from
    // either call reaches the caller.
    if (files_) files_->fileOps().idleGate();
    return createFreeNoteFile(folder, name, text);
}

void AppDelegate::showFolderSettings(const std::filesystem::path& root) { files_->desktop().showFolderSettings(root); }

// Hands over to the overload that takes an editor pointer, which accepts null and then goes on
// without a note window.
void AppDelegate::openTodaysNote(WindowContext& window) { openTodaysNote(editorOf(window)); }

void AppDelegate::newQuickNote(WindowContext& window) { newQuickNote(editorOf(window)); }

void AppDelegate::folderOpened(const std::filesystem::path& folder) { controller_->noteNewRecentDocument(folder); }

// The window that reports is ignored, because the refresh covers the application's menus as a
// whole.
void AppDelegate::windowsItem(const std::shared_ptr<EditorController>&) {
    if (menus_) menus_->refreshDynamic();
}

// Whichever window reports, the one session object is told. Before startSessions has made it, only
// the menu states are updated.
void AppDelegate::restorable(const std::shared_ptr<EditorController>&) {
    if (sessions_) sessions_->changed();
    // The sort items act on the front window's file view, which may have changed.
    if (menus_) menus_->updateStates();
}

void AppDelegate::editorError(const std::string& message, const std::string& stack) {
    if (menus_) menus_->crashReports().editorError(message, stack);
}

}  // namespace tovra
