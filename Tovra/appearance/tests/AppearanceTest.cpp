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

class EditorInterfaceTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        services->features = {makeAppearance};
    }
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
    controller->feature<AppearanceFeature>()->applySettings();
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "settings.apply").size() == 1; }));
    EXPECT_EQ(heard(*view, "settings.apply")[0]["settings"], documentSettings(*defaults, document.get()));

    // The colour under the page follows the light or dark appearance.
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return background(*controller)[0] < 0.5f; }));
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return background(*controller)[0] > 0.5f; }));
}

}  // namespace
}  // namespace tovra::test
