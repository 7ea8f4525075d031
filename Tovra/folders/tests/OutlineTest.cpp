// OutlineTest.cpp - the document outline over a list view in memory: building the tree, keeping
// folds, selection and scroll across rebuilds, marking the cursor's section, and the filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "document/PageSync.hpp"
#include "folders/DocumentOutline.hpp"
#include "folders/HeadingNode.hpp"
#include "folders/OutlinePort.hpp"

using namespace tovra;

namespace {

/// An outline view in memory: the rows are the model's headings under expanded parents. A
/// reload makes every row collapsed and unselected, as new items are.
class FakeOutlinePort : public OutlinePort {
public:
    // Set by Sidebar once the outline exists, because the outline needs the port first. rows()
    // reads through it, so the view cannot be asked for rows before that.
    const DocumentOutline* model = nullptr;

    void reload() override {
        expanded.clear();
        selected.reset();
        log.push_back("reload");
    }
    // Expansion is tied to the node's address. A rebuilt node starts out collapsed even if its
    // text is the same, while a node updated in place keeps its state.
    bool isExpanded(const HeadingNode& node) const override { return expanded.count(&node) != 0; }
    void expand(const HeadingNode& node) override {
        expanded.insert(&node);
        log.push_back("expand " + node.text);
    }
    void collapse(const HeadingNode& node, bool descendants) override {
        // A lambda cannot name itself, so it is passed to itself. Without descendants the children
        // stay in expanded though they are hidden, and they show as before when the parent opens
        // again.
        const auto close = [&](const auto& self, const HeadingNode& n) -> void {
            expanded.erase(&n);
            if (descendants)
                for (const auto& c : n.children) self(self, *c);
        };
        close(close, node);
        log.push_back("collapse " + node.text);
    }
    // A heading under a collapsed parent has no row, which tells the outline to look for a shown
    // ancestor instead.
    std::optional<std::size_t> rowOf(const HeadingNode& node) const override {
        const auto all = rows();
        const auto at = std::find(all.begin(), all.end(), &node);
        return at == all.end() ? std::nullopt : std::optional<std::size_t>(at - all.begin());
    }
    std::optional<std::size_t> selectedRow() const override { return selected; }
    std::shared_ptr<HeadingNode> selectedHeading() const override {
        if (!selected) return nullptr;
        const auto all = rows();
        // rows() gives plain pointers, so the tree is searched for the shared pointer that owns
        // the node. A selection past the last row, as after a collapse above it, counts as none.
        return *selected < all.size() ? find(model->headings(), all[*selected]) : nullptr;
    }
    void select(std::size_t row) override {
        selected = row;
        log.push_back("select " + std::to_string(row));
    }
    void deselectAll() override {
        selected.reset();
        log.push_back("deselect");
    }
    void scrollTo(std::size_t row) override { log.push_back("scroll to " + std::to_string(row)); }
    bool hasFocus() const override { return focus; }
    std::optional<ScrollOrigin> scrollOrigin() const override { return origin; }
    void setScrollOrigin(ScrollOrigin to) override {
        origin = to;
        log.push_back("scroll origin");
    }

    // Walks depth first and enters a node's children just when it is expanded. With A open and B
    // inside it closed, C under B has no row: the result is A, B.
    std::vector<const HeadingNode*> rows() const {
        std::vector<const HeadingNode*> out;
        const auto add = [&](const auto& self, const HeadingNode::Nodes& nodes) -> void {
            for (const auto& n : nodes) {
                out.push_back(n.get());
                if (isExpanded(*n)) self(self, n->children);
            }
        };
        add(add, model->headings());
        return out;
    }
    /// The texts of the rows shown, the selected one in brackets.
    std::string shown() const {
        std::string out;
        const auto all = rows();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!out.empty()) out += ", ";
            // An empty selected compares unequal to any index, so no brackets appear without a
            // selection.
            out += selected == i ? "[" + all[i]->text + "]" : all[i]->text;
        }
        return out;
    }

    std::set<const HeadingNode*> expanded;
    std::optional<std::size_t> selected;
    std::optional<ScrollOrigin> origin = ScrollOrigin{0, 40};
    bool focus = false;
    // The calls in order. Tests clear it and then look at it to show that an update left the view
    // alone, or that a reload came first.
    std::vector<std::string> log;

