// PreviewControl.hpp - a window's side of the preview panel: the one file the panel shows for
// it, the count of preview requests that lets only the latest asynchronous preview show, and
// the temporary copy a preview made, deleted once the panel shows something else or closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "editor/PreviewPanel.hpp"

namespace tovra {

class ScratchFolder;

/// Main thread only. Owned by its window; lets go of the panel when it goes.
class PreviewControl final : public PreviewSource {
public:
    /// Temporary preview copies are the files named with this prefix directly in the scratch folder.
    static constexpr const char* kCopyPrefix = "tovra-preview-";

    /// Either may be null: without a panel nothing shows, without a scratch folder no copy is
    /// ever deleted.
    PreviewControl(std::shared_ptr<PreviewPanel> panel, std::shared_ptr<const ScratchFolder> scratch);
    ~PreviewControl();
    PreviewControl(const PreviewControl&) = delete;
    PreviewControl& operator=(const PreviewControl&) = delete;

    /// Shows `file` in the panel, taking control of it; the copy shown before goes.
    void quickLook(const std::filesystem::path& file);
    /// The file the panel shows for this window; none while it does not.
    const std::optional<std::filesystem::path>& previewPath() const noexcept { return previewPath_; }
    /// The count of preview requests: a preview that finishes later shows only when the count
    /// is still the one its request raised it to.
    std::uint64_t previewAsked() const noexcept { return previewAsked_; }
    /// Raises the count for a new request and returns it.
    std::uint64_t askPreview() noexcept { return ++previewAsked_; }
    /// Deletes the temporary copy on show unless it is `keeping`; other files are never touched.
    void dropPreviewCopy(const std::optional<std::filesystem::path>& keeping);

    /// Whether the panel is on screen, and closing it.
    bool panelVisible() const;
    void closePanel();
    /// Whether the panel is controlled by this window now.
    bool controlsPanel() const;

    std::optional<std::filesystem::path> previewItem() const override { return previewPath_; }
    bool acceptsPanelControl() const override { return previewPath_.has_value(); }
    void endPanelControl() override;

private:
    std::shared_ptr<PreviewPanel> panel_;
    std::shared_ptr<const ScratchFolder> scratch_;
    std::optional<std::filesystem::path> previewPath_;
    std::uint64_t previewAsked_ = 0;
};

}  // namespace tovra
