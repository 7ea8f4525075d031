// FileNode.hpp - one folder or file of the sidebar's folder tree. A folder lists itself lazily,
// one level at a time, and a relisting keeps the node of every item that still exists, also
// after a rename or a replacement, so the view keeps expansion and selection per node.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tovra {

struct TreeContext;
struct TreeSettings;

class FileNode {
public:
    /// The file system's identity of an item: it survives a rename, not a replacement.
    struct Identifier {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identifier&) const = default;
    };
    using Children = std::vector<std::shared_ptr<FileNode>>;

    /// A folder's items as list() read them, in the tree's order. Plain data: made on any
    /// thread, taken in by apply() on the main thread.
    struct Listing {
        struct Item {
            std::filesystem::path path;
            std::string name;
            bool folder = false;
            /// The filter admits it; an item it does not is listed only when made from the sidebar.
            bool admitted = false;
            std::optional<Identifier> id;
        };
        std::vector<Item> items;
    };

    /// A node for the item at `path`; a folder node (`isDirectory`) is unlisted until load().
    FileNode(std::filesystem::path path, bool isDirectory);
    FileNode(const FileNode&) = delete;
    FileNode& operator=(const FileNode&) = delete;

    /// Where the item is now; follows renames and moves found by load().
    const std::filesystem::path& path() const noexcept { return path_; }
    bool isDirectory() const noexcept { return isDirectory_; }
    /// Nothing until listed; empty for an empty or unreadable folder.
    const std::optional<Children>& children() const noexcept { return children_; }
    const std::optional<Identifier>& fileId() const noexcept { return fileId_; }

    /// Lists the folder one level deep, without following links: folders always, other items
    /// when the filter admits them, hidden (dot) names only when the settings show them.
    /// Sorted folders first, then by name or by date, newest first. Existing nodes are kept:
    /// the same item by identity and name, then by identity (renamed), then by name (replaced).
    void load(const TreeContext& context);
    /// Reads `folder` as load() does, without touching any node: safe on any thread.
    static Listing list(const std::filesystem::path& folder, const TreeSettings& settings);
    /// Takes in a listing of this folder made by list(), keeping nodes as load() does.
    void apply(const Listing& listing, const TreeContext& context);
    /// Whether the folder holds a subfolder (hidden ones count only when shown); taken from the
    /// children when listed, otherwise scanned once and remembered.
    bool holdsFolders(const TreeContext& context);
    /// Forgets the remembered holdsFolders answer of this node and of every listed folder below
    /// it, for all of them (`changed` empty) or for those whose path, links resolved, is in it.
    void forgetFolders(const std::optional<std::set<std::filesystem::path>>& changed);
    /// The listed folders below this node, in pre-order; never the node itself.
    std::vector<std::shared_ptr<FileNode>> loadedDescendants() const;

private:
    void moveTo(const std::filesystem::path& path);

    std::filesystem::path path_;
    const bool isDirectory_;
    std::optional<Children> children_;
    std::optional<Identifier> fileId_;
    std::optional<bool> folders_;
};

}  // namespace tovra
