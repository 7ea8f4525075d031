// AssetStore.hpp - writes image files into images folders, never over another file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/AppError.hpp"

namespace tovra {

/// A written or reused image file, or why there is none.
struct StoredFile {
    std::filesystem::path file;
    std::optional<AppError> error;

    bool ok() const noexcept { return !error.has_value(); }
};

/// One per process. Holds the root of the folders where the images of documents without a
/// file wait for their first save.
class AssetStore {
public:
    /// `holdRoot`: by default "Untitled Assets" in the application's data folder. Nothing is
    /// created until an image is written.
    AssetStore();
    explicit AssetStore(std::filesystem::path holdRoot);

    const std::filesystem::path& holdRoot() const noexcept { return holdRoot_; }

    /// Stores `bytes` as `name` (already made safe) in `folder`, making the folder and its
    /// parents. A file there with the same bytes, under `name` or a numbered variant
    /// ("shot-2.png", "shot-3.png", …), is reused; otherwise the first free numbered name is
    /// written. Nothing is ever overwritten, and no name carries a partly written file, so
    /// writers on other threads or in other processes only ever add files. Any thread.
    static StoredFile write(std::string_view bytes, std::string_view name, const std::filesystem::path& folder);

private:
    std::filesystem::path holdRoot_;
};

}  // namespace tovra
