// FakeAICommands.hpp - the application's AI side as a test counts it.
#pragma once

#include <memory>

#include "ai/AICommands.hpp"
#include "testing/OfferedFake.hpp"

namespace tovra::test {

/// Offered on the given registry while it lives; counts the calls.
class FakeAICommands final : public OfferedFake<AICommands> {
public:
    using OfferedFake::OfferedFake;

    void showAISettings() override { ++settingsShown; }
    void refreshAiActions() override { ++actionsRefreshed; }

    int settingsShown = 0;
    int actionsRefreshed = 0;
};

}  // namespace tovra::test
