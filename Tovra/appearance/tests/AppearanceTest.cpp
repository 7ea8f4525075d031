// AppearanceTest.cpp - the settings, the screen reader and the desktop's dark style reaching real
// pages.
#include <gio/gio.h>
#include <gtkmm.h>

#include "appearance/AppearanceFeature.hpp"
#include "editor/DocumentSettings.hpp"
#include "editor/tests/EditorTestSupport.hpp"

namespace tovra::test {
namespace {

constexpr const char* kSettingsHooks = R"JS(
  for (const kind of ['settings.apply', 'view.assistive']) {
    const original = tovra.handlers[kind];
    tovra.handlers[kind] = async (p, m) => { heard.push({kind, payload: p}); return original ? original(p, m) : null; };
  }
  return true;
)JS";

class EditorInterfaceTest : public FeatureTest<makeAppearance> {
protected:
    static std::array<float, 3> background(const EditorController& controller) {
        GdkRGBA color{};
        webkit_web_view_get_background_color(controller.web()->webView(), &color);
        return {color.red, color.green, color.blue};
    }
};

TEST_F(EditorInterfaceTest, SettingsAndTheScreenReaderReachThePageAndFollowChanges) {
    GSettings* a11y = g_settings_new("org.gnome.desktop.a11y.applications");
    g_settings_set_boolean(a11y, "screen-reader-enabled", true);
    const auto view = hookedSpare(kSettingsHooks);
    const auto document = untitled();
    const auto controller = shown(document);
    ASSERT_EQ(controller->web(), view);
    EXPECT_EQ(heard(*view, "view.assistive"), json::array({{{"on", true}}})) << "the attach answer tells the page";

    g_settings_set_boolean(a11y, "screen-reader-enabled", false);
    EXPECT_TRUE(pumpUntil([&] { return heard(*view, "view.assistive").size() == 2; })) << "a change is followed";
    EXPECT_EQ(heard(*view, "view.assistive").back(), json({{"on", false}}));
    g_object_unref(a11y);

    defaults->set("editorFontSize", 21);
    controller->find<ThemeTarget>()->applySettings();
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "settings.apply").size() == 1; }));
    EXPECT_EQ(heard(*view, "settings.apply")[0]["settings"], documentSettings(*defaults, document.get()));

    // The colour under the page follows the light or dark appearance.
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return background(*controller)[0] < 0.5f; }));
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return background(*controller)[0] > 0.5f; }));
}

// Excluding the folder of an open note takes the AI actions from its page.
TEST_F(EditorInterfaceTest, ExcludingTheFolderOfAnOpenNoteTurnsItsAIActionsOff) {
    defaults->set("aiEnabled", true);
    const auto view = hookedSpare(kSettingsHooks);
    const auto document = open("Private/note.md", "Text.\n");
    const auto controller = shown(document);
    ASSERT_EQ(controller->web(), view);
    defaults->set("aiExcludedFolders", std::vector<std::string>{(files / "private").string()});
    controller->find<ThemeTarget>()->applySettings();
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "settings.apply").size() == 1; }));
    EXPECT_EQ(heard(*view, "settings.apply")[0]["settings"]["ai"], (json{{"actions", false}}));
    defaults->set("aiExcludedFolders", std::vector<std::string>{});
    controller->find<ThemeTarget>()->applySettings();
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "settings.apply").size() == 2; }));
    EXPECT_EQ(heard(*view, "settings.apply")[1]["settings"]["ai"], (json{{"actions", true}}));
}

// A switch of the desktop's dark style repaints the page while the window holds what it shows:
// the page's width stays, and the hold still lasts until the page has drawn two frames.
TEST_F(EditorInterfaceTest, TheDarkStyleSwitchRepaintsThePageBehindAHold) {
    const auto controller = heldFramesWindow();
    const auto& view = controller->web();
    const auto& updates = *services->displayUpdates;
    GtkSettings* settings = gtk_settings_get_default();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return updates.open() == 1; })) << "the switch holds the window";
        EXPECT_EQ(background(*controller)[0] < 0.5f, dark) << "the colour under the page follows first";

        // The window's next frame is laid out: the page's width did not change.
        EXPECT_TRUE(windowPainted(*view));
        EXPECT_EQ(updates.open(), 1u) << "held until the page has drawn under the new style";
        EXPECT_TRUE(releasedAfterPageFrames(*view)) << "released once the page has drawn two frames";
    }
}

}  // namespace
}  // namespace tovra::test
