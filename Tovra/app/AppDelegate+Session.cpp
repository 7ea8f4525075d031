// AppDelegate+Session.cpp - the windows kept between launches: saved as they change and when
// the application quits, reopened at launch when the user asked for it.
#include <algorithm>

#include "app/AppDelegate.hpp"
#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/TovraDocumentController.hpp"
#include "app/WindowSessions.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/WindowSession.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

void AppDelegate::startSessions() {
    WindowSessions::Hooks hooks{
        .windows =
            [this] {
                // Front to back, then the tabs that never came to the front.
                auto windows = windows_->frontToBack();
                for (const auto& document : controller_->documents())
                    for (const auto& view : document->views())
                        if (std::shared_ptr<WindowController> window = editorOf(view);
                            window && std::find(windows.begin(), windows.end(), window) == windows.end())
                            windows.push_back(std::move(window));
                return windows;
            },
        .open =
            [this](const std::filesystem::path& file, std::function<void(std::shared_ptr<MarkdownDocument>)> done) {
                controller_->openDocument(file, false,
                                          [done = std::move(done)](auto document, bool, auto error) {
                                              done(error ? nullptr : std::move(document));
                                          });
            },
        .makeWindow =
            [this](const std::shared_ptr<MarkdownDocument>& document, const WindowController* tabOf) {
                if (tabOf)
                    windows_->makeWindowControllers(document, tabOf);
                else
                    windows_->makeOwnWindowControllers(document);
                // A text restored from the journal shows as edited and autosaves, as in any window.
                document->windowTaken();
            },
        .show = [this](const std::shared_ptr<MarkdownDocument>& document) { controller_->showWindows(document); },
    };
    sessions_ = std::make_unique<WindowSessions>(standardSessionPath(), *mainQueue_, std::move(hooks));
}

void AppDelegate::restoreSession(std::function<void()> done) {
    // Linux has no system-wide choice: anything but "restore" starts anew.
    if (!sessions_) {
        done();
        return;
    }
    if (!restoresAtLaunch(defaults_->get(keys::onLaunch))) {
        sessions_->begin();
        done();
        return;
    }
    sessions_->restore([this, done = std::move(done)](std::size_t restored) {
        // The restored windows show themselves: no untitled one is needed.
        if (restored > 0) untitledAfterLaunch_ = false;
        done();
    });
}

}  // namespace tovra
