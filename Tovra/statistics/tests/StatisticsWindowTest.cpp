// StatisticsWindowTest.cpp - the toolbar of a real window with its headings menu, the statistics
// popover from the menu and from the toolbar's button, and the count line.
#include <gtkmm.h>

#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowToolbar.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "statistics/StatisticsFeature.hpp"

namespace tovra::test {
namespace {

class EditorCommandsTest : public FeatureTest<makeStatistics> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        menus = standInMenus();
    }
    Glib::RefPtr<Gio::Menu> menus;
};

TEST_F(EditorCommandsTest, ToolbarHeadingsStatisticsAndCountLine) {
    // A stored layout of an earlier version is repaired before the toolbar is built.
    defaults->set("toolbarItems", json::array({"listEdge", "sidebarTrackingSeparator", "flexibleSpace", "sourceMode",
                                               "headings", "statistics", "find"}));
    const auto document = open("note.md", "# One\n\n## Two\n\n### Three\n\n## Four\n\n# Five\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto* toolbar = controller->window()->toolbar();
    ASSERT_TRUE(toolbar);
    const std::vector<std::string> repaired = {"sidebarTrackingSeparator", "listEdge", "flexibleSpace", "sourceMode",
                                               "headings", "statistics", "find"};
    EXPECT_EQ(toolbar->items(), repaired);
    EXPECT_EQ(defaults->stringArray("toolbarItems"), repaired);
    ASSERT_TRUE(toolbar->item("headings") && toolbar->item("statistics"));
    EXPECT_EQ(toolbar->item("share"), nullptr);

    // The count line under the title follows the page's counts.
    EXPECT_TRUE(pumpUntil([&] { return toolbar->subtitle() == "5 words"; })) << toolbar->subtitle();
    // Read-only, the headings stay usable.
    // Reading mode as its menu command turns it; that command is another feature's.
    const auto toggleReading = [&] {
        document->setReading(!document->reading());
        document->syncReadOnly();
    };
    toggleReading();
    EXPECT_TRUE(toolbar->item("headings")->get_sensitive());
    toggleReading();

    // The headings menu: indented by nesting, the caret's heading checked.
    ASSERT_TRUE(pumpUntil([&] { return document->pageState().outline.size() == 5; }));
    const std::uint64_t four = std::string("# One\n\n## Two\n\n### Three\n\n").size();
    script(*controller->web(), "tovra.view.dispatch({selection: {anchor: " + std::to_string(four + 4) + "}}); return true;");
    ASSERT_TRUE(pumpUntil([&] { return document->pageState().selection.head == four + 4; }));
    const auto menu = controller->windowToolbar().headingsMenu();
    ASSERT_EQ(menu->get_n_items(), 5);
    const std::vector<std::string> labels = {"One", "\u2003Two", "\u2003\u2003Three", "\u2003Four", "Five"};
    for (int i = 0; i < 5; ++i) {
        gchar* label = nullptr;
        g_menu_model_get_item_attribute(G_MENU_MODEL(menu->gobj()), i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        EXPECT_EQ(std::string(label ? label : ""), labels[static_cast<std::size_t>(i)]);
        g_free(label);
    }
    const auto state = controller->window()->gtkWindow().lookup_action("jumpToHeading")->get_state_variant();
    EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<guint64>>(state).get(), four);

    // Statistics: the page's word count, in a popover the toolbar button opens and closes.
    auto* statistics = feature<StatisticsFeature>(*controller);
    ASSERT_TRUE(statistics);
    statistics->showStatistics(false);
    auto* popover = statistics->statisticsPopover();
    ASSERT_TRUE(popover);
    std::vector<std::string> texts;
    for (auto* child = popover->get_child()->get_first_child(); child; child = child->get_next_sibling())
        if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Words:"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Under a minute"), texts.end());
    // The toolbar button closes a shown popover, and opens one under itself.
    auto* button = toolbar->item("statistics");
    ASSERT_TRUE(button->get_sensitive());
    statistics->showStatistics(true);
    EXPECT_FALSE(statistics->statisticsPopover());
    // GTK's button clicks once it has shown itself pressed.
    gtk_widget_activate(button->gobj());
    ASSERT_TRUE(pumpUntil([&] { return statistics->statisticsPopover() != nullptr; }));
    EXPECT_EQ(statistics->statisticsPopover()->get_parent(), toolbar->item("statistics"));
    statistics->showStatistics(true);
    EXPECT_FALSE(statistics->statisticsPopover());
}

}  // namespace
}  // namespace tovra::test
