// WindowRestoration.hpp - what a window keeps of itself between launches: its size, the
// sidebar's folder, mode and columns and the editor's mode, and whether the session keeps the
// window at all.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

class EditorWindow;
class MarkdownDocument;
class SidebarPort;
class WindowColumns;
struct EditorServices;

/// Main thread only. What the restoration reads and steers of its tab; the tab's controller
/// answers.
class WindowRestorationHost {
public:
    virtual ~WindowRestorationHost() = default;
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    /// Null before the window is built.
    virtual EditorWindow* window() const = 0;
    virtual const EditorServices& services() const = 0;
    virtual bool attached() const = 0;
    /// Null in a window without a sidebar.
    virtual SidebarPort* sidebar() const = 0;
    virtual WindowColumns& windowColumns() const = 0;
    /// The mode the page last reported; none before it reported one.
    virtual const std::optional<std::string>& viewMode() const = 0;
    virtual void runCommand(const std::string& commandId) = 0;
};

/// Main thread only. Owned by its tab's controller, its host.
class WindowRestoration {
public:
    explicit WindowRestoration(WindowRestorationHost& host);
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
    WindowRestorationHost& host_;
    bool restorable_ = true;
    std::optional<std::string> restoredMode_;
};

}  // namespace tovra
