// EditorList.hpp - every editor window controller of the process, found by the face another
// part was handed: the document's view, the window list's controller, a feature's context.
#pragma once

#include <memory>

namespace tovra {

class EditorController;
class EditorView;
class WindowContext;

/// The live controllers, as GTK lists its toplevels: each joins when it is made and leaves
/// when it goes. Main thread only.
class EditorList {
public:
    /// Adds `editor`; EditorController::create does, once for each.
    static void add(const std::shared_ptr<EditorController>& editor);
    /// The controller that is `view`; null for a view of another kind (a test's stand-in) or
    /// for none.
    static std::shared_ptr<EditorController> of(const EditorView* view);
    /// The controller behind `window`; null when no live controller is.
    static std::shared_ptr<EditorController> of(const WindowContext& window);
};

}  // namespace tovra
