// TreeExpansion.cpp
#include "folders/TreeExpansion.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "folders/FileNode.hpp"
#include "folders/Paths.hpp"
#include "folders/RootFolder.hpp"
#include "folders/TreePort.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra {

namespace {

// The whole value, when every entry is an array of strings; otherwise it counts as absent.
std::optional<json> treeExpanded(const Defaults& defaults) {
    auto value = defaults.get(keys::treeExpanded);
    if (!value.is_object()) return std::nullopt;
    for (const auto& [key, entry] : value.items()) {
        if (!entry.is_array()) return std::nullopt;
        // This check lets savedTree and saveTreeState convert an entry to a vector of strings
        // without a type error from the JSON library.
        for (const auto& item : entry)
            if (!item.is_string()) return std::nullopt;
    }
    return value;
}

// The text under which the preferences keep a path: they hold UTF-8 only.
std::string keyOf(const fs::path& path) { return validUtf8(path.string()); }

// Marks the rows changed meanwhile as the sidebar's own; a reload may have marked them already.
class Restoring {
public:
    // Reads the flag before raising it. When a reload has already set it, the destructor puts back
    // true, so the inner scope does not end the outer one's protection early.
    explicit Restoring(TreeExpansion& expansion) : expansion_(expansion), before_(expansion.restoringTree()) {
        expansion_.setRestoringTree(true);
    }
    ~Restoring() { expansion_.setRestoringTree(before_); }
    Restoring(const Restoring&) = delete;
    Restoring& operator=(const Restoring&) = delete;

private:
    TreeExpansion& expansion_;
    const bool before_;
};

}  // namespace

TreeExpansion::TreeExpansion(Defaults& defaults, RootFolder& root, TreePort& port, ExpansionHooks hooks)
    : defaults_(defaults), root_(root), port_(port), hooks_(std::move(hooks)) {}

std::optional<std::vector<std::string>> TreeExpansion::savedTree() const {
    const auto& root = root_.root();
    if (!root) return std::nullopt;
    const auto all = treeExpanded(defaults_);
    if (!all) return std::nullopt;
    const auto entry = all->find(keyOf(root->path()));
    if (entry == all->end()) return std::nullopt;
    return entry->get<std::vector<std::string>>();
}

std::vector<fs::path> TreeExpansion::savedFolders() const {
    std::vector<fs::path> folders;
    // Skips "", which marks a collapsed root row and names no folder. Using root() unchecked is
    // fine inside the loop: savedTree returns entries only when there is a root.
    for (const auto& entry : savedTree().value_or(std::vector<std::string>{}))
        if (!entry.empty()) folders.push_back(root_.root()->path() / entry);
    return folders;
}

void TreeExpansion::saveTreeState() {
    const auto& root = root_.root();
    if (restoring_ || !root) return;
    // Starts from the whole stored object, since the set below replaces the value in full; entries
    // of other roots are carried over this way.
    json all = treeExpanded(defaults_).value_or(json::object());
    const auto key = keyOf(root->path());
    const auto saved = all.contains(key) ? all[key].get<std::vector<std::string>>() : std::vector<std::string>{};
    // Dereferences the result of below() unchecked, so it may be given only nodes that lie under
    // the root.
    const auto relative = [&](const FileNode& node) { return keyOf(*below(node.path(), root->path())); };

    std::vector<std::string> result;
    if (port_.rootExpanded()) {
        for (const auto& node : root->loadedDescendants())
            if (node->isDirectory() && port_.isExpanded(*node)) result.push_back(relative(*node));
        if (hooks_.listView && hooks_.listView()) {
            // The list view shows folders only: saved folders in parts of the tree not shown now
            // keep their entries, those shown collapsed lose them.
            std::set<std::string> hidden;
            for (const auto& node : port_.collapsedFolders()) hidden.insert(relative(*node));
            std::set<std::string> merged(result.begin(), result.end());
            // With a expanded, b shown collapsed and a, b and c/d saved, the result is a and c/d:
            // b is dropped as hidden, and c/d stays because the view says nothing about it.
            for (const auto& entry : saved)
                if (!entry.empty() && !hidden.count(entry)) merged.insert(entry);
            result.assign(merged.begin(), merged.end());
        }
    } else {
        // Under a collapsed root the earlier list is kept behind the marker: "a", "a/b" becomes
        // "", "a", "a/b". An old "" is left out, so saving twice does not double it.
        result.push_back("");
        for (const auto& entry : saved)
            if (!entry.empty()) result.push_back(entry);
    }
    all[key] = result;
    defaults_.set(keys::treeExpanded, all);
}

