// WindowOrder.hpp - the application's windows as one window sees them: closing its tabs and
// coming to the front.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace tovra {

class EditorController;

/// Main thread only; offered by the application's windows while they live.
class WindowOrder {
public:
    /// The user closed these tabs of one window (its current tab, or every tab with the window).
    /// `done` hears whether they all go (true) or all stay.
    virtual void close(const std::vector<std::shared_ptr<EditorController>>& tabs, std::function<void(bool)> done) = 0;
    /// The controller's window came to the front, or its tab became the current one.
    virtual void raised(const std::shared_ptr<EditorController>& window) = 0;

protected:
    ~WindowOrder() = default;
};

}  // namespace tovra
