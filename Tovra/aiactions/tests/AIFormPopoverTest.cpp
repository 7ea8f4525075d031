// AIFormPopoverTest.cpp - the AI form on screen over a real page: it points at the page's spot
// at page zoom 2, shows at most twelve rows and scrolls the rest, Up and Down keep to the list's
// ends with real keys, and Escape closes it, empties the window's AI slot and gives the page
// the keys back. A picture of the form is left beside the test.
#include <gtkmm.h>

#include <chrono>
#include <filesystem>

#include "aiactions/AIActionsFeature.hpp"
#include "aiactions/AIFormPopover.hpp"
#include "aiactions/AIRuns.hpp"
#include "editor/EditorPopovers.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/PopoverPlacement.hpp"
#include "settings/Keys.hpp"
#include "testing/WidgetPicture.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

class AIFormPopoverTest : public FeatureTest<makeAIActions> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        // A provider the form can name; nothing is sent in these tests.
        defaults->set(keys::aiEnabled, true);
        defaults->set(keys::aiProvider, "custom");
        defaults->set(keys::aiBaseURL, "http://127.0.0.1:9/v1");
        defaults->set(keys::aiModel, "fake");
    }

    AIFormPopover* shownForm(EditorController& controller) {
        AIFormPopover* form = nullptr;
        EXPECT_TRUE(pumpUntil([&] {
            form = dynamic_cast<AIFormPopover*>(controller.popover(PopoverSlot::ai));
            return form && form->get_mapped();
        })) << "the form never showed";
        return form;
    }

    /// Whether the keyboard focus of `window` lies in `widget`.
    static bool focusIn(Gtk::Window& window, GtkWidget* widget) {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.gobj()));
        return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }

    static int selectedRow(AIFormPopover& form) {
        auto* row = form.list().get_selected_row();
        return row ? row->get_index() : -1;
    }

    // Windows refer to their documents weakly.
    std::shared_ptr<MarkdownDocument> document;
};

// Records the runs the page is asked to begin, and begins none.
constexpr const char* kBeginHook = R"JS(
  window.begun = [];
  tovra.handlers['ai.begin'] = async (p) => { begun.push(p); return {messages: []}; };
  return true;
)JS";

/// Draws the popover `form` as it is now into a PNG beside the test.
void screenshot(Gtk::Popover& form, const std::string& name) {
    saveWidgetPng(GTK_WIDGET(form.gobj()), std::filesystem::current_path() / (name + ".png"));
}

TEST_F(AIFormPopoverTest, PointsAtTheSpotShowsTwelveRowsKeepsToTheEndsAndGivesThePageTheKeysBack) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    document = open("notes/a.md", "| a | b |\n| - | - |\n| 1 | 2 |\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    defaults->set(keys::pageZoom, 2.0);
    controller->applyPageZoom();
    auto& window = controller->window()->gtkWindow();
    ASSERT_TRUE(pumpUntil([&] { return window.is_active(); })) << "the window never got the keyboard";

    // In a table with an image: every built-in action but the diagram's, more than twelve.
    const json rect = {{"x", 40}, {"y", 30}, {"width", 50}, {"height", 16}};
    feature<AIActionsFeature>(*controller)->runs().showForm({{"rect", rect}, {"from", 2}, {"to", 3}, {"was", "a"}, {"table", true},
                               {"image", {{"src", "p.png"}}}});
    AIFormPopover* form = shownForm(*controller);
    ASSERT_TRUE(form);
    ASSERT_GE(form->model().rows().size(), 13u);
    EXPECT_EQ(form->model().rows()[0].text, "Add Column\u2026") << "table actions first";
    EXPECT_EQ(form->footer().get_text(), "127.0.0.1 on this computer \u00b7 fake");

    // The arrow's tip at the spot's bottom edge at zoom 2, the popover across its middle.
    EXPECT_TRUE(pointsAt(*form, *Glib::wrap(controller->web()->widget()), rect, 2));

    // Twelve rows show; the rest scroll.
    constexpr int kRow = AIFormPopover::kRowHeight + AIFormPopover::kRowGap;
    const auto adjustment = form->scroll().get_vadjustment();
    EXPECT_TRUE(pumpUntil([&] { return form->scroll().get_height() == 12 * kRow; })) << form->scroll().get_height();
    EXPECT_TRUE(pumpUntil([&] {
        return adjustment->get_upper() >= static_cast<double>(form->model().rows().size() * kRow) - 1;
    })) << adjustment->get_upper();
    EXPECT_TRUE(focusIn(window, GTK_WIDGET(form->field().gobj()))) << "the field has the keys, not the list";
    screenshot(*form, "ai-form");

    // Up on the first row stays; Down to the last row scrolls it into view and stays there.
    const int last = static_cast<int>(form->model().rows().size()) - 1;
    EXPECT_EQ(selectedRow(*form), 0);
    pressChord({XK_Up});
    pressChord({XK_Down});
    ASSERT_TRUE(pumpUntil([&] { return selectedRow(*form) == 1; })) << "Up on the first row moved";
    for (int i = 1; i < last + 2; ++i) pressChord({XK_Down});
    ASSERT_TRUE(pumpUntil([&] { return selectedRow(*form) == last; })) << selectedRow(*form);
    pressChord({XK_Up});
    ASSERT_TRUE(pumpUntil([&] { return selectedRow(*form) == last - 1; })) << "Down on the last row moved on";
    EXPECT_EQ(form->model().selected(), static_cast<std::size_t>(last - 1));
    EXPECT_GT(adjustment->get_value(), 0) << "the list scrolled to the row";
    EXPECT_TRUE(focusIn(window, GTK_WIDGET(form->field().gobj())));

    // Escape closes the form: the slot empties and the page has the keys again.
    pressChord({XK_Escape});
    ASSERT_TRUE(pumpUntil([&] { return controller->popover(PopoverSlot::ai) == nullptr; })) << "the slot kept the form";
    EXPECT_TRUE(pumpUntil([&] { return focusIn(window, controller->web()->widget()); })) << "the page never got the keys back";
}

