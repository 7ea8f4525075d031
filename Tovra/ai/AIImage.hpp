// AIImage.hpp - an image of the document as the AI providers take it: found on disk or on the
// web, re-encoded as a JPEG of bounded size on white, in base64.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "TovraCore/Records.hpp"
#include "ai/AIProvider.hpp"

namespace tovra {

class MainQueue;
class MarkdownDocument;
class SerialQueue;
class WebImageFetcher;

namespace AIImage {

using Result = std::variant<TovraCore::AiImage, AIProvider::Failure>;

/// The longest side of an image sent, in pixels.
inline constexpr int kMaxSide = 1568;
inline constexpr int kJpegQuality = 85;
/// The most pixels one image may take to decode; a larger one is refused before it is. A JPEG
/// counts at the fraction of its size that its decoder reads it at.
inline constexpr std::int64_t kMaxPixels = 24'000'000;

/// Where an image comes from and where the work runs.
struct Source {
    /// The document that names the image; null: only web addresses are found.
    std::shared_ptr<MarkdownDocument> document;
    /// Downloads web images; null: a web image fails as a failed download.
    WebImageFetcher* fetcher = nullptr;
    /// Where the decoding runs; null: on the calling thread.
    SerialQueue* background = nullptr;
    const MainQueue* main = nullptr;
};

/// The first frame of `bytes`, upright, at most kMaxSide pixels on its longest side, on white,
/// as a JPEG; none when the bytes are no image that can be decoded within kMaxPixels or
/// encoding fails.
std::optional<TovraCore::AiImage> encode(std::string_view bytes);

/// Loads the image `src` (a destination as written) of `source.document`. `done` runs once, on
/// the main thread: at once when the source names no local file and no web address, or the
/// file can't be opened; later otherwise. The file is read where the decoding runs. Main thread.
void load(const std::string& src, Source source, std::function<void(Result)> done);

}  // namespace AIImage

}  // namespace tovra
