// QuickOpenWindow.cpp - Open Quickly's view of the window it is shown over.
#include "app/QuickOpenWindow.hpp"

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/SidebarPort.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

// Gathers what Open Quickly needs from an editor window: the root folder and current path are
// taken now, while headings and reveal are callbacks that look up the window again at each call.
QuickOpenRequest quickOpenRequest(const std::shared_ptr<EditorController>& editor,
                                  std::vector<std::filesystem::path> recents) {
    QuickOpenRequest request;
    request.recents = std::move(recents);
    // Without an editor only the recents are set, and both callbacks keep their defaults.
    if (!editor) return request;
    if (auto* sidebar = editor->sidebar()) request.root = sidebar->root();
    if (const auto document = editor->document(); document && document->filePath())
        request.current = *document->filePath();
    // The callbacks hold the window weakly, so a kept request does not keep it alive.
    std::weak_ptr<EditorController> weak = editor;
    request.headings = [weak]() -> std::vector<OutlineHeading> {
        const auto window = weak.lock();
        const auto document = window ? window->document() : nullptr;
        return document ? document->pageState().outline : std::vector<OutlineHeading>{};
    };
    request.reveal = [weak](std::int64_t from) {
        const auto window = weak.lock();
        if (!window || !window->attached()) return;
        window->call(PageKind::reveal, {{"from", from}}, [](auto&&...) {});
        // Focus moves without waiting for the page's answer to the reveal, which is ignored.
        if (const auto& web = window->web(); web && web->webView()) gtk_widget_grab_focus(GTK_WIDGET(web->webView()));
    };
    return request;
}

}  // namespace tovra
