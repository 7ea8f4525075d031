// EditorController+Wiki.cpp - the window's wiki-name index, over its sidebar's root folder and
// its document's file; what the link-rewriting service tells it; and its side of the preview
// panel.
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/LinkPort.hpp"
#include "editor/PreviewControl.hpp"
#include "editor/WikiIndex.hpp"
#include "document/MarkdownDocument.hpp"

namespace tovra {

WikiIndex& EditorController::wikiIndex() {
    if (!wiki_) {
        // The controller owns the index, so it outlives every call the index makes.
        const auto documentFile = [this]() -> std::optional<std::filesystem::path> {
            const auto document = this->document();
            return document ? document->filePath() : std::nullopt;
        };
        wiki_ = std::make_shared<WikiIndex>(
            services_->clock, services_->mainQueue, services_->wikiScans,
            WikiIndex::Window{
                .root = [this, documentFile] { return WikiIndex::noteSearchRoot(sidebar(), documentFile()); },
                .documentFile = documentFile,
            });
    }
    return *wiki_;
}

std::optional<nlohmann::json> EditorController::wikiReferenceNow(std::string_view name) {
    auto* port = links();
    return port ? port->wikiReferenceNow(name) : std::nullopt;
}

LinkPort* EditorController::links() {
    if (!links_ && services_->makeLinkPort) links_ = services_->makeLinkPort(*this);
    return links_.get();
}

PreviewControl& EditorController::previewControl() {
    if (!preview_) preview_ = std::make_shared<PreviewControl>(services_->previewPanel, services_->scratch);
    return *preview_;
}

}  // namespace tovra
