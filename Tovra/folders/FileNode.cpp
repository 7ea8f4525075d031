// FileNode.cpp - listing with opendir and statx (links never followed), the three matching
// passes that keep nodes, and the sort.
#include "folders/FileNode.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/FolderWalk.hpp"
#include "platform/UniqueFd.hpp"
#include "folders/NameOrder.hpp"
#include "folders/TreeContext.hpp"
#include "folders/TreeMade.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using Stamp = std::tuple<std::int64_t, std::uint32_t>;

// Lists one folder level at a time and fits each new listing onto the nodes already there. list
// reads and sorts a folder into plain data without touching a node; apply drops items that aren't
// to be shown and matches the rest to old nodes; load runs the two in a row. A node's children_ is
// unset until its first apply, and other methods depend on that: holdsFolders may scan the disk
// only then, and loadedDescendants uses it to tell which folders are listed.
struct Entry {
    fs::path path;
    std::string name;
    bool folder = false;
    bool admitted = false;
    std::optional<FileNode::Identifier> id;
    std::optional<Stamp> date;
};

bool hidden(const char* name) { return name[0] == '.'; }

// Calls `visit(dir, entry)` for every entry of the folder but "." and ".."; false when the folder
// cannot be opened.
template <class Visit>
bool eachEntry(const fs::path& folder, Visit&& visit) {
    FolderStream dir(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir) return false;
    while (const struct dirent* entry = dir.next())
        if (!visit(dir.fd(), *entry)) break;
    return true;
}

// The result of eachEntry is dropped, so a folder that can't be opened reads as an empty one.
std::vector<Entry> readFolder(const fs::path& folder, const TreeSettings& settings) {
    std::vector<Entry> entries;
    eachEntry(folder, [&](int dirFd, const struct dirent& item) {
        if (hidden(item.d_name) && !settings.showHidden) return true;
        Entry entry;
        entry.path = folder / item.d_name;
        entry.name = item.d_name;
        struct ::statx st {};
        const unsigned wanted = STATX_TYPE | STATX_INO | STATX_MTIME | STATX_BTIME;
        // When this fails the entry stays, as a non-folder without identity or date. Each field is
        // also checked against stx_mask, since a file system may not supply it, birth time for
        // one.
        if (::statx(dirFd, item.d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, wanted, &st) == 0) {
            // No packages here: every real folder is a folder; a link to one is not.
            entry.folder = (st.stx_mask & STATX_TYPE) && S_ISDIR(st.stx_mode);
            if (st.stx_mask & STATX_INO)
                entry.id = FileNode::Identifier{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
            const bool created = settings.sort == TreeSettings::Sort::created;
            const unsigned dateBit = created ? STATX_BTIME : STATX_MTIME;
            const auto& stamp = created ? st.stx_btime : st.stx_mtime;
            if (st.stx_mask & dateBit) entry.date = Stamp{stamp.tv_sec, stamp.tv_nsec};
        }
        // The items made from the sidebar are main-thread state: apply() looks them up.
        static const TreeMade none;
        // Items the filter rejects are still returned, marked as not admitted, because apply may
        // show them after looking in context.made.
        entry.admitted = entry.folder || treeShows(entry.path, settings, none);
        entries.push_back(std::move(entry));
        return true;
    });
    return entries;
}

}  // namespace

FileNode::FileNode(fs::path path, bool isDirectory) : path_(std::move(path)), isDirectory_(isDirectory) {}

FileNode::Listing FileNode::list(const fs::path& folder, const TreeSettings& settings) {
    auto entries = readFolder(folder, settings);
    // Sorted here, off the main thread: folders first, then by date or by name.
    struct Row {
        // Points into `entries`, which must not grow from here on; sorting moves the rows, not the
        // entries.
        Entry* entry;
        std::string key;
    };
    const NameOrder order;
    std::vector<Row> rows;
    rows.reserve(entries.size());
    for (auto& entry : entries) rows.push_back({&entry, order.key(entry.name)});
    const bool byName = settings.sort == TreeSettings::Sort::name;
    std::stable_sort(rows.begin(), rows.end(), [byName](const Row& a, const Row& b) {
        if (a.entry->folder != b.entry->folder) return a.entry->folder;
        // Newest first: with stamps of (seconds, nanoseconds), (100, 5) comes before (100, 2), and
        // that before (99, 900). Equal dates, or two items without one, go on to the name.
        if (!byName && a.entry->date != b.entry->date) {
            // An item without a date sorts as the distant past: after every dated one.
            if (!a.entry->date || !b.entry->date) return a.entry->date.has_value();
            return *a.entry->date > *b.entry->date;
        }
        if (a.key != b.key) return a.key < b.key;
        // Names with equal keys are ordered by their bytes, so the order doesn't hang on how the
        // folder was read.
        return a.entry->name < b.entry->name;
    });
    Listing listing;
    listing.items.reserve(rows.size());
    for (auto& row : rows) {
        auto& entry = *row.entry;
        listing.items.push_back({std::move(entry.path), std::move(entry.name), entry.folder, entry.admitted, entry.id});
    }
    return listing;
}

void FileNode::load(const TreeContext& context) { apply(list(path_, TreeSettings::read(context.defaults)), context); }

