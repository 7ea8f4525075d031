// SearchTestSupport.hpp - for the search and Open Quickly tests: a private main context with a
// manual clock, a preferences store, a core whose calls the test answers, and a results list
// in memory.
#pragma once

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TovraCore/CoreError.hpp"
#include "notes/FolderCore.hpp"
#include "notes/FolderSearch.hpp"
#include "notes/SearchPort.hpp"
#include "settings/Defaults.hpp"
#include "testing/ManualMainLoop.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {

/// The core's folder calls, answered when the test says: a call whose token was cancelled
/// answers TaskCancelled, as the core does.
class FakeCore {
public:
    // Owns one reference to its token but has no destructor to drop it. Copying the struct adds no
    // reference, so whoever takes a call off the list must unref its token exactly once, as
    // answer() and the destructor do.
    struct SearchCall {
        std::string root;
        std::string query;
        TovraCore::SearchOptions options;
        GCancellable* cancellable;
        TovraCore::Completion<TovraCore::SearchResult> done;
    };
    struct ListCall {
        std::string root;
        bool hidden;
        GCancellable* cancellable;
        TovraCore::Completion<std::vector<std::string>> done;
    };

    // Both functions only record the call and return; no completion runs before answer(). They
    // capture this, so the fake must stay in place and outlive whatever holds the FolderCore.
    FolderCore core() {
        return {[this](const std::string& root, const std::string& query, const TovraCore::SearchOptions& options,
                       GCancellable* cancellable, TovraCore::Completion<TovraCore::SearchResult> done) {
                    searches.push_back({root, query, options, g_object_ref(cancellable), std::move(done)});
                    // Counts calls ever made, whereas answer() empties the list of those still
                    // pending.
                    ++searchCount;
                },
                [this](const std::string& root, bool hidden, GCancellable* cancellable,
                       TovraCore::Completion<std::vector<std::string>> done) {
                    lists.push_back({root, hidden, g_object_ref(cancellable), std::move(done)});
                    ++listCount;
                }};
    }
    // Calls left unanswered only give back their tokens; their completions are never run.
    ~FakeCore() {
        for (auto& c : searches) g_object_unref(c.cancellable);
        for (auto& c : lists) g_object_unref(c.cancellable);
    }

    /// Answers every pending call: the search with `result` (or `error`), the listing with
    /// `files` (or `listError`).
    void answer() {
        // Both lists are emptied before any completion runs. A completion may start another call,
        // which would otherwise grow the vector being walked; this way it lands in the fresh list
        // and waits for the next answer().
        auto pendingSearches = std::exchange(searches, {});
        auto pendingLists = std::exchange(lists, {});
        for (auto& c : pendingSearches) {
            // Asked when this call's turn comes, so a cancellation made by an earlier completion
            // in the same loop still counts. It also goes before error: a cancelled call reports
            // TaskCancelled even when the test has set a failure.
            if (g_cancellable_is_cancelled(c.cancellable))
                c.done(TovraCore::AsyncResult<TovraCore::SearchResult>(std::make_exception_ptr(TovraCore::TaskCancelled())));
            else if (error)
                c.done(TovraCore::AsyncResult<TovraCore::SearchResult>(error));
            else
                c.done(TovraCore::AsyncResult<TovraCore::SearchResult>(result));
            // Released only after the completion has returned, so the token is alive throughout
            // it.
            g_object_unref(c.cancellable);
        }
        for (auto& c : pendingLists) {
            if (g_cancellable_is_cancelled(c.cancellable))
                c.done(TovraCore::AsyncResult<std::vector<std::string>>(std::make_exception_ptr(TovraCore::TaskCancelled())));
            else if (listError)
                c.done(TovraCore::AsyncResult<std::vector<std::string>>(listError));
            else
                c.done(TovraCore::AsyncResult<std::vector<std::string>>(files));
            g_object_unref(c.cancellable);
        }
    }

    std::vector<SearchCall> searches;
    std::vector<ListCall> lists;
    int searchCount = 0;
    int listCount = 0;
    TovraCore::SearchResult result{{}, 0, 0, 0, 0, false, false};
    // Stays set after answer(): reset it to null before expecting a later search to succeed. The
    // same goes for listError and listings.
    std::exception_ptr error;
    std::vector<std::string> files;
    std::exception_ptr listError;
};

/// A search hit of `path` at `line` with `text` and its ranges.
inline TovraCore::SearchHit hit(const std::string& path, std::uint64_t line, const std::string& text,
                                std::vector<std::uint32_t> ranges = {0, 1}) {
    return {path, line, text, std::move(ranges)};
}

