// AssetStore.hpp - writes image files into images folders, never over another file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppError.hpp"
#include "platform/SerialQueue.hpp"

namespace tovra {

class Defaults;
class MainQueue;
class MarkdownDocument;

/// A written or reused image file, or why there is none.
struct StoredFile {
    std::filesystem::path file;
    std::optional<AppError> error;
    /// The link destination by which the document refers to `file` (AssetStore::store only).
    std::string reference;

    bool ok() const noexcept { return !error.has_value(); }
};

/// The bytes to store, or why they could not be had.
struct SuppliedBytes {
    std::string bytes;
    std::optional<AppError> error;
};

/// One per process. Writes the images of documents on a serial queue of its own, so two
/// stores of the same bytes never give two files, and holds the root of the folders where the
/// images of documents without a file wait for their first save.
class AssetStore {
public:
    /// Called on the queue; may read files.
    using Supplier = std::function<SuppliedBytes()>;
    using Done = std::function<void(StoredFile)>;

    /// `holdRoot`: by default "Untitled Assets" in the application's data folder, taken now.
    /// Nothing is created until an image is written. Settings are read from `defaults` at
    /// every store; results come back through `main`.
    AssetStore(const Defaults& defaults, const MainQueue& main);
    AssetStore(const Defaults& defaults, const MainQueue& main, std::filesystem::path holdRoot);

    const std::filesystem::path& holdRoot() const noexcept { return holdRoot_; }
    /// The folder where the images of `document` go: its images folder, or while it has no
    /// file its holding folder. Main thread.
    std::filesystem::path folderFor(MarkdownDocument& document) const;

    /// Stores the supplied bytes as `name` (already made safe) in the images folder of
    /// `document`, on the queue. Main thread; `done` runs on the main thread with the file or
    /// the error (the supplier's included). Presenting an error is the caller's part.
    void storeFile(Supplier supplier, std::string name, MarkdownDocument& document, Done done);
    /// The same; `done` also gets the reference by which the document refers to the file,
    /// from the document's location when the write is done (a save meanwhile counts). When the
    /// document is gone by then, its location at the start is used.
    void store(Supplier supplier, std::string name, const std::shared_ptr<MarkdownDocument>& document, Done done);

    /// Runs `work` on the store's queue, after the writes queued before it. Any thread.
    void async(std::function<void()> work) { queue_.async(std::move(work)); }

    /// Stores `bytes` as `name` (already made safe) in `folder`, making the folder and its
    /// parents. A file there with the same bytes, under `name` or a numbered variant
    /// ("shot-2.png", "shot-3.png", …), is reused; otherwise the first free numbered name is
    /// written. Nothing is ever overwritten, and no name carries a partly written file, so
    /// writers on other threads or in other processes only ever add files. Any thread.
    static StoredFile write(std::string_view bytes, std::string_view name, const std::filesystem::path& folder);

private:
    const Defaults& defaults_;
    const MainQueue& main_;
    std::filesystem::path holdRoot_;
    SerialQueue queue_;
};

}  // namespace tovra
