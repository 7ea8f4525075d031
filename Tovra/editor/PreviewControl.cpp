// PreviewControl.cpp - a window's control of the preview panel and its temporary copies.
#include "editor/PreviewControl.hpp"

#include "platform/ScratchFolder.hpp"

namespace fs = std::filesystem;

namespace tovra {

PreviewControl::PreviewControl(std::shared_ptr<PreviewPanel> panel, std::shared_ptr<const ScratchFolder> scratch)
    : panel_(std::move(panel)), scratch_(std::move(scratch)) {}

PreviewControl::~PreviewControl() {
    if (panel_) panel_->release(*this);
    dropPreviewCopy(std::nullopt);
}

void PreviewControl::quickLook(const fs::path& file) {
    dropPreviewCopy(file);
    previewPath_ = file;
    if (panel_) panel_->show(*this);
}

void PreviewControl::dropPreviewCopy(const std::optional<fs::path>& keeping) {
    if (!previewPath_ || previewPath_ == keeping || !scratch_) return;
    const std::string name = previewPath_->filename().string();
    // Only a copy we made: by its name, directly in our private folder, and never through a link.
    if (name.starts_with(kCopyPrefix) && scratch_->holds(*previewPath_)) scratch_->remove(name);
}

bool PreviewControl::panelVisible() const { return panel_ && panel_->visible(); }

void PreviewControl::closePanel() {
    if (panel_) panel_->close();
}

bool PreviewControl::controlsPanel() const { return panel_ && panel_->controller() == this; }

void PreviewControl::endPanelControl() {
    dropPreviewCopy(std::nullopt);
    previewPath_.reset();
}

}  // namespace tovra
