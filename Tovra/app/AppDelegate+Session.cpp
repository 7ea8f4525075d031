// AppDelegate+Session.cpp - the windows kept between launches: saved as they change and when
// the application quits, reopened at launch when the user asked for it.
#include "app/AppDelegate.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/TovraDocumentController.hpp"
#include "app/WindowSessions.hpp"
#include "editor/WindowSession.hpp"
#include "settings/Defaults.hpp"

namespace tovra {

void AppDelegate::startSessions() {
    WindowSessions::Hooks hooks{
        .windows = [this] { return windows_->frontToBack(); },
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
            },
        .show = [this](const std::shared_ptr<MarkdownDocument>& document) { controller_->showWindows(document); },
    };
    sessions_ = std::make_unique<WindowSessions>(standardSessionPath(), *mainQueue_, std::move(hooks));
}

void AppDelegate::restoreSession(std::function<void()> done) {
    // Linux has no system-wide choice: anything but "restore" starts anew.
    if (!sessions_ || !restoresAtLaunch(defaults_->string("onLaunch"))) {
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
