// ContextMenuTest.cpp - the right click through real views: what the page reports of it, the
// rebuilt menu after a real click, and the image renames the window offered.
#include <gtkmm.h>
#include <sys/stat.h>

#include <fstream>

#include "contextmenu/ContextMenuFeature.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/FakeQuietFiles.hpp"
#include "testing/FakeAICommands.hpp"
#include "testing/TestEnv.hpp"
#include "testing/XTestInput.hpp"

namespace tovra {
// The clipboard feature answers a code block's copy. A feature includes no other feature, so its
// maker is declared here; the test links the clipboard's library.
std::shared_ptr<WindowFeature> makeClipboard(WindowContext& context);
}  // namespace tovra

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

// The fixture takes the makers of the features under test. The clipboard's maker is there for the
// code.copy request in the first test.
class ContextMenuTest : public FeatureTest<makeContextMenu, makeClipboard> {
protected:
    static GdkClipboard* clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }
};

TEST_F(ContextMenuTest, RightClicksAndTheClipboard) {
    const auto document = untitled();
    const auto controller = shown(document);
    auto* menu = feature<ContextMenuFeature>(*controller);
    ASSERT_TRUE(menu);
    // "table" is deliberately the string "yes" to show that a value of another type is not taken
    // as true.
    ask(*controller, "image.context", {{"src", "images/a b.png"}, {"alt", true}, {"table", "yes"}, {"embed", true}});
    ASSERT_TRUE(menu->contextImage());
    EXPECT_EQ(menu->contextImage()->first, "images/a b.png");
    ASSERT_TRUE(menu->contextClick());
    EXPECT_TRUE(menu->contextClick()->alt);
    EXPECT_FALSE(menu->contextClick()->table) << "only the Bool true counts";
    EXPECT_TRUE(menu->contextClick()->embed);
    // Each report replaces the one before it as a whole, so a message without "src" must drop the
    // image of the last click.
    ask(*controller, "image.context", {{"link", true}});
    EXPECT_FALSE(menu->contextImage()) << "no source clears the image";
    EXPECT_TRUE(menu->contextClick()->link);

    ask(*controller, "code.copy", {{"text", "let x = 1;\n"}});
    // A GValue must be given its type before use; the string type tells the provider which form of
    // the content is wanted.
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    // This process owns the clipboard after the copy, so its content provider can be asked
    // directly, without the asynchronous clipboard read.
    ASSERT_TRUE(gdk_content_provider_get_value(gdk_clipboard_get_content(clipboard()), &value, nullptr));
    EXPECT_STREQ(g_value_get_string(&value), "let x = 1;\n");
    // Frees the string that the value holds, so it must come after the comparison.
    g_value_unset(&value);
}

TEST_F(ContextMenuTest, ShowingAnotherDocumentForgetsWhatTheOldOneLeft) {
    const auto first = open("first.md", "one two three\n");
    const auto controller = shown(first);
    auto* menu = feature<ContextMenuFeature>(*controller);
    ASSERT_TRUE(menu);
    ask(*controller, "image.context", {{"src", "images/a.png"}, {"link", true}});
    // Fills what the controller keeps of the page's state: selection 1 to 4, source mode, one
    // active command and a word count.
    ask(*controller, "cmd.state", {{"selection", {{"anchor", 1}, {"head", 4}}}, {"mode", "source"},
                                   {"commands", {{"strong", {{"active", true}}}}}, {"words", 3}});
    // Without these checks the test would pass even if nothing had been stored, because the values
    // below would be empty from the start.
    ASSERT_TRUE(menu->contextImage() && menu->contextClick());
    ASSERT_EQ(controller->counts()["words"], 3);

    const auto second = open("second.md", "four\n");
    // Set before retarget, which must take the selection from the new document. The value 2, 2
    // differs from the old 1, 4, so a leftover selection cannot pass for it.
    second->pageState().selection = {2, 2};
    controller->retarget(second);
    struct Cleared {
        const char* name;
        bool cleared;
    };
    // The conditions are evaluated while the array is built, after retarget. The loop then reports
    // each failed one by name instead of stopping at the first.
    const Cleared cases[] = {
        {"context image", !menu->contextImage()},
        {"context click", !menu->contextClick()},
        {"counts", controller->counts().is_null()},
        {"command states", controller->commands().empty()},
        {"view mode", !controller->viewMode()},
        {"selection from the new document", controller->selection().anchor == 2 && controller->selection().head == 2},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.cleared) << c.name;
}

