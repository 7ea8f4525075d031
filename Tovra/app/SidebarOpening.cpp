// SidebarOpening.cpp - the steps of opening a note from a sidebar, after the document
// controller has read it: replace, replace this tab only, or show it elsewhere.
#include "app/SidebarOpening.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowTabs.hpp"
#include "sidebar/SidebarController.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "app/AppEditors.hpp"

namespace tovra {

namespace {

/// How often a replacement looks again whether an earlier close check is decided.
constexpr unsigned kCloseCheckRetryMs = 20;

bool blankUntitled(MarkdownDocument& document) {
    if (document.filePath()) return false;
    const auto text = document.mirror()->text();
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool shows(const MarkdownDocument& document, const EditorController& editor) {
    const auto& views = document.views();
    return std::any_of(views.begin(), views.end(), [&](const auto& view) { return view.get() == &editor; });
}

/// Moves the keyboard focus into the window's file list when asked and it is shown.
void focusList(const std::shared_ptr<EditorController>& editor, bool listFocus) {
    if (!editor || !listFocus) return;
    editor->whenEditable([weak = std::weak_ptr(editor)] {
        const auto self = weak.lock();
        if (auto* sidebar = self ? self->sidebar() : nullptr) sidebar->focusFileList();
    });
}

/// The old document's editor no longer has the focus: the file list or the window has it.
void leaveEditor(EditorController& editor, bool listFocus) {
    if (listFocus && editor.sidebar()) {
        editor.sidebar()->focusFileList();
        return;
    }
    if (auto* window = editor.window()) window->gtkWindow().unset_focus();
}

}  // namespace

struct SidebarOpening::Opening {
    std::weak_ptr<EditorController> editor;
    OpenRequest request;
};

SidebarOpening::SidebarOpening(Services services) : services_(std::move(services)) {}

SidebarOpening::~SidebarOpening() = default;

bool SidebarOpening::chosenAgain(const MarkdownDocument& document) const {
    return std::any_of(chosen_.begin(), chosen_.end(), [&](const auto& weak) { return weak.lock().get() == &document; });
}

void SidebarOpening::open(const std::shared_ptr<EditorController>& from, const OpenRequest& request) {
    auto& controller = services_.controller;
    const auto current = from ? from->document() : nullptr;
    const auto existing = controller.documentForPath(request.file);
    // A blank untitled document gives way; one with any visible character never does.
    const bool replaceable = !existing && !request.newWindow && !request.newTab && current &&
                             (current->filePath() || blankUntitled(*current));
    const bool display = !replaceable && (existing || (!request.newTab && !request.newWindow));
    Opening opening{from, request};
    controller.openDocument(
        request.file, display,
        [this, alive = alive_.watch(), opening, was = bool(existing), current = std::weak_ptr(current),
         replaceable](Document document, bool, std::optional<OpenError> error) {
            if (alive.expired()) return;
            if (!document) {
                if (error && services_.presentError) services_.presentError(*error);
                return;
            }
            if (was) {
                choose(document, opening);
                return;
            }
            opened(opening, std::move(document), current.lock(), replaceable);
        });
}

void SidebarOpening::opened(Opening opening, Document document, Document current, bool replaceable) {
    const auto editor = opening.editor.lock();
    if (!editor) {
        // The window went while the note was read: nothing would ever show it.
        if (stillWanted(document, opening) && !chosenAgain(*document)) services_.controller.closeDocument(document);
        return;
    }
    // A request already superseded asks the old document nothing.
    if (replaceable && !stillWanted(document, opening)) return;
    if (!replaceable || !current) {
        showElsewhere(document, opening);
        return;
    }
    if (current->views().size() >= 2 && shows(*current, *editor))
        replaceLinked(std::move(current), std::move(document), std::move(opening));
    else
        replaceDocument(std::move(current), std::move(document), std::move(opening));
}

bool SidebarOpening::stillWanted(const Document& document, const Opening& opening) {
    if (!document) return false;
    const auto& documents = services_.controller.documents();
    if (std::find(documents.begin(), documents.end(), document) == documents.end()) return false;
    if (!document->views().empty()) return false;
    if (!opening.request.current || !opening.request.current()) {
        // A later request took over, or the sidebar is gone.
        if (!chosenAgain(*document)) services_.controller.closeDocument(document);
        return false;
    }
    return true;
}

void SidebarOpening::replaceDocument(Document old, Document document, Opening opening) {
    const auto editor = opening.editor.lock();
    if (!editor) return;
    if (old->closing()) {
        // The check of an earlier request still runs (and would refuse a second one): this
        // request asks once it is decided.
        Glib::signal_timeout().connect_once(
            [this, alive = alive_.watch(), weakOld = std::weak_ptr(old), weakDocument = std::weak_ptr(document),
             opening] {
                if (alive.expired()) return;
                const auto document = weakDocument.lock();
                if (!stillWanted(document, opening)) return;
                if (const auto old = weakOld.lock())
                    replaceDocument(old, document, opening);
                else
                    services_.controller.showDocument(document);
            },
            kCloseCheckRetryMs);
        return;
    }
    leaveEditor(*editor, opening.request.listFocus);
    std::weak_ptr weakOld = old;
    std::weak_ptr weakDocument = document;
    services_.controller.canClose(
        old, editor, [this, alive = alive_.watch(), weakOld, weakDocument, opening](bool close) {
            if (alive.expired()) return;
            const auto document = weakDocument.lock();
            if (!stillWanted(document, opening)) return;
            const auto editor = opening.editor.lock();
            const auto old = weakOld.lock();
            if (!close || !editor || !old || !shows(*old, *editor)) {
                services_.controller.showDocument(document);
                return;
            }
            // Detached first, so that closing the old document leaves its window standing.
            old->close();
            old->removeWindowController(editor.get());
            services_.controller.closeDocument(old);
            if (services_.documentClosed) services_.documentClosed();
            editor->retarget(document);
            document->addWindowController(editor);
            editor->invalidateRestorableState();
            document->windowTaken();
            focusList(editor, opening.request.listFocus);
        });
}

void SidebarOpening::replaceLinked(Document old, Document document, Opening opening) {
    const auto editor = opening.editor.lock();
    if (!editor) return;
    leaveEditor(*editor, opening.request.listFocus);
    // This view's last keystrokes reach the old document, which stays open in its other views.
    editor->flush("close", [this, alive = alive_.watch(), weakOld = std::weak_ptr(old),
                            weakDocument = std::weak_ptr(document), opening](FlushAnswer) {
        if (alive.expired()) return;
        const auto document = weakDocument.lock();
        if (!stillWanted(document, opening)) return;
        const auto editor = opening.editor.lock();
        const auto old = weakOld.lock();
        if (!editor || !old || old->views().size() < 2 || !shows(*old, *editor)) {
            services_.controller.showDocument(document);
            return;
        }
        old->removeWindowController(editor.get());
        editor->retarget(document);
        document->addWindowController(editor);
        editor->invalidateRestorableState();
        document->windowTaken();
        focusList(editor, opening.request.listFocus);
    });
}

void SidebarOpening::showElsewhere(const Document& document, const Opening& opening) {
    auto& controller = services_.controller;
    const auto from = opening.editor.lock();
    if (document->views().empty()) {
        // Asked for a window: it gets one even where tabs are preferred.
        if (opening.request.newWindow)
            controller.makeOwnWindowControllers(document);
        else
            controller.makeWindowControllers(document, opening.request.newTab ? from.get() : nullptr);
    }
    controller.showWindows(document);
    const auto first = document->views().empty() ? nullptr : document->views().front();
    const auto editor = editorOf(first);
    if (!editor || editor == from) return;
    if (auto* sidebar = sidebarOf(*editor)) sidebar->inherit(opening.request);
    focusList(editor, opening.request.listFocus);
}

void SidebarOpening::choose(const Document& document, const Opening& opening) {
    std::erase_if(chosen_, [](const auto& weak) { return weak.expired(); });
    if (!chosenAgain(*document)) chosen_.push_back(document);
    const auto first = document->views().empty() ? nullptr : document->views().front();
    auto editor = editorOf(first);
    if (editor && opening.request.newWindow && editor->window() && editor->window()->tabs().size() >= 2)
        editor->whenEditable([weak = std::weak_ptr(editor)] {
            // Its tab leaves the group for a window of its own.
            if (const auto self = weak.lock()) self->windowTabs().moveToOwnWindow();
        });
    focusList(editor, opening.request.listFocus);
}

}  // namespace tovra
