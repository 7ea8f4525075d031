// ExportFeature+Image.cpp - image export: the export HTML pictured whole by a page snapshot that
// the window's editor pane lays out unseen.
#include "export/ExportFeature.hpp"

#include "document/MarkdownDocument.hpp"
#include "editor/WindowContext.hpp"
#include "export/ExportServices.hpp"
#include "export/PageSnapshot.hpp"

namespace fs = std::filesystem;

namespace tovra {

void ExportFeature::writeImage(std::string html, const fs::path& file, Done done) {
    const auto document = context().document();
    PageSnapshot::Config config;
    config.html = std::move(html);
    if (document && document->filePath()) config.baseFolder = document->filePath()->parent_path();
    config.to = file;
    config.pane = context().editorPane();
    config.context = services_->offscreenContext();
    config.scheduler = &services_->scheduler;
    config.timeLimit = services_->snapshotLimit;
    config.done = std::move(done);
    PageSnapshot::take(services_->snapshots, std::move(config));
}

}  // namespace tovra