TEST_F(AIFormPopoverTest, ReturnSendsTheTypedInstructionToThePageAndClosesTheForm) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    hookedSpare(kBeginHook);
    document = open("notes/a.md", "Some text here.\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    feature<AIActionsFeature>(*controller)->runs().showForm({{"rect", {{"x", 1}, {"y", 1}}}, {"from", 0}, {"to", 4}, {"was", "Some"}});
    AIFormPopover* form = shownForm(*controller);
    ASSERT_TRUE(form);
    // The list follows the rows as they shrink and grow again, without a complaint from GTK.
    int criticals = 0;
    const guint handler = g_log_set_handler(
        "Gtk", G_LOG_LEVEL_CRITICAL,
        +[](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &criticals);
    constexpr int kRow = AIFormPopover::kRowHeight + AIFormPopover::kRowGap;
    form->field().set_text("Say it");
    ASSERT_EQ(form->model().rows().size(), 1u);
    EXPECT_TRUE(pumpUntil([&] { return form->scroll().get_height() == kRow; })) << form->scroll().get_height();
    form->field().set_text("");
    EXPECT_TRUE(pumpUntil([&] { return form->scroll().get_height() == 12 * kRow; })) << form->scroll().get_height();
    g_log_remove_handler("Gtk", handler);
    EXPECT_EQ(criticals, 0);

    form->field().set_text("Say it in French");
    EXPECT_EQ(form->model().rows().size(), 1u);
    form->choose();
    ASSERT_TRUE(pumpUntil([&] { return controller->popover(PopoverSlot::ai) == nullptr; }));
    json begun;
    ASSERT_TRUE(pumpUntil([&] {
        begun = script(*controller->web(), "return begun;");
        return begun.is_array() && !begun.empty();
    }));
    EXPECT_EQ(begun[0]["instruction"], "Say it in French");
    EXPECT_EQ(begun[0]["change"], "rewrite");
    EXPECT_EQ(begun[0]["context"], "nearby");
    EXPECT_EQ(begun[0]["from"], 0);
    EXPECT_EQ(begun[0]["to"], 4);
    EXPECT_FALSE(begun[0].contains("place")) << "a free instruction replaces the selection";
    EXPECT_EQ(defaults->get(keys::aiRecent), std::vector<std::string>{"Say it in French"});
}

TEST_F(AIFormPopoverTest, AMenuActionWithAParameterAsksForItAndRunsWithTheValue) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    hookedSpare(kBeginHook);
    document = open("notes/a.md", "Some text here.\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    select(*controller, 0, 4);
    feature<AIActionsFeature>(*controller)->runs().runAction("Translate\u2026");
    AIFormPopover* form = shownForm(*controller);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->model().asking());
    EXPECT_EQ(form->field().get_placeholder_text(), "language");
    form->field().set_text("Ital");
    ASSERT_EQ(form->model().rows().size(), 1u);
    EXPECT_EQ(form->model().rows()[0].text, "Italian");
    form->choose();
    json begun;
    ASSERT_TRUE(pumpUntil([&] {
        begun = script(*controller->web(), "return begun;");
        return begun.is_array() && !begun.empty();
    }));
    EXPECT_NE(begun[0]["instruction"].get<std::string>().find("Italian"), std::string::npos) << begun[0];
    EXPECT_EQ(begun[0]["change"], "translate");
    EXPECT_EQ(begun[0]["to"], 4);
    EXPECT_EQ(defaults->string("aiParam.language"), "Italian");
    ASSERT_TRUE(pumpUntil([&] { return controller->popover(PopoverSlot::ai) == nullptr; }));
}

}  // namespace
}  // namespace tovra::test