private:
    // Compares addresses, not texts, since headings may repeat.
    static std::shared_ptr<HeadingNode> find(const HeadingNode::Nodes& nodes, const HeadingNode* wanted) {
        for (const auto& n : nodes) {
            if (n.get() == wanted) return n;
            if (auto inner = find(n->children, wanted)) return inner;
        }
        return nullptr;
    }
};

// An outline wired to the fake view. The callbacks read members of this struct, so outline is
// declared last: what it uses is built before it and destroyed after it.
struct Sidebar {
    Sidebar() : outline(port, {[this] { return outlineShown; }, [this] { return &document; }, {}, [this] { ++empties; }}) {
        port.model = &outline;
    }
    void send(std::vector<OutlineHeading> headings) {
        // Stored before the outline is told, because the outline can ask for the document through
        // its callback and must get the new headings.
        document = std::move(headings);
        outline.outlineChanged(document);
    }
    // Goes straight to the view, as a click on the row would, so the outline has to learn of the
    // fold from the port. rows() returns a copy, which makes changing expanded inside the loop
    // harmless.
    void collapse(const std::string& text) {
        for (const auto* node : port.rows())
            if (node->text == text) port.collapse(*node, false);
    }

    FakeOutlinePort port;
    std::vector<OutlineHeading> document;
    bool outlineShown = true;
    int empties = 0;
    DocumentOutline outline;
};

// Children stand in brackets after their parent, as in "A(B C) D".
std::string describe(const HeadingNode::Nodes& nodes) {
    std::string out;
    for (const auto& node : nodes) {
        if (!out.empty()) out += " ";
        out += node->text;
        if (!node->children.empty()) out += "(" + describe(node->children) + ")";
    }
    return out;
}

// A key is level, text and a running number, such as 2|Intro|2 for the second Intro of level 2.
std::vector<std::string> keys(const HeadingNode::Nodes& nodes) {
    std::vector<std::string> out;
    for (const auto& [node, key] : headingKeys(nodes)) out.push_back(key);
    return out;
}

}  // namespace

TEST(Outline, TreeNestsDeeperHeadingsAndKeysCountRepeats) {
    struct Case {
        const char* name;
        std::vector<OutlineHeading> headings;
        const char* tree;
    };
    // In the skipped level case B of level 3 goes straight under A, then C of level 2 closes B and
    // becomes its sibling. A deep heading with nothing above it becomes a root, as A does in the
    // second case.
    const Case cases[] = {
        {"skipped level", {{1, "A", 0}, {3, "B", 5}, {2, "C", 9}, {1, "D", 12}}, "A(B C) D"},
        {"first heading below the top level", {{2, "A", 0}, {1, "B", 5}, {2, "C", 9}}, "A B(C)"},
        {"same level closes", {{2, "A", 0}, {3, "B", 1}, {2, "C", 2}, {3, "D", 3}, {4, "E", 4}}, "A(B) C(D(E))"},
        {"none", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(HeadingNode::tree(c.headings)), c.tree);
    }
    // The level is part of what is counted, so the last Intro, of level 1, starts again at 1.
    const auto nodes = HeadingNode::tree({{1, "Top", 0}, {2, "Intro", 5}, {2, "Intro", 9}, {1, "Intro", 12}});
    EXPECT_EQ(keys(nodes), (std::vector<std::string>{"1|Top|1", "2|Intro|1", "2|Intro|2", "1|Intro|1"}));
}

