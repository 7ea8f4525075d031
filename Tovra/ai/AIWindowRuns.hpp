// AIWindowRuns.hpp - a window's AI runs as the window's other AI features see them: the
// provider, the run numbers, the one whole-document run, and what the user hears and is asked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tovra {

class AIDocumentRun;
struct AIRunProvider;

/// Main thread only. Offered through the window by the feature that owns the runs.
class AIWindowRuns {
public:
    /// What the runs use of the AI layer.
    virtual const AIRunProvider& provider() const noexcept = 0;
    /// The number of the next run, from the counter of every window.
    virtual std::int32_t nextId() = 0;
    /// The window's one whole-document run; cancelling the window's runs stops and clears it.
    virtual std::shared_ptr<AIDocumentRun>& documentRun() noexcept = 0;
    /// The writing style of the document's folder: the nearest "AI.md".
    virtual std::optional<std::string> folderStyle() const = 0;
    /// The system beep at the window.
    virtual void beep() const = 0;
    /// Speaks `text` with the high priority.
    virtual void announce(const std::string& text) const = 0;
    /// The alert that asks for a model.
    virtual void showSetUp() const = 0;

protected:
    ~AIWindowRuns() = default;
};

}  // namespace tovra
