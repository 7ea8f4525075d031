// TagList.cpp - when the tag index runs: only while stale, for a visible group of an active
// application, one run at a time; a run whose folder changed meanwhile installs its tree and
// starts the next one after a pause.
#include "notes/TagList.hpp"

#include <gio/gio.h>

#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

namespace {

/// Frees `garbage` on `queue` when there is one: the tree of a large folder takes long to free.
template <class T> void retire(SerialQueue* queue, T garbage) {
    if (queue) queue->async([garbage = std::move(garbage)] {});
}

}  // namespace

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
    const bool hidden = services_.defaults.get(keys::showHiddenFiles);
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
        [this, alive = alive_.watch(), run, root,
         generation](TovraCore::AsyncResult<TovraCore::FolderTags> result) {
            if (alive.expired() || run != run_) return;
            running_ = false;
            cancellable_.reset();
            // A failure leaves the tree and the stale mark: the next trigger tries again.
            if (!result.ok() || shownRoot_ != root) return;
            auto tags = std::move(result).get();
            if (!services_.buildQueue || !services_.mainQueue) {
                auto roots = nodes(tags.files, root);
                auto shape = std::make_shared<const Form>(form(roots));
                built(std::move(roots), std::move(shape), tags.partial, generation);
                return;
            }
            // The tree of tens of thousands of notes takes a second to build: not on the main
            // thread. The run stays current until it is shown.
            running_ = true;
            services_.buildQueue->async([this, alive, run, root, generation, shown = form_,
                                         files = std::move(tags.files), partial = tags.partial,
                                         &queue = *services_.mainQueue, retired = services_.buildQueue] {
                std::optional<Nodes> roots;
                std::shared_ptr<const Form> shape;
                bool same = false;
                try {
                    roots = nodes(files, root);
                    shape = std::make_shared<const Form>(form(*roots));
                    same = *shape == *shown;
                } catch (const std::exception& error) {
                    g_warning("The tags couldn’t be gathered: %s", error.what());
                    roots.reset();
                }
                queue.post([this, alive, run, generation, roots = std::move(roots), shape = std::move(shape), same,
                            shown = std::move(shown), partial, retired]() mutable {
                    if (alive.expired()) return;
                    if (run != run_) {
                        retire(retired, std::move(roots));
                        return;
                    }
                    running_ = false;
                    // A failure leaves the tree and the stale mark, as above.
                    if (!roots) return;
                    if (same && shown == form_ && partial == partial_) {
                        stale_ = generation_ != generation;
                        retire(retired, std::move(roots));
                        retire(retired, std::move(shape));
                        if (stale_) refreshIfStale(true);
                        return;
                    }
                    built(std::move(*roots), std::move(shape), partial, generation);
                });
            });
        });
}

void TagList::built(Nodes roots, std::shared_ptr<const Form> shape, bool partial, std::uint64_t generation) {
    running_ = false;
    stale_ = generation_ != generation;
    install(std::move(roots), std::move(shape), partial);
    if (stale_) refreshIfStale(true);
}

TagList::Form TagList::form(const Nodes& roots) {
    Form out;
    for (const auto& root : roots)
        for (const auto* node : root->tree()) {
            out.push_back(node->path);
            for (const auto& file : node->files) out.push_back(file->path.string());
            out.push_back("|");
            for (const auto& file : node->all) out.push_back(file.string());
            out.push_back({});
        }
    return out;
}

void TagList::show(Nodes roots, bool partial) {
    auto shape = std::make_shared<const Form>(form(roots));
    install(std::move(roots), std::move(shape), partial);
}

void TagList::install(Nodes roots, std::shared_ptr<const Form> shape, bool partial) {
    // Rows are reloaded only for a real change, so that selection and scrolling stay.
    if (partial == partial_ && *shape == *form_) {
        retire(services_.buildQueue, std::move(roots));
        retire(services_.buildQueue, std::move(shape));
        return;
    }
    std::swap(roots_, roots);
    std::swap(form_, shape);
    partial_ = partial;
    retire(services_.buildQueue, std::move(roots));
    retire(services_.buildQueue, std::move(shape));
    port_.tagsChanged();
}

}  // namespace tovra