TEST_F(ContextMenuTest, ImageRenamesOnlyAsOffered) {
    const auto document = open("doc.md", "![](a.png)\n");
    const auto controller = shown(document);
    auto* menu = feature<ContextMenuFeature>(*controller);
    ASSERT_TRUE(menu);
    const auto a = files.write("a.png", "A");
    const auto b = files.path() / "b.png";
    const auto taken = files.write("taken.png", "T");
    // Sends the page's request and returns the answer: an empty object on success, or one with
    // "error".
    const auto rename = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        return ask(*controller, "image.rename", {{"from", from.string()}, {"to", to.string()}});
    };

    EXPECT_TRUE(rename(a, b).contains("error")) << "a rename the window did not offer";
    EXPECT_TRUE(std::filesystem::exists(a));

    // One offer covers the way there and the way back, which is why the reverse rename below
    // succeeds without an offer of its own.
    menu->offerRename(a, b);
    EXPECT_EQ(rename(a, b), json::object());
    EXPECT_EQ(fileText(b), "A");
    EXPECT_EQ(rename(b, a), json::object()) << "its undo";
    EXPECT_EQ(fileText(a), "A");

    // Being offered is not enough: the target already exists, so the rename is refused and both
    // files keep their contents.
    menu->offerRename(a, taken);
    EXPECT_TRUE(rename(a, taken).contains("error")) << "never over another file";
    EXPECT_EQ(fileText(taken), "T");
    EXPECT_EQ(fileText(a), "A");

    // Another file under the offered name since.
    std::filesystem::rename(files.write("fresh.png", "new"), a);
    // The path is the same, but the file that was renamed over it is another one. The answer names
    // that reason, so the earlier offer of a to b still counts after the later one for the other
    // target; it is the file that no longer fits.
    const auto answer = rename(a, b);
    EXPECT_NE(answer.value("error", std::string()).find("is now a different file"), std::string::npos) << answer.dump();
    EXPECT_FALSE(std::filesystem::exists(b));

    // With the application's file operations, their refusal (links still being rewritten) holds.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
    // Held in an optional so that it can be taken away before the test ends. While it exists, it
    // stands in for the application's file operations.
    auto quiet = std::make_optional<FakeQuietFiles>(services->offers);
    // Records the call and answers with a refusal text without touching the disk.
    quiet->onMove = [&](const std::filesystem::path& from, const std::filesystem::path& to) -> std::optional<std::string> {
        moves.emplace_back(from, to);
        return "File links are still updating. Try again in a moment.";
    };
    const auto offered = files.write("c.png", "C");
    menu->offerRename(offered, files.path() / "d.png");
    EXPECT_EQ(rename(offered, files.path() / "d.png").value("error", std::string()),
              "File links are still updating. Try again in a moment.");
    // Exactly one move was tried through the file operations, and the file is still in place, so
    // there was no second attempt around the refusal.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].first, offered);
    EXPECT_EQ(fileText(offered), "C");
    quiet.reset();

    // The refusals showed on the window; they close here so no later click lands on them.
    auto* own = GTK_WINDOW(controller->window()->gtkWindow().gobj());
    // The document's own window is left out below, because the fixture still needs it.
    std::vector<GtkWindow*> alerts;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next)
        if (l->data != own && gtk_widget_get_visible(GTK_WIDGET(l->data))) alerts.push_back(GTK_WINDOW(l->data));
    // The list belongs to the caller but the windows in it do not, so just the list is freed.
    g_list_free(toplevels);
    EXPECT_FALSE(alerts.empty()) << "the errors were shown";
    // Destroyed after the walk, so that no list entry is read once its window is gone.
    for (auto* alert : alerts) gtk_window_destroy(alert);
}

TEST_F(ContextMenuTest, ARealRightClickShowsTheRebuiltMenu) {
    // The pointer motion and the click are sent through XTest, which exists only on X.
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    // Stands in for the AI commands and counts how often their rows are refreshed.
    FakeAICommands ai{services->offers};
    const auto document = open("a.md", "Plain words here.\n");
    const auto controller = shown(document);
    auto* menu = feature<ContextMenuFeature>(*controller);
    ASSERT_TRUE(menu);
    auto* web = controller->web()->widget();
    // The page takes the pointer once it is shown.
    ASSERT_TRUE(pumpUntil([&] {
        // The scheduler's time moves only when the test advances it, so the reveal's fallback
        // delay has to be stepped through by hand.
        scheduler.advance(services->limits.revealFallback);
        return controller->webShown();
    }));
    // Asks the editor where text position 2 lies, inside "Plain". Two pixels to the right and half
    // the line's height put the pointer on a letter and not on an edge.
    const json word = script(*controller->web(), "const a = tovra.view.coordsAtPos(2);"
                                                 "return [a.left + 2, (a.top + a.bottom) / 2];");
    ASSERT_TRUE(movePointerTo(web, GRAPHENE_POINT_INIT(word[0].get<float>(), word[1].get<float>())));
    // Lets the motion be handled before the button goes down.
    pumpFor(100ms);
    clickButton(3);

    GtkWidget* popover = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The menu's popover is a direct child of the web view, so a walk over its children
            // finds it once it has been made.
            for (GtkWidget* child = gtk_widget_get_first_child(web); child; child = gtk_widget_get_next_sibling(child))
                if (GTK_IS_POPOVER_MENU(child)) popover = child;
            return popover && gtk_widget_get_visible(popover);
        }))
        << "no context menu opened";
    std::vector<std::string> labels;
    // A std::function, because the lambda calls itself for sections. Submenus are not entered:
    // "Format" and "Insert" are found as labels of their own rows, not by what they hold.
    std::function<void(GMenuModel*)> collect = [&](GMenuModel* menu) {
        for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
            char* label = nullptr;
            // The "s" format hands out a copy of the label, which is freed below.
            if (g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
                labels.emplace_back(label);
                g_free(label);
            }
            // The link comes with a reference of its own, which is released after the section has
            // been read.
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
    EXPECT_TRUE(menu->contextClick()) << "the page reported the click";
    EXPECT_EQ(ai.actionsRefreshed, 1) << "the AI rows are refilled before the menu copies them";
    gtk_popover_popdown(GTK_POPOVER(popover));
    // The click is cleared in the course of the popover's closing and not by the popdown call
    // itself, so the main loop has to run.
    EXPECT_TRUE(pumpUntil([&] { return !menu->contextClick(); })) << "closing forgets the click";
}

}  // namespace
}  // namespace tovra::test
