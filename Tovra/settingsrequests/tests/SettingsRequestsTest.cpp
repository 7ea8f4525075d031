// SettingsRequestsTest.cpp - the page's requests of the settings, routed by a real window.
#include <optional>

#include "editor/tests/EditorTestSupport.hpp"
#include "settings/Keys.hpp"
#include "settingsrequests/SettingsRequestsFeature.hpp"

namespace tovra::test {
namespace {

class SettingsRequestsTest : public FeatureTest<makeSettingsRequests> {
protected:
    /// A message straight to the controller's handler, as the bridge routes it; whether the
    /// window took it and answered.
    bool handle(EditorController& controller, const std::string& kind, const json& payload) {
        bool answered = false;
        const bool handled = controller.handlePageMessage({kind, payload, controller.web(), controller.shared_from_this(),
                                                           [&answered](std::optional<json>) { answered = true; }});
        return handled && answered;
    }
};

TEST_F(SettingsRequestsTest, ThePageAsksForTheAISettings) {
    int shownAI = 0;
    services->hooks.showAISettings = [&] { ++shownAI; };
    const auto controller = shown(untitled());
    EXPECT_TRUE(handle(*controller, "ai.settings", json::object()));
    EXPECT_EQ(shownAI, 1);
}

TEST_F(SettingsRequestsTest, TheLastCodeLanguageIsRememberedUnlessBlank) {
    const auto controller = shown(untitled());
    EXPECT_TRUE(handle(*controller, "code.language", {{"lang", "rust"}}));
    EXPECT_EQ(defaults->find(keys::lastCodeLanguage), "rust");
    for (const json& payload : {json{{"lang", ""}}, json{{"lang", 3}}, json::object()}) {
        EXPECT_TRUE(handle(*controller, "code.language", payload)) << payload;
        EXPECT_EQ(defaults->find(keys::lastCodeLanguage), "rust") << payload;
    }
}

}  // namespace
}  // namespace tovra::test
