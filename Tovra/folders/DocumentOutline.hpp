// DocumentOutline.hpp - the sidebar's outline of the window's document: its headings as a tree
// that keeps what the user folded and selected across rebuilds, the section of the cursor
// highlighted, and a filter by words.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "folders/HeadingNode.hpp"

namespace tovra {

class OutlinePort;
struct OutlineHeading;

/// What the outline asks of the sidebar around it; each may be left empty.
struct OutlineHooks {
    /// The sidebar shows its outline mode now.
    std::function<bool()> shown;
    /// The last headings the page sent for the window's document; null without a document.
    std::function<const std::vector<OutlineHeading>*()> documentOutline;
    /// Show this text in the filter field, when the field holds another.
    std::function<void(std::string_view)> showFilter;
    /// The outline's rows changed: show the empty state that fits.
    std::function<void()> updateEmpty;
};

/// One window's outline. Main thread only.
class DocumentOutline {
public:
    DocumentOutline(OutlinePort& port, OutlineHooks hooks);
    DocumentOutline(const DocumentOutline&) = delete;
    DocumentOutline& operator=(const DocumentOutline&) = delete;

    /// The page's headings of the document, and their start offsets sorted when the caller has
    /// them (else they are taken from the headings). Headings that differ only in their offsets
    /// update the shown nodes in place; others rebuild the tree, keeping folded headings folded,
    /// the selected heading selected (while the outline has the focus) and the scroll position.
    void outlineChanged(const std::vector<OutlineHeading>& headings,
                        const std::optional<std::vector<std::int64_t>>& starts = std::nullopt);
    /// Highlights the section holding `offset` (the cursor, or the top of the editor's view),
    /// or the nearest shown heading above it. Only remembered while the outline is not shown,
    /// and nothing moves while the outline has the focus: its selection is the user's then.
    void markSection(std::int64_t offset, bool force, bool scroll);
    /// Filters the headings by the words of `text` (case and accents ignored), keeping the
    /// headings on the way to a match, and calls `done` at the end.
    void setFilter(std::string_view text, const std::function<void()>& done = {});
    void expandAllHeadings();
    void collapseAllHeadings();

    /// The top-level nodes shown: the filtered copy while a filter is set.
    const HeadingNode::Nodes& headings() const noexcept { return headings_; }
    const std::vector<std::string>& query() const noexcept { return query_; }
    bool filtered() const noexcept { return filtered_; }
    /// The offset last marked; -1 before the first.
    std::int64_t current() const noexcept { return current_; }
    /// The empty state's English title: nothing while there are headings, "No Results" while a
    /// filter is set, else "No Headings".
    const char* emptyTitle() const noexcept;

private:
    bool movesOffsetsOnly(const std::vector<OutlineHeading>& headings) const;
    void reindex();
    HeadingNode::Nodes filteredTree(const HeadingNode::Nodes& nodes) const;

    OutlinePort& port_;
    OutlineHooks hooks_;
    HeadingNode::Nodes headings_;
    std::vector<std::int64_t> sectionStarts_;
    std::map<std::int64_t, HeadingNode*> shown_;
    std::unordered_map<const HeadingNode*, HeadingNode*> parents_;
    std::int64_t current_ = -1;
    std::vector<std::string> query_;
    bool filtered_ = false;
    std::set<std::string> foldedKeys_;
};

}  // namespace tovra
