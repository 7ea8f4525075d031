// WindowRestoration.hpp - what a window keeps of itself between launches: its size, the
// sidebar's folder, mode and columns and the editor's mode, and whether the session keeps the
// window at all.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

class EditorController;

/// Main thread only. Owned by its controller, which it refers to for the document, the page's
/// mode, the columns and the services.
class WindowRestoration {
public:
    explicit WindowRestoration(EditorController& controller);
    WindowRestoration(const WindowRestoration&) = delete;
    WindowRestoration& operator=(const WindowRestoration&) = delete;

    /// The window's restorable keys.
    nlohmann::json encodeRestorableState() const;
    void restoreState(const nlohmann::json& keys);
    /// Sends a restored mode to the page, once.
    void applyRestoredMode();
    /// The window is kept with the session and reopened at the next launch.
    bool restorable() const noexcept { return restorable_; }
    void setRestorable(bool restorable) noexcept { restorable_ = restorable; }

private:
    EditorController& c_;
    bool restorable_ = true;
    std::optional<std::string> restoredMode_;
};

}  // namespace tovra
