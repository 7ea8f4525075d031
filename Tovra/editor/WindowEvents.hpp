// WindowEvents.hpp - what the application hears of a window beyond the window itself: its
// Window menu entry, its restorable state and its page's errors.
#pragma once

#include <memory>
#include <string>

namespace tovra {

class EditorController;

/// Main thread only; offered to the windows by the application.
class WindowEvents {
public:
    /// A window's title or subtitle changed: its entry in the Window menu follows.
    virtual void windowsItem(const std::shared_ptr<EditorController>& window) = 0;
    /// The controller's restorable state changed: the session is to be saved.
    virtual void restorable(const std::shared_ptr<EditorController>& window) = 0;
    /// The editor page reported an error of its own (message and stack trace, each possibly
    /// empty); the window then attaches the document again in source mode.
    virtual void editorError(const std::string& message, const std::string& stack) = 0;

protected:
    ~WindowEvents() = default;
};

}  // namespace tovra
