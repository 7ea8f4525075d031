// DocumentOutline.cpp
#include "folders/DocumentOutline.hpp"

#include <algorithm>

#include "document/PageSync.hpp"
#include "folders/Folding.hpp"
#include "folders/OutlinePort.hpp"

namespace tovra {

namespace {

// Keeps a tree of the document's headings in step with the page and drives the view through the
// port. outlineChanged takes in new headings: it either updates offsets in the shown nodes or
// builds a new tree, carries folds and selection over by key, and calls reindex so that
// markSection can go from an offset to a node and its parents. setFilter stores the query and
// feeds the last headings through outlineChanged again. The index points at nodes owned by
// headings_, so the two must change together.
void expandAll(OutlinePort& port, const HeadingNode::Nodes& nodes) {
    for (const auto& node : nodes) {
        if (node->children.empty()) continue;
        port.expand(*node);
        expandAll(port, node->children);
    }
}

}  // namespace

DocumentOutline::DocumentOutline(OutlinePort& port, OutlineHooks hooks) : port_(port), hooks_(std::move(hooks)) {}

const char* DocumentOutline::emptyTitle() const noexcept {
    if (!headings_.empty()) return nullptr;
    return query_.empty() ? "No Headings" : "No Results";
}

void DocumentOutline::outlineChanged(const std::vector<OutlineHeading>& headings,
                                     const std::optional<std::vector<std::int64_t>>& starts) {
    const auto origin = port_.scrollOrigin();
    if (starts) {
        sectionStarts_ = *starts;
    } else {
        // markSection searches these with upper_bound, so they must be in ascending order.
        sectionStarts_.clear();
        for (const auto& heading : headings) sectionStarts_.push_back(static_cast<std::int64_t>(heading.from));
        std::sort(sectionStarts_.begin(), sectionStarts_.end());
    }

    // Typing in a paragraph moves the offsets of the headings below it on nearly every key:
    // take the new offsets without touching the view.
    if (movesOffsetsOnly(headings)) {
        const auto nodes = preOrder(headings_);
        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->from = static_cast<std::int64_t>(headings[i].from);
        // shown_ is keyed by offset, so its old keys are stale now. The mark after it is forced
        // because current_ may be unchanged while the section around it has moved.
        reindex();
        markSection(current_, true, false);
        return;
    }

    std::optional<std::string> selectedKey;
    // Keys are taken from the old tree before headings_ is replaced: the rebuild makes new nodes,
    // so folds and selection can only be matched by key.
    const auto keys = headingKeys(headings_);
    if (const auto selected = port_.selectedHeading()) {
        for (const auto& [node, key] : keys)
            if (node == selected.get()) selectedKey = key;
    }
    // Folds are taken from the full tree only: while filtered every heading is open, and the
    // folds from before the filter come back when it is cleared.
    if (!filtered_) {
        foldedKeys_.clear();
        for (const auto& [node, key] : keys)
            if (!node->children.empty() && !port_.isExpanded(*node)) foldedKeys_.insert(key);
    }

    headings_ = HeadingNode::tree(headings);
    filtered_ = !query_.empty();
    if (filtered_) headings_ = filteredTree(headings_);

    port_.reload();
    // Everything is opened first and only known folds are closed again, so a heading whose key is
    // new starts open.
    expandAll(port_, headings_);
    const auto newKeys = headingKeys(headings_);
    if (!filtered_) {
        for (const auto& [node, key] : newKeys)
            if (foldedKeys_.count(key)) port_.collapse(*node, false);
    }

    reindex();
    if (hooks_.updateEmpty) hooks_.updateEmpty();
    markSection(current_, true, false);

    // markSection leaves the selection alone while the outline has the focus, so the user's
    // heading is selected again here.
    if (port_.hasFocus() && selectedKey) {
        for (const auto& [node, key] : newKeys) {
            if (key != *selectedKey) continue;
            if (const auto row = port_.rowOf(*node)) port_.select(*row);
            break;
        }
    }
    if (origin) port_.setScrollOrigin(*origin);
}

bool DocumentOutline::movesOffsetsOnly(const std::vector<OutlineHeading>& headings) const {
    // filtered_ can still be true with an empty query, just after the filter is cleared: the shown
    // tree is then the filtered copy and needs a full rebuild.
    if (!query_.empty() || filtered_ || headings.empty()) return false;
    const auto nodes = preOrder(headings_);
    if (nodes.size() != headings.size()) return false;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->level != headings[i].level || nodes[i]->text != headings[i].text) return false;
    return true;
}

