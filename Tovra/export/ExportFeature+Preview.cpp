// ExportFeature+Preview.cpp - File ▸ Page Preview of a window: one preview window, held among
// the window's document tools, which closes with them.
#include "export/ExportFeature.hpp"

#include <gtkmm/application.h>

#include <nlohmann/json.hpp>

#include "editor/DocumentTools.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "export/ExportServices.hpp"
#include "export/PagePreviewWindow.hpp"
#include "web/PageKind.hpp"

namespace tovra {

// A window has at most one preview: a second call refreshes the one already there and brings it to
// the front.
void ExportFeature::showPagePreview() {
    if (!context().facts().attached()) return;
    auto& tools = *context().find<DocumentTools>();
    // An empty slot casts to null as well, which leads to a new window below.
    auto preview = std::dynamic_pointer_cast<PagePreviewWindow>(tools.pagePreview);
    if (preview) {
        preview->refresh();
    } else {
        PagePreviewWindow::Options options;
        options.application = context().services().application;
        options.scratch = services_->scratch;
        // The preview may outlive the tools it is held in. The life token is tested before the
        // reference is touched; then the slot is cleared so the next call makes a new preview.
        options.detached = [&tools, life = tools.life()] {
            if (!life.expired()) tools.pagePreview = nullptr;
        };
        preview = PagePreviewWindow::create(weakFrom(this), std::move(options));
        tools.pagePreview = preview;
    }
    preview->present();
}

// The position goes to the page, whose answer is ignored, and the editor is brought forward
// without waiting for it.
void ExportFeature::revealInDocument(const PageIssue& issue) {
    context().call(PageKind::revealMatch, {{"line", issue.line}, {"column", issue.column}, {"match", issue.match}},
                   [](const BridgeResult&) {});
    presentEditor();
}

void ExportFeature::presentEditor() { context().find<EditorTab>()->present(); }

}  // namespace tovra