void TreeExpansion::restoreTreeState() {
    if (!root_.root()) return;
    const auto saved = savedTree().value_or(std::vector<std::string>{});
    // From here to the end of the method, row events that come back through itemExpanded and
    // itemCollapsed save nothing; otherwise a half-restored tree could replace the saved one.
    const Restoring restoring(*this);
    // A root without saved state has no "" either, so it opens expanded.
    port_.setRootExpanded(std::find(saved.begin(), saved.end(), "") == saved.end());
    // This window's own choice wins over the stored preference, which another window may have
    // changed since.
    const bool open = tagsOpen_.value_or(defaults_.get(keys::tagsSectionExpanded));
    if (open && defaults_.find(keys::showTagsSection).value_or(false)) port_.expandTags();
    expandFolders(savedFolders());
}

void TreeExpansion::expandFolders(std::vector<fs::path> folders) {
    const auto root = root_.root();
    if (!root) return;
    // A parent's path is always shorter than its child's, so ordering by length puts /r/a before
    // /r/a/b. Folders of equal length keep the order they came in.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const fs::path& a, const fs::path& b) { return a.native().size() < b.native().size(); });
    const auto context = root_.treeContext();
    for (const auto& folder : folders) {
        const auto inside = below(standardized(folder), root->path());
        if (!inside || inside->empty()) continue;
        auto node = root;
        for (const auto& part : *inside) {
            if (!node->children()) node->load(context);
            const auto& children = *node->children();
            const auto child = std::find_if(children.begin(), children.end(), [&](const auto& c) {
                // Saved entries went through keyOf, so a name that is not valid UTF-8 matches only
                // when both sides are converted the same way.
                return c->isDirectory() && keyOf(c->path().filename()) == keyOf(part);
            });
            // Stops at the deepest folder that still exists: for a/b/c with b gone, `node` stays
            // at a, and a is expanded. If even the first part is missing, `node` is still the root
            // and nothing is expanded.
            if (child == children.end()) break;
            node = *child;
        }
        if (node != root) port_.expand(*node);
    }
    root_.revealDocument(true);
}

void TreeExpansion::itemExpanded(Item item, bool inFileTree) {
    if (item == Item::tags) {
        if (!restoring_) {
            tagsOpen_ = true;
            defaults_.set(keys::tagsSectionExpanded, true);
        }
        if (hooks_.refreshTags) hooks_.refreshTags();
    }
    // Opening the root row brings back the folders that were kept while it was collapsed. The
    // guard ends with this block, before the save below, which would otherwise be skipped and
    // leave the "" marker in place.
    if (item == Item::rootHeader && !restoring_ && root_.root() && savedTree()) {
        const Restoring restoring(*this);
        expandFolders(savedFolders());
    }
    if (inFileTree) saveTreeState();
}

void TreeExpansion::itemCollapsed(Item item, bool inFileTree) {
    // A collapse made by the sidebar itself during a restore does not count as the user's choice,
    // so neither this window's value nor the preference changes.
    if (item == Item::tags && !restoring_) {
        tagsOpen_ = false;
        defaults_.set(keys::tagsSectionExpanded, false);
    }
    if (inFileTree) saveTreeState();
}

}  // namespace tovra
