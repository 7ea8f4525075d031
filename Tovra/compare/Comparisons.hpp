// Comparisons.hpp - what every window's comparisons share, one object for the application: the
// numbering of comparisons, where the other file is read, the earlier versions of a document
// and their titles, and the rows of File ▸ Compare With.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/CompareTitles.hpp"
#include "document/DocumentLimits.hpp"
#include "storage/VersionStore.hpp"

typedef struct _GMainContext GMainContext;

namespace tovra {

class MainQueue;
class MarkdownDocument;
class Scheduler;
class SerialQueue;

/// The largest other text a comparison takes, in stored bytes before decoding.
inline constexpr std::size_t kCompareByteLimit = 8'388'608;

/// The watched file's timing: a burst of events is one read this long after its last event;
/// an unreadable file is read again this often, this many times; an update the page cannot
/// take yet is offered again this often.
struct CompareLimits {
    std::chrono::milliseconds coalesce{50};
    std::chrono::milliseconds retry{250};
    int retries = 20;
    std::chrono::milliseconds later{200};
    /// How often a file is compared by polling where the file system gives no events.
    std::chrono::milliseconds pollInterval{2000};
    bool forcePolling = false;
    StableReadLimits stableRead{};
};

struct CompareServices {
    const MainQueue& mainQueue;
    Scheduler& scheduler;
    /// The documents' earlier versions; null: none.
    VersionStore* versions = nullptr;
    /// Runs a read off the main thread. Empty: a worker thread of the object's own.
    std::function<void(std::function<void()>)> background = {};
    /// Writes the versions' dates. Empty: ICU in the process's locale.
    CompareTitles::Formatter format = {};
    CompareLimits limits = {};
};

/// Main thread only.
class Comparisons {
public:
    explicit Comparisons(CompareServices services);
    ~Comparisons();
    Comparisons(const Comparisons&) = delete;
    Comparisons& operator=(const Comparisons&) = delete;

    /// The id of a new comparison: unique across the application, the first is 1.
    std::int64_t takeId() { return ++comparisons_; }
    std::int64_t comparisons() const noexcept { return comparisons_; }

    /// The earlier versions of the document's file, newest first; versions of the same time
    /// keep the store's order. None for an untitled document or without a store.
    std::vector<StoredVersion> versions(const MarkdownDocument& document) const;
    std::vector<std::string> titles(const std::vector<StoredVersion>& versions) const;
    /// A version's title as the menu shows it among the document's versions; one no longer
    /// among them (or without a document) is titled from its own date alone.
    std::string title(const StoredVersion& version, const MarkdownDocument* document) const;

    /// File ▸ Compare With below "File…": its section label and rows, for the document of the
    /// window in front (none: no window, or no document there). Keeps the versions listed.
    struct Row {
        std::string title;
        std::string action;  // "win.compareWithVersion", or the never enabled "app." action
        std::string target;  // the version's id
    };
    struct Menu {
        std::string label;
        std::vector<Row> rows;
    };
    Menu menu(const MarkdownDocument* document);
    /// The version `id` of the document: from the store, else from the versions last listed
    /// for the same file (one that left the store since).
    std::optional<StoredVersion> version(const std::string& id, const MarkdownDocument& document) const;

    /// The disabled row of a document without earlier versions runs this action, never enabled.
    static constexpr const char* kNoVersionsAction = "noEarlierVersions";

    const MainQueue& mainQueue() const noexcept { return services_.mainQueue; }
    Scheduler& scheduler() const noexcept { return services_.scheduler; }
    VersionStore* store() const noexcept { return services_.versions; }
    const CompareLimits& limits() const noexcept { return services_.limits; }
    /// Runs `work` off the main thread; it hands its result back through mainQueue().
    void background(std::function<void()> work);

private:
    CompareServices services_;
    std::int64_t comparisons_ = 0;
    std::unique_ptr<SerialQueue> worker_;
    std::optional<std::filesystem::path> listedFile_;
    std::vector<StoredVersion> listed_;
};

}  // namespace tovra
