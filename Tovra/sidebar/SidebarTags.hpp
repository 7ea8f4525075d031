// SidebarTags.hpp - the Tags group below the root folder's tree: its index, rows kept open
// across rebuilds, a tag asked for before the index holds it, and the hold on reading a new
// root's tags until its first rows are on screen.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "notes/NoteList.hpp"
#include "notes/TagList.hpp"
#include "platform/AliveToken.hpp"

namespace Gtk {
class Widget;
}

namespace tovra {

class Defaults;
class FileTree;
class TreeExpansion;

/// What the Tags group asks of the sidebar that owns it.
struct SidebarTagsHooks {
    /// The root folder's path; nothing without one.
    std::function<std::optional<std::filesystem::path>()> rootFolder;
    /// The sidebar shows its files (not the outline or the search).
    std::function<bool()> filesShown;
    /// The file view is the notes list.
    std::function<bool()> listView;
    /// The notes list, if the sidebar has one.
    std::function<NoteList*()> noteList;
    /// Opens a tagged note, in a window of its own when `command`.
    std::function<void(const std::filesystem::path&, bool command)> open;
    /// Whether the application is active; none: it is.
    std::function<bool()> applicationActive;
};

/// One per sidebar. Main thread only.
class SidebarTags final : private TagListPort {
public:
    SidebarTags(TagList::Services services, Gtk::Widget& column, FileTree& tree, TreeExpansion& expansion,
                SidebarTagsHooks hooks);
    ~SidebarTags() override;
    SidebarTags(const SidebarTags&) = delete;
    SidebarTags& operator=(const SidebarTags&) = delete;

    TagList& index() { return *tags_; }
    /// The index the tree shows: none while the group is switched off.
    const TagList* shown() const;

    /// The tag index shows a new tree: the group's rows are made again, open tags kept open,
    /// and a tag asked for before is selected.
    void tagsChanged() override;
    /// Reveals and selects a tag; one the index does not hold yet is selected once it does.
    void selectTag(const std::string& tag);
    /// The tag waiting for the index.
    const std::optional<std::string>& wantedTag() const { return wantedTag_; }
    void revealTags();
    void refreshIfStale(bool soon) { tags_->refreshIfStale(soon); }
    /// The files changed: the index is read again soon.
    void filesChanged();
    /// The user opened the group: its tags are read at once, unless a root is being applied.
    void opened();
    /// A new root is being listed (`on`) or was applied; its tags are read once it is applied.
    void setApplyingRoot(bool on) { applyingRoot_ = on; }
    /// A new root was applied: its tags are read afresh.
    void rootApplied();
    /// Acts on a row of the Tags group; false when the row is none of its rows.
    bool activate(std::size_t row, bool command);

private:
    std::optional<std::filesystem::path> rootFolder() const override;
    bool visible() const override;
    bool applicationActive() const override;
    bool onScreen() const;
    /// The notes list shows the notes of `tag`.
    void listTag(const std::string& tag);

    Defaults& defaults_;
    Gtk::Widget& column_;
    FileTree& tree_;
    TreeExpansion& expansion_;
    SidebarTagsHooks hooks_;
    // A root is being applied; the tag index waits for the new root's first rows on screen.
    bool applyingRoot_ = false;
    bool held_ = false;
    std::unique_ptr<TagList> tags_;
    std::optional<std::string> wantedTag_;
    AliveToken alive_;
};

}  // namespace tovra
