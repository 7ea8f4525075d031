// SidebarController+Tags.cpp - the Tags group below the root folder's tree: its index, rows
// kept open across rebuilds, a tag asked for before the index holds it, and the delayed
// backlinks refresh that file changes share.
#include <gtkmm.h>

#include <algorithm>

#include "folders/FileNode.hpp"
#include "folders/RootFolder.hpp"
#include "folders/TreeExpansion.hpp"
#include "platform/Guarded.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"

namespace tovra {

namespace {

/// At most this many tags are scrolled into view below the group's header.
constexpr std::size_t kRevealedTags = 6;

}  // namespace

class SidebarController::TagsPort final : public TagListPort {
public:
    explicit TagsPort(SidebarController& sidebar) : sidebar_(sidebar) {}

    std::optional<std::filesystem::path> rootFolder() const override {
        const auto& node = sidebar_.root_ ? sidebar_.root_->root() : nullptr;
        return node ? std::optional(node->path()) : std::nullopt;
    }
    bool visible() const override { return !sidebar_.tagsHeld_ && sidebar_.tagsVisible(); }
    bool applicationActive() const override {
        return !sidebar_.hooks_.applicationActive || sidebar_.hooks_.applicationActive();
    }
    void tagsChanged() override { sidebar_.tagsChanged(); }

private:
    SidebarController& sidebar_;
};

void SidebarController::buildTags() {
    tagsPort_ = std::make_unique<TagsPort>(*this);
    tags_ = std::make_unique<TagList>(
        TagList::Services{.defaults = services_.defaults,
                          .scheduler = services_.scheduler,
                          .folderTags = services_.folderTags,
                          .buildQueue = &services_.walkQueue,
                          .mainQueue = &services_.mainQueue},
        *tagsPort_);
    // Coming on screen (the column shown, its tab chosen) is a chance to read the tags.
    view().signal_map().connect([this] {
        tagsHeld_ = false;
        runGuarded([this] { tags_->refreshIfStale(false); }, "tags on map");
    });
}

bool SidebarController::tagsVisible() const {
    // The column is mapped only while its window is shown, its tab chosen and the column open.
    auto& column = const_cast<SidebarController*>(this)->view();
    return column.get_mapped() && mode_ == SidebarMode::files &&
           services_.defaults.find(keys::showTagsSection).value_or(false) && tree_->tagsExpanded();
}

void SidebarController::tagsRootApplied() {
    tags_->invalidate();
    if (!view().get_mapped()) {
        tags_->refreshIfStale(false);
        return;
    }
    // The old root's tags go at once; reading the new root's waits until its first level is in
    // and drawn, so that the index's threads do not hold up those frames.
    tagsHeld_ = true;
    tags_->refreshIfStale(false);
    view().add_tick_callback([this, alive = std::weak_ptr(alive_)](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (tree_->filling()) return true;
        // Ticks come before the frame's layout and paint; the idle after them.
        Glib::signal_idle().connect_once([this, alive] {
            if (alive.expired() || !tagsHeld_) return;
            tagsHeld_ = false;
            runGuarded([this] { tags_->refreshIfStale(false); }, "tags after the first frame");
        });
        return false;
    });
}

void SidebarController::refreshTagsIfStale(bool soon) { tags_->refreshIfStale(soon); }

void SidebarController::tagsChanged() {
    if (notes_ && fileView_ == FileView::list) {
        auto& list = notes_->list();
        if (list.source() && list.source()->kind == NoteList::Source::Kind::tag) list.reload(list.source(), true, true);
    }
    const bool restoring = expansion_->restoringTree();
    expansion_->setRestoringTree(true);
    tree_->reloadTags();
    expansion_->setRestoringTree(restoring);
    if (wantedTag_) {
        const auto tag = *wantedTag_;
        wantedTag_.reset();
        selectTag(tag);
    }
}

void SidebarController::selectTag(const std::string& tag) {
    wantedTag_.reset();
    const auto node = tags_->node(tag);
    if (!node) {
        wantedTag_ = tag;
        return;
    }
    // Its parents are opened first, shortest first.
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= node->path.size();) {
        const auto slash = std::min(node->path.find('/', at), node->path.size());
        if (slash > at) parts.push_back(node->path.substr(at, slash - at));
        at = slash + 1;
    }
    std::string prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i ? "/" : "") + parts[i];
        if (const auto parent = tags_->node(prefix)) tree_->setTagExpanded(*parent, true);
    }
    const auto row = tree_->rowOfTag(*node);
    if (!row) return;
    tree_->select(*row);
    if (fileView_ == FileView::list) {
        listTag(node->path);
    } else {
        // Its notes show under it.
        tree_->setTagExpanded(*node, true);
    }
    tree_->scrollTo(*row);
}

void SidebarController::revealTags() {
    tree_->expandTags();
    const auto row = tree_->tagsRow();
    if (!row) return;
    const auto below = std::min(tags_->roots().size(), kRevealedTags);
    const auto last = tree_->rowCount() - 1;
    tree_->scrollTo(std::min(*row + below, last));
    tree_->scrollTo(*row);
}

bool SidebarController::activateTag(std::size_t row, bool command) {
    if (tree_->tagsRow() == row) {
        tree_->toggle(row);
        return true;
    }
    if (const auto tag = tree_->tagAt(row)) {
        if (fileView_ == FileView::list) {
            listTag(tag->path);
        } else {
            tree_->toggle(row);
        }
        return true;
    }
    if (const auto file = tree_->taggedFileAt(row)) {
        openInPlace(*file, command, false, true);
        return true;
    }
    return false;
}

void SidebarController::listTag(const std::string& tag) {
    if (notes_) notes_->list().reload(NoteList::Source::ofTag(tag), false, false);
}

void SidebarController::scheduleBacklinks() {
    if (!hooks_.refreshBacklinks || !services_.defaults.get(keys::showBacklinks)) return;
    // A later change puts the refresh off again, so a burst refreshes once.
    backlinks_ = ScopedTimer(services_.scheduler.after(services_.backlinksDelay, [this] {
        runGuarded([this] { hooks_.refreshBacklinks(); }, "backlinks refresh");
    }));
}

}  // namespace tovra
