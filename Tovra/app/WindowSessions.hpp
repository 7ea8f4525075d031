// WindowSessions.hpp - the open windows kept between launches: their documents and restorable
// keys are written to the session file when a window changes or closes, and reopened at launch.
#pragma once

#include "platform/AliveToken.hpp"
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tovra {

class MainQueue;
class MarkdownDocument;
class WindowController;

/// Main thread only.
class WindowSessions {
public:
    struct Hooks {
        /// The document windows, front first.
        std::function<std::vector<std::shared_ptr<WindowController>>()> windows;
        /// Opens `file` without showing it; `done` gets its document, or null when it cannot.
        std::function<void(const std::filesystem::path& file,
                           std::function<void(std::shared_ptr<MarkdownDocument>)> done)>
            open;
        /// Gives `document` a window of its own, or a tab in `tabOf`'s window.
        std::function<void(const std::shared_ptr<MarkdownDocument>& document, const WindowController* tabOf)>
            makeWindow;
        std::function<void(const std::shared_ptr<MarkdownDocument>& document)> show;
    };

    WindowSessions(std::filesystem::path file, const MainQueue& mainQueue, Hooks hooks);
    ~WindowSessions();

    /// Keeps the session from now on without reopening it. Until this or restore has run, the
    /// file is left as the last launch left it.
    void begin();
    /// A window's state changed or it closed: the file is rewritten once this turn ends, or once
    /// the first page has painted.
    void changed();
    /// The first page has painted: the writes held back to keep the first screen quick go out.
    void painted();
    /// Rewrites the file now.
    void save();
    /// Quitting: the file is written now and no more, so the windows closing on the way out
    /// stay in it.
    void stop();
    /// Reopens the saved windows, back to front, and applies their keys; then `done` with the
    /// number of windows restored.
    void restore(std::function<void(std::size_t)> done);

private:
    struct Restore;
    void restoreNext(const std::shared_ptr<Restore>& run);

    std::filesystem::path file_;
    const MainQueue& mainQueue_;
    Hooks hooks_;
    bool posted_ = false;
    bool begun_ = false;
    bool stopped_ = false;
    bool restoring_ = false;
    bool painted_ = false;
    AliveToken alive_;
};

}  // namespace tovra
