// TagList.cpp - when the tag index runs: only while stale, for a visible group of an active
// application, one run at a time; a run whose folder changed meanwhile installs its tree and
// starts the next one after a pause.
#include "notes/TagList.hpp"

#include <gio/gio.h>

#include "settings/Defaults.hpp"

namespace tovra {

void TagList::Unref::operator()(GCancellable* cancellable) const noexcept { g_object_unref(cancellable); }

TagList::TagList(Services services, TagListPort& port) : services_(std::move(services)), port_(port) {
    if (!services_.folderTags)
        services_.folderTags = [](std::string_view root, bool hidden, std::uint32_t limit, GCancellable* cancellable,
                                  TovraCore::Completion<TovraCore::FolderTags> done) {
            TovraCore::folderTags(root, hidden, limit, cancellable, std::move(done));
        };
}

TagList::~TagList() { cancel(); }

void TagList::cancel() {
    wait_.cancel();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    cancellable_.reset();
    running_ = false;
    ++run_;  // an answer still on its way is dropped
}

void TagList::refreshIfStale(bool soon) {
    const auto root = port_.rootFolder();
    if (!root) {
        shownRoot_.reset();
        show({}, false);
        return;
    }
    const auto path = root->string();
    if (shownRoot_ != path) {
        // The old folder's tags go at once, before the new index arrives.
        shownRoot_ = path;
        stale_ = true;
        show({}, false);
    }
    if (!stale_ || !port_.visible() || !port_.applicationActive()) return;

    cancel();
    const auto run = run_;
    const auto generation = generation_;
    const bool hidden = services_.defaults.boolean("showHiddenFiles");
    running_ = true;
    if (soon)
        wait_ = ScopedTimer(services_.scheduler.after(
            services_.soonDelay, [this, run, path, hidden, generation] { start(run, path, hidden, generation); }));
    else
        start(run, path, hidden, generation);
}

void TagList::start(std::uint64_t run, const std::string& root, bool hidden, std::uint64_t generation) {
    if (run != run_) return;
    cancellable_.reset(g_cancellable_new());
    services_.folderTags(
        root, hidden, services_.maxFiles, cancellable_.get(),
        [this, alive = std::weak_ptr<int>(alive_), run, root,
         generation](TovraCore::AsyncResult<TovraCore::FolderTags> result) {
            if (alive.expired() || run != run_) return;
            running_ = false;
            cancellable_.reset();
            // A failure leaves the tree and the stale mark: the next trigger tries again.
            if (!result.ok() || shownRoot_ != root) return;
            const auto tags = std::move(result).get();
            stale_ = generation_ != generation;
            show(nodes(tags.files, root), tags.partial);
            if (stale_) refreshIfStale(true);
        });
}

void TagList::show(Nodes roots, bool partial) {
    // Rows are reloaded only for a real change, so that selection and scrolling stay.
    const auto form = [](const Nodes& nodes) {
        std::vector<std::string> out;
        for (const auto& root : nodes)
            for (const auto* node : root->tree()) {
                out.push_back(node->path);
                for (const auto& file : node->files) out.push_back(file->path.string());
                out.push_back("|");
                for (const auto& file : node->all) out.push_back(file.string());
                out.push_back({});
            }
        return out;
    };
    if (partial == partial_ && form(roots) == form(roots_)) return;
    roots_ = std::move(roots);
    partial_ = partial;
    port_.tagsChanged();
}

}  // namespace tovra
