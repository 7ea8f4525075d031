// RootFolder.cpp - choosing, finding again, applying and watching the root folder.
#include "folders/RootFolder.hpp"

#include "folders/Bookmark.hpp"
#include "folders/FileNode.hpp"
#include "folders/FolderWatcher.hpp"
#include "folders/Paths.hpp"
#include "folders/ProjectConfiguration.hpp"
#include "folders/TreePort.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

void call(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

RootFolder::RootFolder(RootServices services, TreePort& port, RootHooks hooks)
    : services_(services), port_(port), hooks_(std::move(hooks)) {}

RootFolder::~RootFolder() = default;

// The callback looks up watcher_ each time it runs, so a listing made while no watch exists is
// simply not reported. It captures `this`, so a context must not outlive its RootFolder.
TreeContext RootFolder::treeContext() {
    return {services_.defaults, services_.made, [this](const fs::path& folder) {
                if (watcher_) watcher_->listed(folder);
            }};
}

void RootFolder::setRoot(const std::optional<fs::path>& folder, bool reselect) {
    const auto chosen = folder ? std::optional(standardized(*folder)) : std::nullopt;
    // Bookmark and identity are taken only for a new path or on `reselect`. Calling again with the
    // same path keeps the old identity, which refreshRoot needs to notice that another folder now
    // stands there.
    if (chosen != selected_ || reselect) {
        selected_ = chosen;
        bookmark_ = chosen ? Bookmark::make(*chosen) : std::nullopt;
        identity_ = chosen ? ProjectConfiguration::identity(*chosen) : std::nullopt;
    }
    // An unavailable folder clears the tree only; selected_, bookmark_ and identity_ stay, so a
    // later refreshRoot can bring the folder back.
    applyRoot(chosen && ProjectConfiguration::available(*chosen) ? chosen : std::nullopt);
}

void RootFolder::refreshRoot() {
    if (!selected_) return;
    const auto before = selected_;
    const auto resolved = bookmark_ ? Bookmark::resolve(*bookmark_) : selected_;
    // Without a remembered identity, an available folder is accepted as it is. With one, a folder
    // whose identity cannot be read compares as different and is not shown.
    if (resolved && ProjectConfiguration::available(*resolved) &&
        (!identity_ || ProjectConfiguration::identity(*resolved) == identity_))
        setRoot(resolved, false);
    else
        applyRoot(std::nullopt);
    const auto shown = root_ ? std::optional(root_->path()) : std::nullopt;
    const auto wanted = resolved ? std::optional(standardized(*resolved)) : std::nullopt;
    // A bookmark that led to a new path changes selected_; the second test catches a resolved
    // folder that is not the one on display. When nothing resolves and nothing is shown, both
    // sides are empty and count as equal.
    if (selected_ != before || shown != wanted) call(hooks_.invalidateRestorableState);
}

void RootFolder::restore(const fs::path& folder, std::optional<std::string> bookmark,
                         std::optional<std::string> identity) {
    explicitRoot_ = true;
    setRoot(folder, false);
    // Must come after setRoot, which for a newly chosen path fills both fields from whatever
    // stands there now. Putting the saved values back lets refreshRoot judge the folder by what
    // the earlier window knew.
    bookmark_ = std::move(bookmark);
    identity_ = std::move(identity);
    refreshRoot();
}

void RootFolder::applyRoot(const std::optional<fs::path>& folder) {
    // Leaves early only when a tree for this path is already up: no reload, no hooks, no reveal.
    // With no folder and no tree the rest still runs, so the hooks are called even though nothing
    // is shown.
    if (root_ && folder && standardized(*folder) == root_->path()) return;
    // The old watch goes first, so that listing the new root two lines below is not reported to a
    // watch of the previous folder.
    watcher_.reset();
    root_ = folder ? std::make_shared<FileNode>(standardized(*folder), true) : nullptr;
    if (root_) root_->load(treeContext());
    call(hooks_.treeReloaded);
    if (root_) {
        const FolderWatcher::Services services{services_.mainQueue, services_.scheduler, services_.walkQueue,
                                               services_.watchBudget, services_.eventLatency};
        const bool hold = hooks_.holdWatchWalk && hooks_.holdWatchWalk();
        watcher_ = std::make_unique<FolderWatcher>(
            services, root_->path(), [this](const WatchBatch& batch) { changed(batch); }, hold);
    }
    call(hooks_.rootApplied);
    // Runs once the new watch exists, so folders listed on the way to the document are reported to
    // it.
    revealDocument(true);
}

void RootFolder::watchBelow() {
    if (watcher_) watcher_->walkBelow();
}

void RootFolder::changed(const WatchBatch& batch) {
    // A full rescan passes no list in place of the batch's folders. The nodes are told before the
    // hook runs, so its listeners do not meet the tree as it was before the batch.
    if (root_) root_->forgetFolders(batch.fullRescan ? std::nullopt : std::optional(batch.folders));
    call(hooks_.filesChanged);
}

std::optional<fs::path> RootFolder::documentPath() const {
    if (!hooks_.documentPath) return std::nullopt;
    const auto path = hooks_.documentPath();
    return path ? std::optional(standardized(*path)) : std::nullopt;
}

void RootFolder::documentChanged() {
    const auto document = documentPath();
    if (!document) return;
    // With root /a that was not chosen explicitly, /a/b/n.md is only revealed, while /c/n.md makes
    // /c the root. An explicit root stays even while it is unavailable and root_ is null.
    if ((root_ && isInside(*document, root_->path())) || (explicitRoot_ && selected_)) {
        revealDocument(true);
        return;
    }
    setRoot(document->parent_path(), false);
}

void RootFolder::revealDocument(bool expand) {
    const auto document = documentPath();
    // An earlier reveal that wanted expansion but missed its target is made good here, even when
    // this call does not ask to expand.
    const bool wanted = expand || revealPending_;
    if (hooks_.revealInNotes) hooks_.revealInNotes(document);
    // The notes list has had its selection by now; in list view the tree's own selection is left
    // alone.
    if (hooks_.listView && hooks_.listView()) return;
    if (document) {
        // A tagged file's row chosen for this document stays selected.
        const auto tagged = port_.selectedTaggedFile();
        if (tagged && standardized(*tagged) == *document) return;
    }
    const auto inside = document && root_ ? below(*document, root_->path()) : std::nullopt;
    if (!inside || inside->empty()) {
        port_.deselectAll();
        return;
    }
    const auto context = treeContext();
    auto node = root_;
    const auto find = [](const FileNode& folder, const fs::path& name, bool folderOnly) -> std::shared_ptr<FileNode> {
        for (const auto& child : *folder.children())
            if ((!folderOnly || child->isDirectory()) && child->path().filename() == name) return child;
        return nullptr;
    };
    const fs::path name = inside->filename();
    // For b/c/n.md the loop walks b and c, and n.md is looked up afterwards. A document directly
    // in the root has an empty parent path, so the loop is skipped and the root itself is
    // searched.
    for (const auto& part : inside->parent_path()) {
        if (!node->children()) node->load(context);
        auto child = find(*node, part, true);
        if (!child) {
            revealPending_ = wanted;
            return;
        }
        // Expansion runs one step behind: a folder is expanded once the next part is found in it,
        // and the last one after the loop. The root row is never expanded here.
        if (wanted && node != root_) port_.expand(*node);
        node = std::move(child);
    }
    if (!node->children()) node->load(context);
    if (wanted && node != root_) port_.expand(*node);
    const auto item = find(*node, name, false);
    if (!item) {
        revealPending_ = wanted;
        return;
    }
    revealPending_ = false;
    // The item can exist without a row, for example when its folders were not to be expanded; then
    // nothing is selected.
    if (const auto row = port_.rowOf(*item)) {
        port_.select(*row);
        port_.scrollTo(*row);
    }
}

}  // namespace tovra
