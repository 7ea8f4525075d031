// TreePort.hpp - what the folder tree's logic asks of the list view that shows it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace tovra {

class FileNode;

/// The view of the sidebar's tree as the model sees it. The root folder has a row of its own
/// (the root header); its nodes' rows are below it. The view lists nodes through FileNode.
class TreePort {
public:
    virtual ~TreePort() = default;

    virtual bool rootExpanded() const = 0;
    virtual void setRootExpanded(bool expanded) = 0;
    virtual bool isExpanded(const FileNode& node) const = 0;
    virtual void expand(const FileNode& node) = 0;

    /// The node's row, when it has one (its parents are expanded).
    virtual std::optional<std::size_t> rowOf(const FileNode& node) const = 0;
    /// Selects exactly this row.
    virtual void select(std::size_t row) = 0;
    virtual void deselectAll() = 0;
    virtual void scrollTo(std::size_t row) = 0;

    /// The folder nodes among the rows shown now that could be expanded but are not.
    virtual std::vector<std::shared_ptr<FileNode>> collapsedFolders() const = 0;
    /// The file of the selected row when that row is a file listed under a tag.
    virtual std::optional<std::filesystem::path> selectedTaggedFile() const = 0;
    /// Opens the Tags group's row.
    virtual void expandTags() = 0;
};

}  // namespace tovra
