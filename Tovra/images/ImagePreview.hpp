// ImagePreview.hpp - the page's image requests: an image shown in the preview panel (a web image
// downloaded first, with every guard, into a private copy), and the image files near the
// document offered for completion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

class MarkdownDocument;
class ScratchFolder;
class WebImageFetcher;

namespace ImagePreview {

/// What a preview needs of its window. Main thread only.
struct Env {
    /// Raises the window's count of preview requests and returns it.
    std::function<std::uint64_t()> ask;
    /// The count now; none once the window is gone.
    std::function<std::optional<std::uint64_t>()> asked;
    /// Shows a file in the preview panel.
    std::function<void(const std::filesystem::path&)> show;
    WebImageFetcher* fetcher = nullptr;
    std::shared_ptr<const ScratchFolder> scratch;
};

/// Previews the image reference `src` of `document`: a local image at once, a web image once
/// downloaded, as a new private copy named after its MIME type, shown only when no later
/// request came meanwhile (else the copy is deleted). Anything else shows nothing.
void preview(MarkdownDocument& document, const std::string& src, Env env);

struct Limits {
    std::size_t entries = 20000;
    std::size_t images = 300;
    int depth = 3;
};

/// The image files in and below `folder`, walked depth first in name order without hidden
/// entries and nothing deeper than `limits.depth` levels, until `limits.entries` entries were
/// visited or `limits.images` images found; fewer levels first, then by path. Any thread.
std::vector<std::filesystem::path> nearbyImages(const std::filesystem::path& folder, const Limits& limits = {});

}  // namespace ImagePreview
}  // namespace tovra
