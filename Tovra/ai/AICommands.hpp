// AICommands.hpp - what a window asks of the application's AI side: its settings and the AI
// menu's rows.
#pragma once

namespace tovra {

/// Main thread only; offered to the windows by the application.
class AICommands {
public:
    /// The settings window on its AI pane.
    virtual void showAISettings() = 0;
    /// Refills the AI menu's rows from the action files, before a context menu copies them.
    virtual void refreshAiActions() = 0;

protected:
    ~AICommands() = default;
};

}  // namespace tovra