void FileNode::apply(const Listing& listing, const TreeContext& context) {
    std::vector<const Listing::Item*> entries;
    entries.reserve(listing.items.size());
    for (const auto& item : listing.items)
        if (item.admitted || context.made.contains(item.path)) entries.push_back(&item);

    // Match the listed items to the nodes of the last listing, each node taken at most once:
    // in each pass an item takes the first node of the last listing, in its order, that passes.
    const Children old = children_.value_or(Children{});
    std::vector<std::shared_ptr<FileNode>> slots(entries.size());
    std::vector<bool> taken(old.size(), false);
    std::vector<std::string> oldNames;
    oldNames.reserve(old.size());
    for (const auto& node : old) oldNames.push_back(node->path_.filename().string());
    // Keys of the three passes: identity and name, identity alone, name alone; each with the
    // folder flag. An item without an identity has no key in the first two.
    const auto key = [](int pass, const std::optional<Identifier>& id, const std::string& name, bool folder)
        -> std::optional<std::string> {
        // For a folder "a" with device 5 and inode 12 the keys are "d5:12/a", then "d5:12", then
        // "d/a". The leading letter keeps a file from taking over a folder's node, whose
        // isDirectory_ can't change.
        std::string result = folder ? "d" : "f";
        if (pass < 2) {
            if (!id) return std::nullopt;
            result += std::to_string(id->device) + ":" + std::to_string(id->inode);
        }
        if (pass != 1) result += "/" + name;
        return result;
    };
    // Identity goes before name so that items keep their nodes when names are swapped. If inode 1
    // was "a" and 2 was "b", and now 1 is "b" and 2 is "a", the first pass finds nothing and the
    // second follows the inodes. A file replaced by another inode under the same name is left to
    // the third.
    for (int pass = 0; pass < 3 && !old.empty(); ++pass) {
        // A queue per key, as several hard links to one file share an identity.
        std::unordered_map<std::string, std::deque<std::size_t>> candidates;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (!taken[i])
                if (const auto k = key(pass, old[i]->fileId_, oldNames[i], old[i]->isDirectory_))
                    candidates[*k].push_back(i);
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (slots[e]) continue;
            const auto k = key(pass, entries[e]->id, entries[e]->name, entries[e]->folder);
            if (!k) continue;
            const auto found = candidates.find(*k);
            if (found == candidates.end()) continue;
            auto& queue = found->second;
            while (!queue.empty() && taken[queue.front()]) queue.pop_front();
            if (queue.empty()) continue;
            taken[queue.front()] = true;
            slots[e] = old[queue.front()];
            queue.pop_front();
        }
    }

    Children children;
    children.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = *entries[i];
        auto node = std::move(slots[i]);
        if (node) {
            if (entry.id) node->fileId_ = entry.id;
            if (node->path_ != entry.path) node->moveTo(entry.path);
        } else {
            node = std::make_shared<FileNode>(entry.path, entry.folder);
            node->fileId_ = entry.id;
        }
        children.push_back(std::move(node));
    }
    // Set even for an empty listing, which marks the folder as listed, and before the callback so
    // that it finds the new children in place.
    children_ = std::move(children);
    if (context.listed) context.listed(path_);
}

// Listed children win over the remembered answer. A scan's answer stays until forgetFolders clears
// it, also when the folder couldn't be opened, so a change of the hidden setting needs that call.
bool FileNode::holdsFolders(const TreeContext& context) {
    if (children_)
        return std::any_of(children_->begin(), children_->end(), [](const auto& child) { return child->isDirectory_; });
    if (folders_) return *folders_;
    const bool showHidden = TreeSettings::read(context.defaults).showHidden;
    bool found = false;
    eachEntry(path_, [&](int dirFd, const struct dirent& item) {
        if (hidden(item.d_name) && !showHidden) return true;
        // d_type saves a stat per entry; some file systems report DT_UNKNOWN, and only then is the
        // item looked up. A link is not followed and doesn't count as a folder.
        bool folder = item.d_type == DT_DIR;
        if (item.d_type == DT_UNKNOWN) {
            struct ::stat st {};
            folder = ::fstatat(dirFd, item.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        found = folder;
        return !found;
    });
    folders_ = found;
    return found;
}

void FileNode::forgetFolders(const std::optional<std::set<fs::path>>& changed) {
    if (!changed) {
        folders_.reset();
    } else {
        std::error_code error;
        // `changed` holds paths with links resolved, so this one is resolved too; a path that
        // can't be, for instance because the folder is gone, is compared as it stands.
        auto resolved = fs::canonical(path_, error);
        if (error) resolved = path_;
        if (changed->count(resolved)) folders_.reset();
    }
    if (!children_) return;
    // Unlisted child folders are visited as well: they are the ones that use a remembered answer.
    for (const auto& child : *children_)
        if (child->isDirectory_) child->forgetFolders(changed);
}

std::vector<std::shared_ptr<FileNode>> FileNode::loadedDescendants() const {
    std::vector<std::shared_ptr<FileNode>> result;
    if (!children_) return result;
    for (const auto& child : *children_) {
        if (!child->children_) continue;
        result.push_back(child);
        const auto below = child->loadedDescendants();
        result.insert(result.end(), below.begin(), below.end());
    }
    return result;
}

void FileNode::moveTo(const fs::path& path) {
    path_ = path;
    if (!children_) return;
    for (const auto& child : *children_) child->moveTo(path / child->path_.filename());
}

}  // namespace tovra
