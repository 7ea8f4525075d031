// Comparison.hpp - one window's comparisons of its document with another file or an earlier
// version: the read, the refusals, the review asked of the page, and the live watch of the
// other file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/BridgeCaller.hpp"

namespace tovra {

class ComparePage;
class ComparedFile;
class Comparisons;
class MarkdownDocument;

/// Main thread only. Deferred work holds it weakly.
class Comparison : public std::enable_shared_from_this<Comparison> {
public:
    using Bytes = std::vector<std::uint8_t>;

    Comparison(std::shared_ptr<Comparisons> shared, std::unique_ptr<ComparePage> page);
    ~Comparison();
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;

    /// Compares the document with the file at `url`, read off the main thread.
    void compare(const std::filesystem::path& url);
    /// Compares the document with its earlier version `id`; false when the document has no such
    /// version (nothing happens then).
    bool compareWithVersion(const std::string& id);

    /// The id of the latest comparison started here; 0 before any.
    std::int64_t lastComparison() const noexcept { return lastComparison_; }
    /// The watcher of the live comparison with a file, or null.
    const std::shared_ptr<ComparedFile>& comparedFile() const noexcept { return comparedFile_; }
    /// Drops `watcher` when it is the live one.
    void release(const ComparedFile* watcher);

    ComparePage& page() const noexcept { return *page_; }
    /// Shows a refusal.
    void refused(const std::string& message, const std::string& info);

    /// The state text of a reply: the String under "state" of a dictionary; nothing for a
    /// failure or any other answer.
    static std::optional<std::string> compareState(const BridgeResult& result);
    /// The texts of the refusals.
    static std::string tooLong();
    static std::string busy();

private:
    std::int64_t start();
    void showComparison(std::optional<Bytes> bytes, const std::string& name, const std::optional<std::filesystem::path>& file,
                        const std::weak_ptr<MarkdownDocument>& document, std::int64_t id);
    void started(const std::optional<std::filesystem::path>& file, Bytes bytes,
                 const std::shared_ptr<MarkdownDocument>& document, std::int64_t id);

    std::shared_ptr<Comparisons> shared_;
    std::unique_ptr<ComparePage> page_;
    std::shared_ptr<ComparedFile> comparedFile_;
    std::int64_t lastComparison_ = 0;
};

}  // namespace tovra
