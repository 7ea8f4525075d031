// AiToolbarItems.cpp
#include "app/AiToolbarItems.hpp"

#include <gtkmm/widget.h>

#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SpareWindow.hpp"

namespace tovra {

// Sets the visibility of the "ai" toolbar item in the editor of each view of each document the
// controller lists, then in the spare window's editor if there is one.
void showAiToolbarItems(const TovraDocumentController& documents, const ApplicationWindows& windows, bool shown) {
    const auto show = [shown](const EditorController* editor) {
        // The chain gives null as soon as the editor, its window or its toolbar is missing, and
        // such a view is passed over.
        auto* toolbar = editor && editor->window() ? editor->window()->toolbar() : nullptr;
        if (auto* item = toolbar ? toolbar->item("ai") : nullptr) item->set_visible(shown);
    };
    for (const auto& document : documents.documents())
        for (const auto& view : document->views()) show(editorOf(view.get()));
    // The window built ahead shows the item as the setting was when it was built.
    if (const auto* spare = windows.spareWindow()) show(spare->spare().get());
}

}  // namespace tovra
