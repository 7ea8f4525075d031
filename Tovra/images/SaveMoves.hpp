// SaveMoves.hpp - a document's images follow its saves: the first save copies the images that
// waited in its holding folder next to it, and Save As copies its own images folder to the new
// place and re-points its relative links. The page rewrites the links; the application never
// edits the text itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "images/ImagePage.hpp"

namespace tovra {

class AssetStore;
class Defaults;
class MainQueue;
class MarkdownDocument;
class Scheduler;

class SaveMoves : public std::enable_shared_from_this<SaveMoves> {
public:
    struct Services {
        AssetStore& store;
        const Defaults& defaults;
        Scheduler& scheduler;
        const MainQueue& main;
        ImagePageOf pageOf;
        /// A relocation that has not ended by then is given up.
        std::chrono::milliseconds limit = std::chrono::seconds(90);
    };

    static std::shared_ptr<SaveMoves> create(Services services);

    /// `document` has just been saved to its first file: the images of holding folders its page
    /// links by file address are copied into its images folder and linked there. Main thread.
    void adopt(MarkdownDocument& document);
    /// Save As moved `document` from `from` to `to`: queues the relocation of its images, one
    /// at a time per document, each ending exactly once. Main thread.
    void relocate(MarkdownDocument& document, const std::filesystem::path& from, const std::filesystem::path& to);

private:
    explicit SaveMoves(Services services);
    static void next(const std::shared_ptr<MarkdownDocument>& document);
    void run(const std::shared_ptr<MarkdownDocument>& document, const std::filesystem::path& from,
             const std::filesystem::path& to, std::function<void()> done);

    Services services_;
};

}  // namespace tovra
