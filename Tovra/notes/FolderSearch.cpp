// FolderSearch.cpp - queries, runs and their reruns. A run asks the core for the matching lines
// and the list of note files at once; only the latest run applies what they answer.
#include "notes/FolderSearch.hpp"

#include <gio/gio.h>

#include "TovraCore/CoreError.hpp"
#include "platform/CHandle.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "notes/SearchPort.hpp"

namespace tovra {

// Carries a search from the typed query to the rows shown. run() cancels the previous run, takes a
// new generation number and either starts at once or waits for the typing pause; start() sends
// both core calls, and finish() applies their answers together. Each Run holds its own copy of the
// query, root, selection and kept view, so later edits cannot mix into its results. File changes
// mark the search stale, and refresh() feeds the current view back into run(). Callbacks watch
// alive_, so they do nothing once the search is gone.
struct FolderSearch::Run {
    // The value of generation_ when the run was made; finish() drops the run when the two differ.
    std::uint64_t number = 0;
    Query query;
    std::filesystem::path root;
    std::optional<Selection> selection;
    std::optional<Kept> keep;
    std::function<void()> done;
    CHandle<GCancellable, g_object_unref> cancellable{g_cancellable_new()};
    ScopedTimer pause;
    // Both stay empty until their call has answered, with a value or an error; start() waits until
    // neither is.
    std::optional<TovraCore::AsyncResult<TovraCore::SearchResult>> found;
    std::optional<TovraCore::AsyncResult<std::vector<std::string>>> files;

