// EditorViewExtrasTest.cpp - the editor view's extras through real views: a real right click.
#include <gtkmm.h>

#include "editor/tests/EditorTestSupport.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

class EditorViewExtrasTest : public EditorTest {};

TEST_F(EditorViewExtrasTest, ARealRightClickShowsTheRebuiltMenu) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    const auto document = open("a.md", "Plain words here.\n");
    const auto controller = shown(document);
    auto* web = controller->web()->widget();
    // The page takes the pointer once it is shown.
    ASSERT_TRUE(pumpUntil([&] {
        scheduler.advance(services->limits.revealFallback);
        return controller->webShown();
    }));
    const json word = script(*controller->web(), "const a = tovra.view.coordsAtPos(2);"
                                                 "return [a.left + 2, (a.top + a.bottom) / 2];");
    ASSERT_TRUE(movePointerTo(web, GRAPHENE_POINT_INIT(word[0].get<float>(), word[1].get<float>())));
    pumpFor(100ms);
    clickButton(3);

    GtkWidget* popover = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (GtkWidget* child = gtk_widget_get_first_child(web); child; child = gtk_widget_get_next_sibling(child))
                if (GTK_IS_POPOVER_MENU(child)) popover = child;
            return popover && gtk_widget_get_visible(popover);
        }))
        << "no context menu opened";
    std::vector<std::string> labels;
    std::function<void(GMenuModel*)> collect = [&](GMenuModel* menu) {
        for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
            char* label = nullptr;
            if (g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
                labels.emplace_back(label);
                g_free(label);
            }
            if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
                collect(section);
                g_object_unref(section);
            }
        }
    };
    collect(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)));
    const auto has = [&](const char* label) { return std::find(labels.begin(), labels.end(), label) != labels.end(); };
    EXPECT_TRUE(has("Format")) << ::testing::PrintToString(labels);
    EXPECT_TRUE(has("Insert"));
    EXPECT_FALSE(has("Font")) << "WebKit's rich-text submenu is gone";
    EXPECT_TRUE(controller->contextClick()) << "the page reported the click";
    gtk_popover_popdown(GTK_POPOVER(popover));
    EXPECT_TRUE(pumpUntil([&] { return !controller->contextClick(); })) << "closing forgets the click";
}

}  // namespace
}  // namespace tovra::test
