// Sidebars+Notes.cpp - each sidebar's notes column and folder search, the edits that reach the
// notes lists, and the windows as the note commands and the folder search's results see them.
#include <gtkmm.h>

#include "app/Sidebars.hpp"
#include "app/AppEditors.hpp"
#include "app/TovraDocumentController.hpp"
#include "app/WindowNotes.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/WindowColumns.hpp"
#include "folders/FileOps.hpp"
#include "folders/NoteWindow.hpp"
#include "notes/NoteLists.hpp"
#include "noteslist/FolderSearchView.hpp"
#include "noteslist/NotesColumn.hpp"
#include "platform/DesktopOpen.hpp"
#include "sidebar/SidebarController.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// A window as daily and quick notes see it; it does nothing once the window is gone.
class SidebarNoteWindow final : public NoteWindow {
public:
    // Kept only as a weak pointer, so a command that still holds this object does not keep a
    // closed window alive.
    explicit SidebarNoteWindow(const std::shared_ptr<EditorController>& editor) : editor_(editor) {}

    void refreshRoot() override {
        if (auto* sidebar = port()) sidebar->refreshRoot();
    }
    std::optional<std::filesystem::path> selectedFolder() const override {
        // An empty result can mean that the window is gone, that it has no sidebar, or that the
        // sidebar itself reports no folder; the caller cannot tell these apart.
        auto* sidebar = port();
        return sidebar ? sidebar->selectedFolder() : std::nullopt;
    }
    std::optional<std::filesystem::path> root() const override {
        auto* sidebar = port();
        return sidebar ? sidebar->root() : std::nullopt;
    }
    std::optional<std::string> rootBookmark() const override {
        auto* sidebar = port();
        return sidebar ? sidebar->rootBookmark() : std::nullopt;
    }
    std::optional<std::string> rootIdentity() const override {
        auto* sidebar = port();
        return sidebar ? sidebar->rootIdentity() : std::nullopt;
    }
    void restoreRoot(const std::filesystem::path& folder, const std::optional<std::string>& bookmark,
                     const std::optional<std::string>& identity) override {
        if (auto* sidebar = port()) sidebar->restoreRoot(folder, bookmark, identity);
    }
    void openInPlace(const std::filesystem::path& note) override {
        if (auto* sidebar = port()) sidebar->openInPlace(note, false, false, false);
    }

private:
    // The application's windows all have the real sidebar.
    SidebarController* port() const {
        // Looked up again on each call, so a window that closes between two calls turns the second
        // into a no-op. The result is a borrowed pointer for immediate use: the lock taken here
        // ends when the method returns.
        const auto editor = editor_.lock();
        return editor ? sidebarOf(*editor) : nullptr;
    }

    std::weak_ptr<EditorController> editor_;
};

// The window a search result opened in, as the search's activation drives it.
class SidebarSearchWindow final : public SearchWindow {
public:
    // The sidebar is borrowed as a raw pointer. Whether it may still be followed is read from the
    // weak editor pointer, which is why the methods that use it ask live() first.
    SidebarSearchWindow(const std::shared_ptr<EditorController>& editor, SidebarController& sidebar)
        : editor_(editor), sidebar_(&sidebar) {}

    // A reference cannot stand for a missing window, so this method has no live() check: call it
    // only while the window exists. That notes() is not null was checked by openFound before it
    // made this object.
    FolderSearch& search() override { return sidebar_->notes()->search(); }
    std::optional<std::filesystem::path> root() const override {
        return live() ? sidebar_->root() : std::nullopt;
    }
    void setExplicitRoot(bool explicitRoot) override {
        if (live()) sidebar_->setExplicitRoot(explicitRoot);
    }
    void setRoot(const std::filesystem::path& folder) override {
        if (live()) sidebar_->setRoot(folder, false);
    }
    void showSearch() override {
        if (const auto editor = editor_.lock()) editor->windowColumns().setSidebar(true, SidebarMode::search, true, false);
    }
    void whenAttached(std::function<void()> work) override {
        // With the window gone the work is dropped and never runs, so nothing that must happen in
        // any case belongs in it.
        if (const auto editor = editor_.lock()) editor->whenEditable(std::move(work));
    }
    void revealMatch(std::int64_t line, std::int64_t column, const std::string& match) override {
        const auto editor = editor_.lock();
        if (!editor) return;
        // The page's answer is ignored, and the focus moves to the web view without waiting for
        // it. An editor whose web view is not there skips the focus step.
        editor->call(PageKind::revealMatch, {{"line", line}, {"column", column}, {"match", match}}, [](auto&&...) {});
        if (const auto& web = editor->web(); web && web->webView()) gtk_widget_grab_focus(GTK_WIDGET(web->webView()));
    }

private:
    // The sidebar lives exactly as long as its window controller.
    bool live() const { return !editor_.expired(); }

