// AppEditors.cpp - the application's windows as the classes it made them.
#include "app/AppEditors.hpp"

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorList.hpp"
#include "editor/WindowController.hpp"
#include "sidebar/SidebarController.hpp"

namespace tovra {

// Turns the views, windows and contexts that documents and the window list hand out into editor
// controllers, by looking each up in EditorList. The document-wide searches go through the
// single-view lookup and skip a view it finds no editor for, so a returned list holds no null
// entries.
std::shared_ptr<EditorController> editorOf(const std::shared_ptr<EditorView>& view) { return EditorList::of(view.get()); }

EditorController* editorOf(const EditorView* view) { return EditorList::of(view).get(); }

EditorController* editorOf(WindowContext& window) { return EditorList::of(window).get(); }

std::vector<std::shared_ptr<EditorController>> editorsOf(const MarkdownDocument& document) {
    std::vector<std::shared_ptr<EditorController>> editors;
    // Walks a copy of the view list, so a change to the document's views during a lookup cannot
    // invalidate the loop.
    for (const auto& view : std::vector(document.views()))
        if (auto editor = editorOf(view)) editors.push_back(std::move(editor));
    return editors;
}

std::shared_ptr<EditorController> firstEditorOf(const MarkdownDocument& document) {
    for (const auto& view : document.views())
        if (auto editor = editorOf(view)) return editor;
    return nullptr;
}

std::shared_ptr<EditorController> frontEditor(const DocumentWindows& windows) {
    for (const auto& window : windows.frontToBack()) {
        auto editor = editorOf(window);
        // A hidden editor, or one without a window, is passed over and the search goes on to the
        // window behind it.
        if (editor && editor->window() && editor->visible()) return editor;
    }
    return nullptr;
}

SidebarController* sidebarOf(EditorController& editor) { return editor.find<SidebarController>(); }

}  // namespace tovra
