// SidebarTags.cpp - the Tags group below the root folder's tree: its index, rows kept open
// across rebuilds, and a tag asked for before the index holds it.
#include "sidebar/SidebarTags.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "folders/TreeExpansion.hpp"
#include "platform/Guarded.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "sidebar/FileTree.hpp"

namespace tovra {

namespace {

/// At most this many tags are scrolled into view below the group's header.
constexpr std::size_t kRevealedTags = 6;

}  // namespace

SidebarTags::SidebarTags(TagList::Services services, Gtk::Widget& column, FileTree& tree, TreeExpansion& expansion,
                         SidebarTagsHooks hooks)
    : defaults_(services.defaults),
      column_(column),
      tree_(tree),
      expansion_(expansion),
      hooks_(std::move(hooks)),
      tags_(std::make_unique<TagList>(services, static_cast<TagListPort&>(*this))) {
    // Coming on screen (the column shown, its tab chosen) is a chance to read the tags.
    column_.signal_map().connect([this] {
        held_ = false;
        runGuarded([this] { tags_->refreshIfStale(false); }, "tags on map");
    });
}

SidebarTags::~SidebarTags() = default;

const TagList* SidebarTags::shown() const { return defaults_.find(keys::showTagsSection).value_or(false) ? tags_.get() : nullptr; }

std::optional<std::filesystem::path> SidebarTags::rootFolder() const { return hooks_.rootFolder(); }

bool SidebarTags::visible() const { return !held_ && onScreen(); }

bool SidebarTags::applicationActive() const { return !hooks_.applicationActive || hooks_.applicationActive(); }

bool SidebarTags::onScreen() const {
    // The column is mapped only while its window is shown, its tab chosen and the column open.
    return column_.get_mapped() && hooks_.filesShown() && defaults_.find(keys::showTagsSection).value_or(false) && tree_.tagsExpanded();
}

void SidebarTags::opened() {
    if (applyingRoot_) return;
    // Opened by the user: read at once.
    held_ = false;
    tags_->refreshIfStale(false);
}

void SidebarTags::filesChanged() {
    tags_->invalidate();
    tags_->refreshIfStale(true);
}

void SidebarTags::rootApplied() {
    tags_->invalidate();
    if (!column_.get_mapped()) {
        tags_->refreshIfStale(false);
        return;
    }
    // The old root's tags go at once; reading the new root's waits until its first level is in
    // and drawn, so that the index's threads do not hold up those frames.
    held_ = true;
    tags_->refreshIfStale(false);
    column_.add_tick_callback([this, alive = alive_.watch()](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (tree_.filling()) return true;
        // Ticks come before the frame's layout and paint; the idle after them.
        Glib::signal_idle().connect_once([this, alive] {
            if (alive.expired() || !held_) return;
            held_ = false;
            runGuarded([this] { tags_->refreshIfStale(false); }, "tags after the first frame");
        });
        return false;
    });
}

void SidebarTags::tagsChanged() {
    if (auto* list = hooks_.listView() ? hooks_.noteList() : nullptr) {
        if (list->source() && list->source()->kind == NoteList::Source::Kind::tag)
            list->reload(list->source(), true, true);
    }
    const bool restoring = expansion_.restoringTree();
    expansion_.setRestoringTree(true);
    tree_.reloadTags();
    expansion_.setRestoringTree(restoring);
    if (wantedTag_) {
        const auto tag = *wantedTag_;
        wantedTag_.reset();
        selectTag(tag);
    }
}

void SidebarTags::selectTag(const std::string& tag) {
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
        if (const auto parent = tags_->node(prefix)) tree_.setTagExpanded(*parent, true);
    }
    const auto row = tree_.rowOfTag(*node);
    if (!row) return;
    tree_.select(*row);
    if (hooks_.listView()) {
        listTag(node->path);
    } else {
        // Its notes show under it.
        tree_.setTagExpanded(*node, true);
    }
    tree_.scrollTo(*row);
}

void SidebarTags::revealTags() {
    tree_.expandTags();
    const auto row = tree_.tagsRow();
    if (!row) return;
    const auto below = std::min(tags_->roots().size(), kRevealedTags);
    const auto last = tree_.rowCount() - 1;
    tree_.scrollTo(std::min(*row + below, last));
    tree_.scrollTo(*row);
}

bool SidebarTags::activate(std::size_t row, bool command) {
    if (tree_.tagsRow() == row) {
        tree_.toggle(row);
        return true;
    }
    if (const auto tag = tree_.tagAt(row)) {
        if (hooks_.listView()) {
            listTag(tag->path);
        } else {
            tree_.toggle(row);
        }
        return true;
    }
    if (const auto file = tree_.taggedFileAt(row)) {
        hooks_.open(*file, command);
        return true;
    }
    return false;
}

void SidebarTags::listTag(const std::string& tag) {
    if (auto* list = hooks_.noteList()) list->reload(NoteList::Source::ofTag(tag), false, false);
}

}  // namespace tovra