/// A results list in memory: rows are the search's items under expanded parents. A reload makes
/// every row collapsed and unselected.
class FakeSearchPort : public SearchPort {
public:
    // Must be set before anything asks for rows: rows() reads it unchecked, and rowOf(), itemAt()
    // and a selection go through rows().
    const FolderSearch* model = nullptr;

    // The set holds addresses of items, which may not outlast a change of results, so it is
    // emptied here. The scroll origin and the last scrolledTo are left as they were.
    void reload() override {
        expanded.clear();
        selected.reset();
        ++reloads;
    }
    bool isExpanded(const FolderSearch::Item& item) const override { return expanded.count(&item) != 0; }
    void expand(const FolderSearch::Item& item) override { expanded.insert(&item); }
    // Looks the item up by address in a freshly flattened list. An item under a collapsed parent
    // has no row and gives nullopt.
    std::optional<std::size_t> rowOf(const FolderSearch::Item& item) const override {
        const auto all = rows();
        const auto at = std::find(all.begin(), all.end(), &item);
        return at == all.end() ? std::nullopt : std::optional<std::size_t>(at - all.begin());
    }
    const FolderSearch::Item* itemAt(std::size_t row) const override {
        const auto all = rows();
        return row < all.size() ? all[row] : nullptr;
    }
    // The selection is a row number, looked up anew each time. With rows A, B, C and row 2
    // selected, expanding A with three children makes row 2 the second child instead of C.
    const FolderSearch::Item* selectedItem() const override { return selected ? itemAt(*selected) : nullptr; }
    void select(std::size_t row) override { selected = row; }
    // Only recorded for the test to read; origin does not move.
    void scrollTo(std::size_t row) override { scrolledTo = row; }
    std::optional<ScrollOrigin> scrollOrigin() const override { return origin; }
    void setScrollOrigin(ScrollOrigin to) override { origin = to; }

    // Flattens the tree in display order, parents before their children; a null parent stands for
    // the top level. With A expanded over a1 and a2 and B collapsed, the rows are A, a1, a2, B.
    std::vector<const FolderSearch::Item*> rows() const {
        std::vector<const FolderSearch::Item*> out;
        // A lambda cannot name itself, so it is passed in as self. The return type is spelled out
        // because the recursive call needs it before it could be deduced.
        const auto add = [&](const auto& self, const FolderSearch::Item* parent) -> void {
            for (const auto* item : model->kids(parent)) {
                out.push_back(item);
                if (isExpanded(*item)) self(self, item);
            }
        };
        add(add, nullptr);
        return out;
    }

    std::set<const FolderSearch::Item*> expanded;
    std::optional<std::size_t> selected;
    std::optional<std::size_t> scrolledTo;
    std::optional<ScrollOrigin> origin = ScrollOrigin{0, 0};
    int reloads = 0;
};

/// A sidebar with its folder search over a fake core.
class SearchHarness : public ManualMainLoop {
public:
    // The callbacks read the harness's fields when called, so a test can change root, explicitRoot
    // or visible after construction and the search sees the new value the next time it asks. The
    // default folder need not exist, since the fake core reads no disk.
    explicit SearchHarness(std::filesystem::path rootFolder = "/notes")
        : root(std::move(rootFolder)),
          defaults(config.path() / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false}),
          search({scheduler, defaults, fake.core()}, port,
                 {.root = [this] { return root; },
                  .explicitRoot = [this] { return explicitRoot; },
                  .visible = [this] { return visible; },
                  .hasEditor = [] { return true; },
                  .searchChanged = [this] { ++searchChanges; },
                  .updateEmpty = [this] { ++emptyUpdates; },
                  .showQuery = [this](const FolderSearch::Query& q) { field = q; },
                  .open = [this](const std::filesystem::path& file, auto opened) {
                      opens.push_back(file);
                      // Kept rather than called: the test decides when the file counts as opened,
                      // and with which window.
                      openedWith = std::move(opened);
                  }}) {
        port.model = &search;
    }
    /// Shows the results of `query` as the core answers it now.
    void showResults(const std::string& query) {
        // The order matters: answer() reaches only calls already made, and drain() then runs what
        // the answer left on the loop.
        search.search({query}, std::nullopt);
        fake.answer();
        drain();
    }

    TempDir config;
    FakeCore fake;
    FakeSearchPort port;
    std::optional<std::filesystem::path> root;
    bool explicitRoot = false;
    bool visible = true;
    int searchChanges = 0;
    int emptyUpdates = 0;
    FolderSearch::Query field;
    std::vector<std::filesystem::path> opens;
    std::function<void(std::shared_ptr<SearchWindow>)> openedWith;
    Defaults defaults;
    // Declared after the core, port, settings and fields it uses, so it is destroyed while they
    // still exist.
    FolderSearch search;
};

}  // namespace tovra::test