    // A run may be waiting for the pause or already in the core, so both are stopped. `done` is
    // not called.
    void cancel() {
        pause.cancel();
        g_cancellable_cancel(cancellable.get());
    }
};

FolderSearch::FolderSearch(FolderSearchServices services, SearchPort& port, FolderSearchHooks hooks)
    : services_(std::move(services)), port_(port), hooks_(std::move(hooks)) {}

FolderSearch::~FolderSearch() {
    if (running_) running_->cancel();
}

void FolderSearch::search(const Query& query, std::optional<std::pair<std::filesystem::path, std::int64_t>> select,
                          std::function<void()> done) {
    // The query is stored before the hooks run, so that they see the new one.
    query_ = query;
    if (hooks_.searchChanged) hooks_.searchChanged();
    if (hooks_.showQuery) hooks_.showQuery(query_);
    pendingSelection_.reset();
    if (select) pendingSelection_ = Selection{select->first, select->second, std::nullopt};
    run(true, std::move(done));
}

void FolderSearch::fieldChanged(std::string_view text) {
    query_.text = std::string(text);
    if (hooks_.searchChanged) hooks_.searchChanged();
    // The field already shows this text, so showQuery is not called, and the run waits for the
    // typing pause.
    run(false);
}

void FolderSearch::toggleOption(Option option) {
    switch (option) {
    case Option::caseSensitive: query_.caseSensitive = !query_.caseSensitive; break;
    case Option::wholeWord: query_.wholeWord = !query_.wholeWord; break;
    case Option::regex: query_.regex = !query_.regex; break;
    }
    if (hooks_.showQuery) hooks_.showQuery(query_);
    run(true);
}

void FolderSearch::run(bool now, std::function<void()> done) {
    if (running_) running_->cancel();
    running_.reset();
    // Taken out rather than copied, so they serve this run alone and a later search does not
    // inherit an old selection or scroll position.
    auto selection = std::exchange(pendingSelection_, std::nullopt);
    auto keep = std::exchange(keep_, std::nullopt);
    // Raised even when the query turns out empty, so that an answer still on its way from an
    // earlier run is ignored.
    const auto number = ++generation_;
    if (nothingFound_) {
        nothingFound_ = false;
        if (hooks_.updateEmpty) hooks_.updateEmpty();
    }

    const auto root = hooks_.root ? hooks_.root() : std::nullopt;
    // Nothing to search: the results are cleared and `done` is called before run() returns,
    // without a Run or a core call.
    if (query_.text.empty() || !root) {
        groups_.clear();
        names_.clear();
        nothingFound_ = false;
        summary_.text.clear();
        busy_ = false;
        reload(selection, keep);
        if (done) done();
        return;
    }

    busy_ = true;
    auto run = std::make_shared<Run>();
    run->number = number;
    run->query = query_;
    run->root = *root;
    run->selection = std::move(selection);
    run->keep = std::move(keep);
    run->done = std::move(done);
    running_ = run;
    if (now) {
        start(run);
        return;
    }
    run->pause = ScopedTimer(services_.scheduler.after(services_.typingPause, [this, alive = alive_.watch(), run] {
        if (!alive.expired()) start(run);
    }));
}

void FolderSearch::start(const std::shared_ptr<Run>& run) {
    // Cancelled before it began, so no core call is made.
    if (g_cancellable_is_cancelled(run->cancellable.get())) return;
    const TovraCore::SearchOptions options{run->query.caseSensitive, run->query.regex, kSearchMaxHits, kSearchCountCap,
                                           run->query.wholeWord};
    // Both completions share this check, and the one that arrives second calls finish(). Holding
    // `run` keeps the answers alive even after running_ has moved on to another run.
    const auto arrived = [this, alive = alive_.watch(), run] {
        if (!alive.expired() && run->found && run->files) finish(run);
    };
    // Both calls run at once; the results apply when the second has answered.
    services_.core.searchFolder(run->root.string(), run->query.text, options, run->cancellable.get(),
                                [run, arrived](TovraCore::AsyncResult<TovraCore::SearchResult> result) {
                                    run->found.emplace(std::move(result));
                                    arrived();
                                });
    services_.core.listFiles(run->root.string(), services_.defaults.get(keys::showHiddenFiles),
                             run->cancellable.get(),
                             [run, arrived](TovraCore::AsyncResult<std::vector<std::string>> result) {
                                 run->files.emplace(std::move(result));
                                 arrived();
                             });
}

void FolderSearch::finish(const std::shared_ptr<Run>& run) {
    if (run->number != generation_) return;  // superseded: the newer run owns the view
    running_.reset();
    std::optional<TovraCore::SearchResult> result;
    const char* failure = nullptr;
    try {
        // get() throws the error the core answered with, so the catch blocks sort failures here. A
        // cancelled run leaves without touching the results.
        result = std::move(*run->found).get();
    } catch (const TovraCore::TaskCancelled&) {
        return;
    } catch (const TovraCore::CoreError& error) {
        // Only a rejected query is blamed on the expression; other failures get the general text.
        failure = error.is<TovraCore::CoreError::InvalidQuery>() ? "Invalid regular expression"
                                                                 : "The folder could not be searched";
    } catch (const std::exception&) {
        failure = "The folder could not be searched";
    }
    std::vector<std::string> files;
    if (run->files->ok()) files = std::move(*run->files).get();  // a failed listing names no file

    // Set before nothingFound_ is worked out below, and also when the line search failed, so names
    // are still listed under the error.
    names_ = nameHits(run->query, run->root, files);
    if (failure) {
        groups_.clear();
        nothingFound_ = false;
        summary_.text = Localization::title(failure);
    } else {
        show(*result, run->root);
        nothingFound_ = names_.empty() && result->totalMatches == 0;
        // With neither names nor lines the summary row disappears too, leaving the list empty for
        // the empty state.
        if (nothingFound_) summary_.text.clear();
    }
    // These two are set before reload(), whose updateEmpty hook may read them, and busy_ must be
    // false for the refresh() below to act.
    shown_ = run->query;
    busy_ = false;
    reload(run->selection, run->keep);
    if (run->done) run->done();
    refresh();  // files that changed during the run are searched again now
}

void FolderSearch::filesChanged() {
    if (query_.text.empty()) return;
    // Each change replaces the timer, so a burst of changes leads to one rerun after the pause.
    refreshTimer_ = ScopedTimer(services_.scheduler.after(services_.filesChangedPause, [this, alive = alive_.watch()] {
        if (alive.expired()) return;
        stale_ = true;
        refresh();
    }));
}

void FolderSearch::refresh() {
    // stale_ stays set while a run is busy or the search is hidden, so the change is not lost:
    // finish() calls again after a run, and a later call can pick it up once visible.
    if (!stale_ || busy_ || !hooks_.visible || !hooks_.visible()) return;
    stale_ = false;
    if (query_ != shown_) return;  // a run of the newer query is on its way

    pendingSelection_.reset();
    if (const auto* item = port_.selectedItem()) {
        if (item->kind == Item::Kind::group) {
            pendingSelection_ = Selection{static_cast<const Group*>(item)->file, 0, std::nullopt};
        } else if (item->kind == Item::Kind::line) {
            const auto* line = static_cast<const Line*>(item);
            // The text goes along with the number so that the line is found again after edits
            // above it moved it.
            if (const auto group = line->group.lock()) pendingSelection_ = Selection{group->file, line->line, line->text};
        }
    }
    Kept keep;
    for (const auto& group : groups_) {
        // Every shown file is recorded, open or not, so that reload() can tell a file the user
        // closed from one that is new.
        keep.known.insert(group->file);
        if (port_.isExpanded(*group)) keep.open.insert(group->file);
    }
    keep.scroll = port_.scrollOrigin().value_or(ScrollOrigin{});
    // Must be set before run(), which takes both keep_ and pendingSelection_ into the new Run.
    keep_ = std::move(keep);
    run(true);
}

}  // namespace tovra
