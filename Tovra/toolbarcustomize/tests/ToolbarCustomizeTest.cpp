// ToolbarCustomizeTest.cpp - the customisation window over a real editor window: its buttons
// change the stored list, and the toolbars of every open window follow at once.
#include <gtkmm.h>

#include <algorithm>
#include <array>

#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/ToolbarLayout.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "toolbarcustomize/ToolbarCustomizeFeature.hpp"
#include "toolbarcustomize/ToolbarCustomizer.hpp"

namespace tovra::test {
namespace {

class ToolbarCustomizeTest : public FeatureTest<makeToolbarCustomize> {};

// The buttons of `root` whose tool tip is `tip`, in order.
std::vector<Gtk::Button*> buttons(Gtk::Widget& root, const std::string& tip) {
    std::vector<Gtk::Button*> found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_tooltip_text().raw() == tip)
            found.push_back(button);
        const auto inner = buttons(*child, tip);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

bool has(const std::vector<std::string>& items, const std::string& id) {
    return std::find(items.begin(), items.end(), id) != items.end();
}

TEST_F(ToolbarCustomizeTest, EveryWindowsToolbarFollowsTheChanges) {
    const auto first = shown(open("a.md", "# A\n"));
    const auto second = shown(open("b.md", "# B\n"));
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->window(), second->window());
    const std::array<EditorToolbar*, 2> toolbars = {first->window()->toolbar(), second->window()->toolbar()};
    ASSERT_TRUE(toolbars[0] && toolbars[1]);
    ASSERT_TRUE(toolbars[0]->item("find"));

    // The menu's action opens the window over the first one.
    first->window()->gtkWindow().activate_action("win.customizeToolbar");
    auto* customizer = feature<ToolbarCustomizeFeature>(*first)->customizer();
    ASSERT_TRUE(customizer);
    ASSERT_TRUE(pumpUntil([&] { return customizer->visible(); }));
    EXPECT_EQ(customizer->window().get_transient_for(), &first->window()->gtkWindow());
    const auto rows = customizer->rows();
    ASSERT_EQ(rows.back(), "find");

    // The last row's Remove button takes Find out of both toolbars.
    auto removes = buttons(customizer->window(), "Remove");
    ASSERT_EQ(removes.size(), rows.size());
    removes.back()->activate();
    for (auto* toolbar : {toolbars[0], toolbars[1]}) {
        EXPECT_TRUE(pumpUntil([&] { return !has(toolbar->items(), "find"); }));
        EXPECT_EQ(toolbar->item("find"), nullptr);
    }
    EXPECT_FALSE(has(customizer->rows(), "find"));

    // Moving Headings up puts it before Source.
    const auto shown = customizer->rows();
    const auto headings = std::find(shown.begin(), shown.end(), "headings");
    ASSERT_NE(headings, shown.end());
    customizer->move(static_cast<std::size_t>(headings - shown.begin()), -1);
    for (auto* toolbar : {toolbars[0], toolbars[1]}) {
        const auto& items = toolbar->items();
        EXPECT_LT(std::find(items.begin(), items.end(), "headings"), std::find(items.begin(), items.end(), "sourceMode"));
    }

    // An added item follows its action like the others. These windows have no statistics
    // feature: each gets the action the feature would add.
    for (const auto& window : {first->window(), second->window()})
        window->gtkWindow().add_action(Gio::SimpleAction::create("toggleStatistics"));
    customizer->add("statistics");
    for (auto* toolbar : {toolbars[0], toolbars[1]}) {
        ASSERT_TRUE(toolbar->item("statistics"));
        EXPECT_TRUE(toolbar->item("statistics")->get_sensitive());
    }

    customizer->useDefaultSet();
    for (auto* toolbar : {toolbars[0], toolbars[1]}) EXPECT_EQ(toolbar->items(), ToolbarLayout::defaultItems());
    EXPECT_TRUE(toolbars[1]->item("find"));
}

}  // namespace
}  // namespace tovra::test