    std::weak_ptr<EditorController> editor_;
    SidebarController* sidebar_;
};

// Accepts null because an open that fails completes with a null document.
std::shared_ptr<EditorController> editorOf(const std::shared_ptr<MarkdownDocument>& document) {
    return document ? firstEditorOf(*document) : nullptr;
}

}  // namespace

// Builds the three parts from the bottom up: the column, the list that writes to the column's
// port, and the search view. WindowNotes then takes ownership of all three.
std::unique_ptr<SidebarNotes> Sidebars::makeNotes(SidebarController& sidebar, NoteListHooks list,
                                                  FolderSearchHooks search) {
    NoteMenuHooks menu;
    // The column lives inside the sidebar it calls.
    menu.commitRename = [&sidebar](const std::filesystem::path& note, const std::string& name) {
        sidebar.commitRename(note, name);
    };
    menu.duplicate = [&sidebar](const std::filesystem::path& note) { sidebar.duplicate(note); };
    menu.filesChanged = [&sidebar] { sidebar.filesChanged(); };
    menu.showInFileManager = [](const std::filesystem::path& note) { showInFileManager(note); };
    // The list hooks are needed twice: they are passed unmoved here and moved only into NoteList
    // on the next line. Swapping that round would give the column emptied hooks.
    auto column = std::make_unique<NotesColumn>(*noteLists_, services_.defaults, list, std::move(menu));
    // The port comes from the column, so the column has to exist first. Moving its unique_ptr into
    // WindowNotes later leaves the column itself at the same address.
    auto notes = std::make_unique<NoteList>(*noteLists_, column->port(), std::move(list));

    // Replaces whatever the caller had put in this hook; the other search hooks pass through as
    // they came.
    search.open = [this](const std::filesystem::path& file, std::function<void(std::shared_ptr<SearchWindow>)> opened) {
        openFound(file, std::move(opened));
    };
    auto view = std::make_unique<FolderSearchView>(FolderSearchServices{services_.scheduler, services_.defaults},
                                                   std::move(search));
    return std::make_unique<WindowNotes>(std::move(column), std::move(notes), std::move(view));
}

// Three outcomes: after an error the user is told and `opened` is not called; a document whose
// window has no sidebar or notes gives `opened` a null pointer; otherwise it gets the window.
// Callers must not count on being called back.
void Sidebars::openFound(const std::filesystem::path& file,
                         std::function<void(std::shared_ptr<SearchWindow>)> opened) {
    services_.controller.openDocument(
        file, true,
        [this, alive = alive_.watch(), opened = std::move(opened)](
            std::shared_ptr<MarkdownDocument> document, bool, std::optional<OpenError> error) {
            // The controller completes from a job on the main queue, which can run after this
            // object is gone, so the token is checked before any member is touched.
            if (alive.expired()) return;
            if (error) {
                if (services_.presentError) services_.presentError(*error);
                return;
            }
            const auto editor = editorOf(document);
            auto* sidebar = editor ? sidebarOf(*editor) : nullptr;
            if (!sidebar || !sidebar->notes()) {
                if (opened) opened(nullptr);
                return;
            }
            editor->present();
            if (opened) opened(std::make_shared<SidebarSearchWindow>(editor, *sidebar));
        });
}

void Sidebars::edited(const std::shared_ptr<MarkdownDocument>& document) { noteLists_->edited(document); }

// Call it once for each document, since a second call would connect a second slot and report every
// edit twice. A lambda hides the `this` it captures from sigc; track_obj names it, so the slot is
// disconnected when Sidebars is destroyed.
void Sidebars::follow(const std::shared_ptr<MarkdownDocument>& document) {
    // Weakly: the document's own signal holds the slot.
    document->signalPageEdited().connect(sigc::track_obj(
        [this, weak = std::weak_ptr(document)](const EditorView*) {
            if (const auto document = weak.lock()) edited(document);
        },
        *this));
}

std::unique_ptr<NoteWindow> Sidebars::noteWindow(EditorController& editor) {
    // shared_from_this needs an editor that a shared_ptr already owns, so this cannot be called
    // from the editor's constructor.
    return std::make_unique<SidebarNoteWindow>(editor.shared_from_this());
}

}  // namespace tovra