TEST(Outline, RebuildKeepsFoldsOfDuplicateHeadingsApartAndTheSelectionByKey) {
    Sidebar s;
    s.send({{1, "Top", 0}, {2, "Intro", 10}, {3, "a", 20}, {2, "Intro", 30}, {3, "b", 40}});
    EXPECT_EQ(s.port.shown(), "Top, Intro, a, Intro, b");
    s.port.collapse(*s.outline.headings()[0]->children[1], false);  // the second Intro
    s.port.focus = true;
    // The rows are Top 0, Intro 1, a 2, Intro 3. The fold just made hides b below this row, so its
    // number does not move.
    s.port.select(4 - 1);  // that Intro
    s.port.origin = ScrollOrigin{0, 75};

    // A new heading at the end: a rebuild, keys unchanged.
    s.send({{1, "Top", 0}, {2, "Intro", 10}, {3, "a", 20}, {2, "Intro", 30}, {3, "b", 40}, {1, "End", 50}});
    EXPECT_EQ(s.port.shown(), "Top, Intro, a, [Intro], End");
    EXPECT_EQ(s.port.origin, (ScrollOrigin{0, 75}));

    // A third Intro above takes the first key: the fold follows the key, not the heading.
    s.port.focus = false;
    // The keys now run 2|Intro|1 for the new heading, 2|Intro|2 for the one holding a, and
    // 2|Intro|3 for the one holding b. The fold was stored under the second, so a is hidden and b
    // shows. Without the focus no selection is brought back.
    s.send({{2, "Intro", 0}, {1, "Top", 5}, {2, "Intro", 10}, {3, "a", 20}, {2, "Intro", 30}, {3, "b", 40}});
    EXPECT_EQ(s.port.shown(), "Intro, Top, Intro, Intro, b");
}

TEST(Outline, OffsetsOnlyUpdateTouchesNoViewAndMovesTheSections) {
    Sidebar s;
    s.send({{1, "A", 0}, {2, "B", 10}, {1, "C", 20}});
    // B starts at 10 and C at 20, so 12 belongs to B.
    s.outline.markSection(12, false, true);
    EXPECT_EQ(s.port.shown(), "A, [B], C");
    s.port.log.clear();

    // Typing in B's paragraph moves C down.
    const auto* c = s.outline.headings()[1].get();
    // Levels and texts are the same, so the nodes stay and take the new offsets. A reload at each
    // keystroke would throw away the view's state for nothing.
    s.send({{1, "A", 0}, {2, "B", 10}, {1, "C", 25}});
    EXPECT_EQ(s.outline.headings()[1].get(), c);
    EXPECT_EQ(c->from, 25);
    EXPECT_TRUE(s.port.log.empty()) << s.port.log.front();

    // The cursor at 22 is in B's section now, no longer in C's.
    s.outline.markSection(22, false, true);
    EXPECT_EQ(s.port.shown(), "A, [B], C");

    // A changed text rebuilds.
    s.port.log.clear();
    s.send({{1, "A", 0}, {2, "B2", 10}, {1, "C", 25}});
    EXPECT_NE(s.outline.headings()[1].get(), c);
    // The reload has to come before anything is expanded or selected, as it would wipe that out
    // again.
    EXPECT_EQ(s.port.log.front(), "reload");
}

