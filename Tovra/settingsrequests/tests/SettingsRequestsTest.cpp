// SettingsRequestsTest.cpp - the page's requests of the settings, routed by a real window.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/tests/EditorTestSupport.hpp"
#include "settings/StateKeys.hpp"
#include "settingsrequests/SettingsRequestsFeature.hpp"
#include "testing/FakeAICommands.hpp"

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
    FakeAICommands ai{services->offers};
    const auto document = untitled();
    const auto controller = shown(document);
    EXPECT_TRUE(handle(*controller, "ai.settings", json::object()));
    EXPECT_EQ(ai.settingsShown, 1);
}

TEST_F(SettingsRequestsTest, TheLastCodeLanguageIsRememberedUnlessBlank) {
    const auto document = untitled();
    const auto controller = shown(document);
    for (const auto& [payload, want] : std::vector<std::pair<json, std::string>>{
             {{{"lang", "rust"}}, "rust"}, {{{"lang", ""}}, "rust"}, {{{"lang", 7}}, "rust"}, {json::object(), "rust"},
             {{{"lang", "c++"}}, "c++"}}) {
        EXPECT_TRUE(handle(*controller, "code.language", payload)) << payload;
        EXPECT_EQ(defaults->find(keys::lastCodeLanguage), want) << payload;
    }
}

}  // namespace
}  // namespace tovra::test
