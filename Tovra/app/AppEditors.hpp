// AppEditors.hpp - the application's windows as the classes it made them: a document knows its
// views only as EditorView, the window list its windows as WindowController, a feature its
// window as WindowContext. The application finds the controller behind each in the editor list.
#pragma once

#include <memory>
#include <vector>

namespace tovra {

class DocumentWindows;
class EditorController;
class EditorView;
class MarkdownDocument;
class SidebarController;
class WindowContext;

/// The editor window `view` is; null for a view of another kind (tests' stand-ins).
std::shared_ptr<EditorController> editorOf(const std::shared_ptr<EditorView>& view);
EditorController* editorOf(const EditorView* view);
/// The editor window behind a feature's `window`; null when it is gone.
EditorController* editorOf(WindowContext& window);
/// The editor windows that show `document`, in its order; a copy, as a window may join or
/// leave the document while the caller works.
std::vector<std::shared_ptr<EditorController>> editorsOf(const MarkdownDocument& document);
/// The first editor window of `document`; null when none shows it.
std::shared_ptr<EditorController> firstEditorOf(const MarkdownDocument& document);
/// The editor of the frontmost editor window on screen; null without one.
std::shared_ptr<EditorController> frontEditor(const DocumentWindows& windows);
/// The sidebar the application made for the window and offered on it; null while it has none.
SidebarController* sidebarOf(EditorController& editor);

}  // namespace tovra
