// WikiIndex.hpp - the notes a window's wiki link names can lead to: the regular files under its
// note search root, scanned off the main thread, kept for a few seconds and shared by every
// request of the window, and the rules by which a name picks one of them. Display-free.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.hpp"

namespace tovra {

class MainQueue;
class SerialQueue;
class SidebarPort;

/// Main thread only, except the scan, which runs on the queue it is given.
class WikiIndex {
public:
    /// Native path strings: a std::filesystem::path also holds its parsed components, which
    /// costs a scan of 50,000 notes more than listing them.
    using Files = std::vector<std::string>;
    using Completion = std::function<void(const Files& files)>;
    /// Lists the regular files under a folder, in any order.
    using Walker = std::function<Files(const std::filesystem::path& root)>;

    /// How long a scan answers requests for the same root.
    static constexpr std::chrono::milliseconds kFresh{5000};
    /// Entries a scan looks at, at most, and the deepest level it takes (1: in the root).
    static constexpr std::size_t kBudget = 50000;
    static constexpr int kDeepest = 8;

    /// What the index reads of its window, as it is at each call.
    struct Window {
        /// The folder names resolve in (noteSearchRoot below).
        std::function<std::optional<std::filesystem::path>()> root;
        /// The document's file; none when untitled or gone.
        std::function<std::optional<std::filesystem::path>()> documentFile;
    };

    /// `scans` runs the walks (shared by the windows); null: they run on the main thread, and
    /// their results still arrive through `mainQueue`. `walker` empty: walk() with kBudget.
    WikiIndex(const Clock& clock, const MainQueue& mainQueue, SerialQueue* scans, Window window,
              Walker walker = {});
    ~WikiIndex();
    WikiIndex(const WikiIndex&) = delete;
    WikiIndex& operator=(const WikiIndex&) = delete;

    /// The folder the window resolves wiki names in: the sidebar's root folder; the document's
    /// folder when no folder was chosen and the sidebar has no root; none when a chosen folder
    /// is unavailable, or the document has no file.
    static std::optional<std::filesystem::path> noteSearchRoot(const SidebarPort* sidebar,
                                                               const std::optional<std::filesystem::path>& documentFile);
    std::optional<std::filesystem::path> noteSearchRoot() const { return window_.root(); }

    /// The files under the note search root in resolution order. `done` runs once, on the main
    /// thread: at once without a root or with a fresh scan of it, else when the running or a new
    /// scan ends; never when the index is gone by then.
    void files(Completion done);
    /// Drops the listed files (files moved): the next request scans afresh. A running scan
    /// still answers those waiting for it.
    void forget() { state_->cache.reset(); }
    /// The file of `files` (as `files` gave them) the wiki name designates; "./" and "../" names
    /// also reach regular files on disk beside the document. None when nothing matches.
    std::optional<std::filesystem::path> file(std::string_view name, const Files& files) const;
    /// The note names offered for completion: a file's name without ".md", any other extension
    /// kept; the first of the names that differ only in case.
    static std::vector<std::string> names(const Files& files);

    /// The regular files under `root`, in walk order: hidden entries and symbolic links are
    /// neither taken nor entered, entries deeper than kDeepest not taken, and the walk ends once
    /// `budget` entries were looked at. Empty when `root` cannot be read.
    static Files walk(const std::filesystem::path& root, std::size_t budget = kBudget);
    /// Sorts `files` into resolution order: those in `folder` first, then fewer components,
    /// then by path, composed (NFC) and compared scalar by scalar.
    static void order(Files& files, const std::filesystem::path& folder);
    /// The form names and paths are matched in: composed (NFC), then lowercased without any
    /// language's rules.
    static std::string key(std::string_view text);

private:
    struct Cache {
        std::filesystem::path root;
        Clock::TimePoint at;
        // Shared with the completions running: a completion may ask again, and a later scan
        // replace the cache, without a copy of every path.
        std::shared_ptr<const Files> files;
        std::vector<std::string> keys;
    };
    struct State {
        std::optional<Cache> cache;
        std::vector<Completion> waiting;  // non-empty exactly while a scan runs
    };

    /// order(), giving the key of each file as well.
    static std::vector<std::string> orderWithKeys(Files& files, const std::filesystem::path& folder);
    void scan(const std::filesystem::path& root, const std::filesystem::path& folder);
    void finish(const std::filesystem::path& root, Files files, std::vector<std::string> keys);
    std::filesystem::path documentFolderOr(const std::filesystem::path& root) const;

    const Clock& clock_;
    const MainQueue& mainQueue_;
    SerialQueue* scans_;
    Window window_;
    Walker walker_;
    // Scans hold it weakly: a window gone before its scan ends gets nothing.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tovra
