// ComparedFile.hpp - the other file of a window's live comparison, watched while its review
// shows: every change on disk is read again and sent to the page, until the page ends it or
// the file grows too large.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"

namespace tovra {

class Comparison;
class Comparisons;
class FileWatch;
class MarkdownDocument;

/// Owned by its window's Comparison only; every timer, event and read holds it weakly.
/// Main thread only, except the reads.
class ComparedFile : public std::enable_shared_from_this<ComparedFile> {
public:
    using Bytes = std::vector<std::uint8_t>;

    ComparedFile(std::shared_ptr<Comparisons> shared, std::filesystem::path url, Bytes known, std::int64_t id,
                 std::weak_ptr<Comparison> view, std::weak_ptr<MarkdownDocument> doc);
    /// Ends the watch and the pending read.
    ~ComparedFile();
    ComparedFile(const ComparedFile&) = delete;
    ComparedFile& operator=(const ComparedFile&) = delete;

    /// Watches the path afresh, so that a file replaced there is followed; a missing file stays
    /// unwatched until a read finds it.
    void watch();
    /// Reads the file after `delay`, in place of any read still to come; `tries` counts the
    /// reads that found nothing.
    void read(Clock::Duration delay, int tries);

    const std::filesystem::path& url() const noexcept { return url_; }
    std::int64_t id() const noexcept { return id_; }
    const Bytes& known() const noexcept { return known_; }
    bool watching() const noexcept { return source_ != nullptr; }
    bool readPending() const { return pending_.pending(); }

private:
    void read(int tries);
    void didRead(std::optional<Bytes> data, int tries);
    void answered(std::optional<std::string> state, Bytes sent, bool ending);
    // Drops this watcher when it is still its window's.
    void end();

    std::shared_ptr<Comparisons> shared_;
    const std::filesystem::path url_;
    Bytes known_;
    const std::int64_t id_;
    std::weak_ptr<Comparison> view_;
    std::weak_ptr<MarkdownDocument> doc_;
    std::unique_ptr<FileWatch> source_;
    ScopedTimer pending_;
};

}  // namespace tovra
