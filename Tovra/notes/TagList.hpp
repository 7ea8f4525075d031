// TagList.hpp - the model of the sidebar's Tags group: the tags of the root folder's notes,
// nested by "/", rebuilt through the core's tag index when the folder changed and the group is
// on screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notes/NotesLimits.hpp"
#include "platform/AliveToken.hpp"
#include "platform/Scheduler.hpp"
#include "TovraCore/Async.hpp"

typedef struct _GCancellable GCancellable;

namespace tovra {

class Defaults;
class MainQueue;
class SerialQueue;

/// What the tag model asks of the sidebar around it.
class TagListPort {
public:
    virtual ~TagListPort() = default;

    /// The sidebar's root folder; nothing without one (or while it is unavailable).
    virtual std::optional<std::filesystem::path> rootFolder() const = 0;
    /// The group is on screen now: the window is shown and the selected one of its tabs, the
    /// sidebar column is open in its files mode, and the group is shown and expanded. The view
    /// calls refreshIfStale(false) when any of these, or applicationActive(), becomes true.
    virtual bool visible() const = 0;
    virtual bool applicationActive() const = 0;
    /// The tree or its partial flag changed: reload the group's rows from roots().
    virtual void tagsChanged() = 0;
};

/// One per sidebar. Main thread only.
class TagList {
public:
    /// A note under a tag; an object of its own, so that each row has an identity.
    struct TaggedFile {
        std::filesystem::path path;
    };

    struct Node {
        std::string path;  // the full tag path, in the casing met first
        std::string name;  // its last component
        std::string key;   // the path as tags compare: components lower-cased
        std::vector<std::shared_ptr<Node>> children;      // sorted by name
        std::vector<std::shared_ptr<TaggedFile>> files;   // the notes tagged exactly so, by file name
        std::vector<std::filesystem::path> all;           // with those of the tags below, each once

        /// This node, then the tree of each child in order.
        std::vector<const Node*> tree() const;
    };
    using Nodes = std::vector<std::shared_ptr<Node>>;

    /// The core's folder-tags call: `done` runs later, once, on the caller's main context.
    using FolderTagsCall = std::function<void(std::string_view root, bool hidden, std::uint32_t limit,
                                              GCancellable* cancellable,
                                              TovraCore::Completion<TovraCore::FolderTags> done)>;

    struct Services {
        Defaults& defaults;
        Scheduler& scheduler;
        /// None: the core's.
        FolderTagsCall folderTags = {};
        Clock::Duration soonDelay = kTagsSoonDelay;
        std::uint32_t maxFiles = kTagsMaxFiles;
        /// Where the tree of a large folder is built, handed back through `mainQueue`; none
        /// (or no main queue): on the main thread.
        SerialQueue* buildQueue = nullptr;
        const MainQueue* mainQueue = nullptr;
    };

    TagList(Services services, TagListPort& port);
    /// Cancels a run in progress.
    ~TagList();
    TagList(const TagList&) = delete;
    TagList& operator=(const TagList&) = delete;

    /// The root folder's files may have changed: the tree is rebuilt at the next chance.
    void invalidate() noexcept {
        stale_ = true;
        ++generation_;
    }
    /// Brings the tree up to date when it is stale and the group is visible in an active
    /// application; `soon` waits a moment first, so a burst of changes costs one run. Another
    /// root clears the tree at once. A run already going is cancelled.
    void refreshIfStale(bool soon);
    /// Installs a tree; tells the port only when it differs from the one shown.
    void show(Nodes roots, bool partial);

    /// The node of a tag path, matched as tags are (case, and empty components, ignored).
    std::shared_ptr<const Node> node(std::string_view path) const;
    /// The tree of the tags of `files` (paths relative to `root`), roots sorted by name.
    static Nodes nodes(const std::vector<TovraCore::FileTags>& files, const std::filesystem::path& root);

    const Nodes& roots() const noexcept { return roots_; }
    /// The last index was cut at the file limit.
    bool partial() const noexcept { return partial_; }
    bool stale() const noexcept { return stale_; }
    std::uint64_t generation() const noexcept { return generation_; }
    const std::optional<std::string>& shownRoot() const noexcept { return shownRoot_; }
    /// A run is waiting, asking the core or building the tree.
    bool running() const noexcept { return running_; }

private:
    struct Unref {
        void operator()(GCancellable* cancellable) const noexcept;
    };
    using Cancellable = std::unique_ptr<GCancellable, Unref>;

    using Form = std::vector<std::string>;
    /// What show() compares: every node's path and files, in pre-order.
    static Form form(const Nodes& roots);

    void cancel();
    void start(std::uint64_t run, const std::string& root, bool hidden, std::uint64_t generation);
    /// The run's tree is built: it is shown, and a folder changed meanwhile is read again.
    void built(Nodes roots, std::shared_ptr<const Form> form, bool partial, std::uint64_t generation);
    void install(Nodes roots, std::shared_ptr<const Form> form, bool partial);

    Services services_;
    TagListPort& port_;
    Nodes roots_;
    std::shared_ptr<const Form> form_ = std::make_shared<const Form>();
    bool partial_ = false;
    std::optional<std::string> shownRoot_;
    bool stale_ = true;
    std::uint64_t generation_ = 0;
    // The run: its number, its wait and its cancellation.
    std::uint64_t run_ = 0;
    bool running_ = false;
    ScopedTimer wait_;
    Cancellable cancellable_;
    AliveToken alive_;
};

}  // namespace tovra