TEST(Outline, MarkSectionFindsTheShownHeadingOfAnOffset) {
    Sidebar s;
    // The tree is A(B(C)) D, so each start offset ends the section before it.
    s.send({{1, "A", 10}, {2, "B", 20}, {3, "C", 30}, {1, "D", 40}});
    struct Case {
        const char* name;
        std::int64_t offset;
        const char* shown;
    };
    // The section is that of the last heading starting at or before the offset. An offset before
    // the first heading marks nothing.
    const Case expanded[] = {
        {"before the first heading", 3, "A, B, C, D"},
        {"at a heading's start", 20, "A, [B], C, D"},
        {"inside a deep section", 35, "A, B, [C], D"},
        {"after the last", 900, "A, B, C, [D]"},
    };
    for (const auto& c : expanded) {
        SCOPED_TRACE(c.name);
        s.outline.markSection(c.offset, false, true);
        EXPECT_EQ(s.port.shown(), c.shown);
    }
    // Inside a collapsed heading: the collapsed heading is marked.
    s.collapse("B");
    // 35 lies in C, which has no row now, so its nearest shown ancestor B at row 1 is marked and
    // scrolled to.
    s.outline.markSection(35, false, true);
    EXPECT_EQ(s.port.shown(), "A, [B], D");
    EXPECT_EQ(s.port.log.back(), "scroll to 1");

    // While the outline has the focus the user's selection stays; the offset is remembered.
    s.port.focus = true;
    // 45 lies in D, yet B stays selected.
    s.outline.markSection(45, false, true);
    EXPECT_EQ(s.port.shown(), "A, [B], D");
    EXPECT_EQ(s.outline.current(), 45);

    // In another mode only the offset is kept; showing the outline marks it.
    s.port.focus = false;
    s.outlineShown = false;
    s.outline.markSection(12, false, true);
    EXPECT_EQ(s.port.shown(), "A, [B], D");
    s.outlineShown = true;
    // current() is 12 here, inside A's section, which is why the mark moves from B to A.
    s.outline.markSection(s.outline.current(), true, true);
    EXPECT_EQ(s.port.shown(), "[A], B, D");
}

TEST(Outline, FilterKeepsMatchesWithTheirAncestorsAndFoldsComeBack) {
    Sidebar s;
    s.send({{1, "Guide", 0},
            {2, "Setup", 10},
            {3, "Intro to SÉTUP", 20},
            {3, "Other", 30},
            {2, "Usage", 40},
            {3, "intro", 50},
            {1, "Appendix", 60}});
    // Folded before the filter is set: the filter opens what it shows, and this fold has to
    // outlast it.
    s.collapse("Usage");
    EXPECT_EQ(s.port.shown(), "Guide, Setup, Intro to SÉTUP, Other, Usage, Appendix");

    bool called = false;
    // The text is split at runs of blanks and folded. A heading must hold both words: "Intro to
    // SÉTUP" does, Guide and Setup show as its ancestors, and the intro under Usage lacks "setup".
    // The callback has run by the time the call returns.
    s.outline.setFilter("setup  INTRÓ", [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_TRUE(s.outline.filtered());
    EXPECT_EQ(s.outline.query(), (std::vector<std::string>{"setup", "intro"}));
    EXPECT_EQ(s.port.shown(), "Guide, Setup, Intro to SÉTUP");

    // A rebuild while filtered keeps everything open and the folds from before.
    s.send({{1, "Guide", 0}, {2, "Setup", 10}, {3, "Intro to SÉTUP", 20}, {2, "Usage", 40}, {3, "intro", 50}});
    EXPECT_EQ(s.port.shown(), "Guide, Setup, Intro to SÉTUP");

    s.outline.setFilter("");
    EXPECT_FALSE(s.outline.filtered());
    // Usage appears closed, without its intro.
    EXPECT_EQ(s.port.shown(), "Guide, Setup, Intro to SÉTUP, Usage");

    s.outline.setFilter("nothing here");
    // headings() gives the filtered tree, so no match looks the same as an empty document. The
    // title tells the two apart.
    EXPECT_TRUE(s.outline.headings().empty());
    EXPECT_STREQ(s.outline.emptyTitle(), "No Results");
    s.outline.setFilter("");
    s.send({});
    EXPECT_STREQ(s.outline.emptyTitle(), "No Headings");
    // A lower bound, so further notifications do not break the test.
    EXPECT_GE(s.empties, 4);
}

TEST(Outline, ExpandAndCollapseAll) {
    Sidebar s;
    s.send({{1, "A", 0}, {2, "B", 10}, {3, "C", 20}, {1, "D", 30}, {2, "E", 40}});
    s.outline.collapseAllHeadings();
    EXPECT_EQ(s.port.shown(), "A, D");
    // C shows again too, so expanding reaches below the top level.
    s.outline.expandAllHeadings();
    EXPECT_EQ(s.port.shown(), "A, B, C, D, E");
}
