// FileTree.hpp - the sidebar's folder tree on screen: a list view over a tree model whose rows
// are the root folder's header and the nodes of the folder model. Each listed folder has its
// own list of rows, brought up to date by splices, so rows keep their expansion and selection
// while the folders are listed again.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "folders/TreeExpansion.hpp"
#include "folders/TreePort.hpp"
#include "notes/TagList.hpp"

namespace Gtk {
class Widget;
}

namespace tovra {

class FileNode;
struct TreeContext;

class FileTree final : public TreePort {
public:
    struct Hooks {
        /// The root node shown; null: the tree is empty.
        std::function<std::shared_ptr<FileNode>()> root;
        /// What listing a folder needs.
        std::function<TreeContext()> context;
        /// The tree lists folders only (the notes list shows the documents).
        std::function<bool()> listView;
        /// The user expanded or collapsed a row.
        std::function<void(TreeExpansion::Item, bool expanded)> expansionChanged;
        /// A row was clicked, or activated with Return; see nodeAt(). `command`: Ctrl was held.
        std::function<void(std::size_t row, bool command)> clicked;
        std::function<void(std::size_t row, bool command)> activated;
        /// Ctrl+Delete or Ctrl+BackSpace: the selection goes to the Trash.
        std::function<void()> trash;
        /// Space: the selected file's preview; false when it took nothing (the key goes on).
        std::function<bool()> quickLook;
        /// A right click on a row (none: on empty space) at `x`, `y` of the list view.
        std::function<void(std::optional<std::size_t> row, double x, double y)> contextMenu;
        /// The file a drag from the row carries; none: the row cannot be dragged.
        std::function<std::optional<std::filesystem::path>(std::size_t row)> dragged;
        /// The tag index shown as the Tags group below the root; null: no group.
        std::function<const TagList*()> tags;
    };

    explicit FileTree(Hooks hooks);
    ~FileTree() override;
    FileTree(const FileTree&) = delete;
    FileTree& operator=(const FileTree&) = delete;

    /// The list view (to be put in a scroller).
    Gtk::Widget& widget();

    /// Shows the current root anew: every row collapsed, none selected.
    void reload();
    /// Brings the rows of every listed folder up to date with its node's children.
    void syncListed();
    /// Brings the rows of one folder up to date with its node's children, when they are shown.
    void syncFolder(const FileNode& folder);
    /// Forgets the rows of nodes no longer in the tree, once folders were synced one by one.
    void forgetGone();

    /// A new root's first level is still coming in by turns. Every call that takes or gives a
    /// row position (but the root's, the first) takes the rest at once.
    bool filling() const;

    /// The selected row, if any.
    std::optional<std::size_t> selectedRow() const;
    /// The node of the selected row; null for none or a header.
    std::shared_ptr<FileNode> selectedNode() const;
    /// The node shown in `row`, and whether it is the root's header row.
    std::shared_ptr<FileNode> nodeAt(std::size_t row, bool* header = nullptr) const;
    std::size_t rowCount() const;
    bool hasFocus() const;
    void grabFocus();
    /// The row under `x`, `y` of the list view; none over empty space.
    std::optional<std::size_t> rowAt(double x, double y) const;
    /// The widget that shows `row` now, if it is on screen.
    Gtk::Widget* rowWidget(std::size_t row) const;

    bool rootExpanded() const override;
    void setRootExpanded(bool expanded) override;
    bool isExpanded(const FileNode& node) const override;
    void expand(const FileNode& node) override;
    void collapse(const FileNode& node);
    std::optional<std::size_t> rowOf(const FileNode& node) const override;
    void select(std::size_t row) override;
    void deselectAll() override;
    void scrollTo(std::size_t row) override;
    std::vector<std::shared_ptr<FileNode>> collapsedFolders() const override;
    std::optional<std::filesystem::path> selectedTaggedFile() const override;
    void expandTags() override;

    // The Tags group.

    /// The row of the Tags group's header; none while the group is not shown.
    std::optional<std::size_t> tagsRow() const;
    bool tagsExpanded() const;
    /// The tag shown in `row`, if that row is a tag.
    std::shared_ptr<const TagList::Node> tagAt(std::size_t row) const;
    /// The note of `row` when it is a note listed under a tag.
    std::optional<std::filesystem::path> taggedFileAt(std::size_t row) const;
    /// The row of the tag, when its parents are open.
    std::optional<std::size_t> rowOfTag(const TagList::Node& tag) const;
    bool isTagExpanded(const TagList::Node& tag) const;
    void setTagExpanded(const TagList::Node& tag, bool expanded);
    /// Opens or closes any row but the root's (tags and folders alike).
    void toggle(std::size_t row);
    /// Shows the index's tree anew; tags open before (matched without case) are opened again.
    void reloadTags();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovra
