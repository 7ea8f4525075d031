// SidebarController+Relist.cpp - listing the tree's folders again after a change: a tree with
// hundreds of open folders is read on the walk queue and taken in a slice at a time, keeping
// the rows' expansion and the selection; the sidebar's own commands relist at once.
#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "folders/FileNode.hpp"
#include "folders/RootFolder.hpp"
#include "folders/TreeContext.hpp"
#include "folders/TreeExpansion.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"

namespace fs = std::filesystem;

namespace tovra {

struct SidebarController::Relist {
    std::shared_ptr<FileNode> root;
    /// Parents first, so that a folder's row exists before its own rows change.
    std::vector<std::shared_ptr<FileNode>> folders;
    /// Each folder's listing once read; none when it could not be.
    std::vector<std::optional<FileNode::Listing>> listings;
    std::size_t next = 0;
    /// The selected node, kept while its rows move.
    std::shared_ptr<FileNode> selected;
};

namespace {

/// A listed folder as the worker knows it: where it was, what it is, and its parent's place.
struct Wanted {
    fs::path path;
    std::optional<FileNode::Identifier> id;
    std::size_t parent = SIZE_MAX;
};

/// Where the folder is now, from its parent's new listing: a renamed folder is found by its
/// identity, as the nodes are matched.
fs::path whereNow(const Wanted& folder, const FileNode::Listing& parent) {
    const auto name = folder.path.filename().string();
    const FileNode::Listing::Item* byId = nullptr;
    const FileNode::Listing::Item* byName = nullptr;
    for (const auto& item : parent.items) {
        if (!item.folder) continue;
        const bool same = folder.id && item.id == folder.id;
        if (same && item.name == name) return item.path;
        if (same && !byId) byId = &item;
        if (item.name == name && !byName) byName = &item;
    }
    return byId ? byId->path : byName ? byName->path : folder.path;
}

}  // namespace

void SidebarController::relistNow() {
    relist_.reset();  // a relisting on its way is outdated by this one
    const auto node = root_->root();
    const auto selected = tree_->selectedNode();
    const auto context = root_->treeContext();
    node->load(context);
    for (const auto& folder : node->loadedDescendants()) folder->load(context);
    const bool restoring = expansion_->restoringTree();
    expansion_->setRestoringTree(true);
    tree_->syncListed();
    expansion_->setRestoringTree(restoring);
    relistEnded(selected);
}

void SidebarController::relistLater() {
    auto relist = std::make_shared<Relist>();
    relist->root = root_->root();
    relist->folders.push_back(relist->root);
    for (auto& folder : relist->root->loadedDescendants()) relist->folders.push_back(std::move(folder));
    relist->selected = tree_->selectedNode();
    std::vector<Wanted> folders;
    folders.reserve(relist->folders.size());
    std::unordered_map<fs::path, std::size_t> places;
    for (const auto& folder : relist->folders) {
        const auto parent = places.find(folder->path().parent_path());
        folders.push_back({folder->path(), folder->fileId(), parent == places.end() ? SIZE_MAX : parent->second});
        places.emplace(folder->path(), places.size());
    }
    relist_ = relist;
    // The worker sees paths and settings only: the nodes belong to the main thread.
    services_.walkQueue.async([this, alive = alive_.watch(), weak = std::weak_ptr(relist),
                               folders = std::move(folders), settings = TreeSettings::read(services_.defaults),
                               &queue = services_.mainQueue] {
        std::vector<std::optional<FileNode::Listing>> listings;
        listings.reserve(folders.size());
        for (const auto& folder : folders) {
            try {
                const auto* parent = folder.parent == SIZE_MAX ? nullptr : &listings[folder.parent];
                const auto path = parent && *parent ? whereNow(folder, **parent) : folder.path;
                listings.emplace_back(FileNode::list(path, settings));
            } catch (const std::exception&) {
                listings.emplace_back();  // left as it was
            }
        }
        queue.post([this, alive, weak, listings = std::move(listings)]() mutable {
            const auto relist = weak.lock();
            if (alive.expired() || !relist || relist != relist_) return;
            relist->listings = std::move(listings);
            runGuarded([&] { takeRelisted(relist); }, "relisted folders");
        });
    });
}

void SidebarController::takeRelisted(const std::shared_ptr<Relist>& relist) {
    if (relist != relist_) return;
    // Another root shows its own listing; a rename in place holds the tree until it ends.
    if (root_->root() != relist->root) {
        relist_.reset();
        return;
    }
    if (renaming_) {
        relist_.reset();
        refreshAfterRename_ = true;
        return;
    }
    if (auto selected = tree_->selectedNode()) relist->selected = std::move(selected);
    const auto context = root_->treeContext();
    const bool restoring = expansion_->restoringTree();
    expansion_->setRestoringTree(true);
    const auto end = std::chrono::steady_clock::now() + services_.relistSlice;
    do {
        const auto at = relist->next++;
        auto& listing = relist->listings[at];
        if (!listing) continue;
        const auto& folder = relist->folders[at];
        folder->apply(*listing, context);
        listing.reset();
        tree_->syncFolder(*folder);
    } while (relist->next < relist->folders.size() && std::chrono::steady_clock::now() < end);
    expansion_->setRestoringTree(restoring);
    // A selected row that moved is selected again.
    if (relist->selected && !tree_->selectedRow())
        if (const auto row = tree_->rowOf(*relist->selected)) tree_->select(*row);

    if (relist->next < relist->folders.size()) {
        services_.mainQueue.post([this, alive = alive_.watch(), weak = std::weak_ptr(relist)] {
            const auto relist = weak.lock();
            if (alive.expired() || !relist) return;
            runGuarded([&] { takeRelisted(relist); }, "relisted folders");
        });
        return;
    }
    relist_.reset();
    expansion_->setRestoringTree(true);
    tree_->forgetGone();
    expansion_->setRestoringTree(restoring);
    relistEnded(relist->selected);
}

void SidebarController::relistEnded(const std::shared_ptr<FileNode>& selected) {
    expansion_->saveTreeState();
    const auto row = selected ? tree_->rowOf(*selected) : std::nullopt;
    if (row)
        tree_->select(*row);
    else
        root_->revealDocument(false);
}

}  // namespace tovra
