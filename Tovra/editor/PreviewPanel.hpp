// PreviewPanel.hpp - the one preview window of the process: shows one file for the window that
// controls it, without running anything the file holds. Images are drawn by gdk-pixbuf (SVG
// by librsvg's loader), text files shown read-only, anything else as its type's icon with a way
// to open it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace Gtk {
class Window;
}  // namespace Gtk

namespace tovra {

/// The window in control of the panel: it names what the panel shows.
class PreviewSource {
public:
    /// The file to show; none: nothing.
    virtual std::optional<std::filesystem::path> previewItem() const = 0;
    /// Whether it can take control of the panel now.
    virtual bool acceptsPanelControl() const = 0;
    /// The panel no longer asks it: the panel closed, or another window took control.
    virtual void endPanelControl() = 0;

protected:
    ~PreviewSource() = default;
};

/// Main thread only. Built on first use; owned by the application.
class PreviewPanel {
public:
    /// How the file on show is drawn.
    enum class Shown { nothing, loading, picture, text, icon };

    PreviewPanel();
    ~PreviewPanel();
    PreviewPanel(const PreviewPanel&) = delete;
    PreviewPanel& operator=(const PreviewPanel&) = delete;

    /// Gives `source` control (ending another's) when it accepts it, then shows its item:
    /// again when the panel is on screen, else in the panel brought to the front.
    void show(PreviewSource& source);
    /// Shows the controller's item again.
    void reload();
    /// Hides the panel and ends its controller's control.
    void close();
    /// Lets go of `source`, which is going away, without asking it; when it was in control the
    /// panel hides.
    void release(PreviewSource& source);

    bool visible() const;
    PreviewSource* controller() const noexcept { return controller_; }
    /// The file on show and how it is drawn.
    const std::optional<std::filesystem::path>& item() const noexcept { return item_; }
    Shown shown() const noexcept { return shown_; }
    /// The panel's window; null before it first showed.
    Gtk::Window* window() const;

private:
    struct Widgets;
    void build();
    void display(const std::optional<std::filesystem::path>& file);
    void showPicture(const std::filesystem::path& file);
    void showText(const std::filesystem::path& file);
    void showIcon(const std::filesystem::path& file, const char* type);

    std::unique_ptr<Widgets> widgets_;
    PreviewSource* controller_ = nullptr;
    std::optional<std::filesystem::path> item_;
    Shown shown_ = Shown::nothing;
};

}  // namespace tovra
