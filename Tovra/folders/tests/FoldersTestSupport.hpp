// FoldersTestSupport.hpp - for the sidebar tests: a preferences store, a private main context
// with a manual clock, a walk queue and a watch budget, real folders, and a list view that
// keeps its rows in memory.
#pragma once

#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/SerialQueue.hpp"
#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"
#include "folders/FileNode.hpp"
#include "folders/TreeContext.hpp"
#include "folders/TreeMade.hpp"
#include "folders/TreePort.hpp"
#include "folders/WatchBudget.hpp"
#include "testing/SettingsHarness.hpp"

namespace tovra::test {

/// Everything a sidebar test builds on.
class SidebarHarness : public SettingsHarness {
public:
    explicit SidebarHarness(std::size_t watchBudget = 100000) : budget(watchBudget) {}
    ~SidebarHarness() {
        walkQueue.reset();  // its last walks post here
        drain();
    }

    TreeContext context() const { return {defaults, made}; }

    /// Turns the private context until `condition` holds or `limit` has passed.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            if (!g_main_context_iteration(mainContext(), FALSE)) g_usleep(2000);
        }
        return condition();
    }
    /// Lets the kernel's events arrive and be read, without moving the manual clock.
    void settle(std::chrono::milliseconds span = std::chrono::milliseconds(100)) {
        const auto end = std::chrono::steady_clock::now() + span;
        pumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, span + std::chrono::seconds(1));
    }

    std::unique_ptr<SerialQueue> walkQueue = std::make_unique<SerialQueue>();
    WatchBudget budget;
    TreeMade made;
};

/// The names of a node's children, in order.
inline std::vector<std::string> names(const FileNode& node) {
    std::vector<std::string> result;
    if (node.children())
        for (const auto& child : *node.children()) result.push_back(child->path().filename().string());
    return result;
}

/// The child of `node` named `name`, or null.
inline std::shared_ptr<FileNode> child(const FileNode& node, const std::string& name) {
    if (node.children())
        for (const auto& c : *node.children())
            if (c->path().filename() == name) return c;
    return nullptr;
}

/// A tree view in memory: row 0 is the root header, then the rows of the nodes under expanded
/// parents, as an outline view lays them out.
class FakeTreePort : public TreePort {
public:
    /// The root node the view shows (the model's current one).
    std::function<std::shared_ptr<FileNode>()> root;

    bool rootExpanded() const override { return rootOpen; }
    void setRootExpanded(bool expanded) override { rootOpen = expanded; }
    bool isExpanded(const FileNode& node) const override { return expanded.count(&node) != 0; }
    void expand(const FileNode& node) override {
        expanded.insert(&node);
        log.push_back("expand " + node.path().filename().string());
    }
    std::optional<std::size_t> rowOf(const FileNode& node) const override {
        const auto all = rows();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == &node) return i;
        return std::nullopt;
    }
    void select(std::size_t row) override { selected = row; }
    void deselectAll() override { selected.reset(); }
    void scrollTo(std::size_t row) override { scrolled = row; }
    std::vector<std::shared_ptr<FileNode>> collapsedFolders() const override {
        std::vector<std::shared_ptr<FileNode>> result;
        const auto top = root ? root() : nullptr;
        if (top && rootOpen) collect(*top, result);
        return result;
    }
    std::optional<std::filesystem::path> selectedTaggedFile() const override { return tagged; }
    void expandTags() override { ++tagsExpanded; }

    /// The nodes of the rows, in order; the root header's row holds the root node.
    std::vector<const FileNode*> rows() const {
        std::vector<const FileNode*> result;
        const auto top = root ? root() : nullptr;
        if (!top) return result;
        result.push_back(top.get());
        if (rootOpen) addRows(*top, result);
        return result;
    }

    bool rootOpen = true;
    std::set<const FileNode*> expanded;
    std::optional<std::size_t> selected;
    std::optional<std::size_t> scrolled;
    std::optional<std::filesystem::path> tagged;
    int tagsExpanded = 0;
    std::vector<std::string> log;

private:
    void addRows(const FileNode& node, std::vector<const FileNode*>& out) const {
        if (!node.children()) return;
        for (const auto& c : *node.children()) {
            out.push_back(c.get());
            if (isExpanded(*c)) addRows(*c, out);
        }
    }
    void collect(const FileNode& node, std::vector<std::shared_ptr<FileNode>>& out) const {
        if (!node.children()) return;
        for (const auto& c : *node.children()) {
            if (!c->isDirectory()) continue;
            if (isExpanded(*c))
                collect(*c, out);
            else
                out.push_back(c);
        }
    }
};

}  // namespace tovra::test