void DocumentOutline::reindex() {
    shown_.clear();
    parents_.clear();
    const auto visit = [this](const auto& self, const HeadingNode::Nodes& nodes, HeadingNode* parent) -> void {
        for (const auto& node : nodes) {
            shown_[node->from] = node.get();  // a later heading at the same offset wins
            if (parent) parents_[node.get()] = parent;
            self(self, node->children, node.get());
        }
    };
    visit(visit, headings_, nullptr);
}

void DocumentOutline::markSection(std::int64_t offset, bool force, bool scroll) {
    if (!force && offset == current_) return;
    current_ = offset;
    if (!hooks_.shown || !hooks_.shown()) return;  // marked when the outline is shown
    if (port_.hasFocus()) return;

    // The section is the last start at or before the offset. With starts 0, 40 and 90, offset 40
    // puts upper_bound at 90 and so gives 40, while 39 gives 0; an offset before the first start
    // has no section.
    const auto after = std::upper_bound(sectionStarts_.begin(), sectionStarts_.end(), offset);
    const auto found = after == sectionStarts_.begin() ? shown_.end() : shown_.find(*(after - 1));
    if (found == shown_.end()) {
        port_.deselectAll();
        return;
    }
    // A heading inside a folded one, or filtered out, marks the nearest shown heading above it.
    const HeadingNode* node = found->second;
    auto row = port_.rowOf(*node);
    // Climbs from a heading without a row until a parent has one; top-level nodes have no entry in
    // parents_, which ends the loop.
    while (!row) {
        const auto parent = parents_.find(node);
        if (parent == parents_.end()) break;
        node = parent->second;
        row = port_.rowOf(*node);
    }
    if (!row) {
        port_.deselectAll();
        return;
    }
    if (port_.selectedRow() != row) port_.select(*row);
    if (scroll) port_.scrollTo(*row);
}

void DocumentOutline::setFilter(std::string_view text, const std::function<void()>& done) {
    if (hooks_.showFilter) hooks_.showFilter(text);
    query_ = words(fold(text));
    if (hooks_.documentOutline) {
        if (const auto* outline = hooks_.documentOutline()) outlineChanged(*outline);
    }
    if (done) done();
}

// Works bottom up: a heading stays when it holds every query word or when a heading below it
// stayed. Words match anywhere in the text, so "up" finds "Setup". Kept headings are copied,
// leaving the given tree untouched.
HeadingNode::Nodes DocumentOutline::filteredTree(const HeadingNode::Nodes& nodes) const {
    HeadingNode::Nodes result;
    for (const auto& node : nodes) {
        auto children = filteredTree(node->children);
        const auto text = fold(node->text);
        const bool matches = std::all_of(query_.begin(), query_.end(),
                                         [&](const std::string& word) { return text.find(word) != std::string::npos; });
        if (!matches && children.empty()) continue;
        auto copy = std::make_shared<HeadingNode>(node->level, node->text, node->from);
        copy->children = std::move(children);
        result.push_back(std::move(copy));
    }
    return result;
}

void DocumentOutline::expandAllHeadings() { expandAll(port_, headings_); }

void DocumentOutline::collapseAllHeadings() {
    for (const auto& node : headings_)
        if (!node->children.empty()) port_.collapse(*node, true);
}

}  // namespace tovra
