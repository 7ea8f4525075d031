// EditorController+Title.cpp - the window's title from its document, the page's base folder, the
// Window menu's entry and showing the file in the file manager.
#include <glib.h>

#include <gtkmm/box.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorList.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowEvents.hpp"
#include "editor/WindowFeature.hpp"
#include "editor/WindowToolbar.hpp"
#include "platform/PathNames.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Every window on the document follows its name and edited state, whichever set the observer.
void refreshTitles(const std::weak_ptr<MarkdownDocument>& weak, bool edited) {
    const auto document = weak.lock();
    if (!document) return;
    for (const auto& view : std::vector(document->views())) {
        const auto controller = EditorList::of(view.get());
        if (!controller || controller->document() != document) continue;
        controller->synchronizeWindowTitleWithDocumentName();
        if (!edited && controller->sidebar()) controller->sidebar()->documentChanged();
        if (edited && document->isDocumentEdited()) g_debug("window edited: %s", controller->title().c_str());
    }
}

}  // namespace

void EditorController::followDocument(const std::shared_ptr<MarkdownDocument>& document) {
    std::weak_ptr weak = document;
    document->setEditedObserver([weak] { refreshTitles(weak, true); });
    document->setLocationObserver([weak] { refreshTitles(weak, false); });
    // Another window's edits of the same document are not this window's news.
    pageEdits_.disconnect();
    pageEdits_ = document->signalPageEdited().connect([this](const EditorView* from) {
        if (from != this) return;
        if (auto* links = WindowContext::find<LinkPort>()) links->noteEdited();
    });
    synchronizeWindowTitleWithDocumentName();
    if (sidebar()) sidebar()->documentChanged();
}

json EditorController::location(const MarkdownDocument& document) {
    const char* home = g_get_home_dir();
    json where{{"baseDir", ""}, {"name", ""}, {"home", validUtf8(home ? home : "")}};
    if (const auto& file = document.filePath()) {
        where["baseDir"] = displayPath(file->parent_path());
        where["name"] = validUtf8(file->stem().string());
    }
    return where;
}

void EditorController::synchronizeWindowTitleWithDocumentName() {
    const auto document = doc_.lock();
    // GTK draws no mark on the close button: the title carries it.
    title_ = document ? document->displayName() + (document->isDocumentEdited() ? " \u2022" : "") : std::string();
    if (window_ && page_) window_->setTabTitle(*page_, title_);
    if (attached_ && document) call(PageKind::docBase, location(*document), [](BridgeResult) {});
    for (const auto& feature : features_) feature->documentStateChanged();
    refreshSubtitle();
    windowsItem();
}

void EditorController::refreshSubtitle() { toolbar_->refreshSubtitle(); }

void EditorController::windowsItem() {
    if (auto* events = services_->offers->find<WindowEvents>()) events->windowsItem(shared_from_this());
}

}  // namespace tovra
