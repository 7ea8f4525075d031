// WindowSessions.cpp
#include "app/WindowSessions.hpp"

#include <glib.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "app/AppEditors.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/WindowRestoration.hpp"
#include "editor/WindowSession.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

struct WindowSessions::Restore {
    std::vector<SessionWindow> windows;
    std::size_t next = 0;
    // The first window made for each saved window number; later tabs join it.
    std::map<int, std::weak_ptr<WindowController>> made;
    std::function<void(std::size_t)> done;
    std::size_t restored = 0;
};

WindowSessions::WindowSessions(std::filesystem::path file, const MainQueue& mainQueue, Hooks hooks)
    : file_(std::move(file)), mainQueue_(mainQueue), hooks_(std::move(hooks)) {}

WindowSessions::~WindowSessions() = default;

void WindowSessions::begin() {
    begun_ = true;
    changed();
}

void WindowSessions::changed() {
    // Before the first paint a write (with its fsync) would only delay the first screen; painted()
    // writes whatever changed meanwhile, and a crash before it finds the last launch's windows.
    if (!begun_ || !painted_ || stopped_ || restoring_ || std::exchange(posted_, true)) return;
    mainQueue_.post([this, alive = alive_.watch()] {
        if (alive.expired()) return;
        posted_ = false;
        if (!stopped_ && !restoring_) save();
    });
}

void WindowSessions::painted() {
    if (std::exchange(painted_, true)) return;
    changed();
}

void WindowSessions::save() {
    if (!hooks_.windows) return;
    std::vector<SessionWindow> saved;
    std::map<const EditorWindow*, int> numbers;
    for (const auto& window : hooks_.windows()) {
        const auto* controller = editorOf(window.get());
        const auto document = controller ? controller->document() : nullptr;
        // Untitled texts come back from the journal, not from here; a second window on a
        // document is not reopened.
        if (!document || !document->filePath() || !controller->windowRestoration().restorable()) continue;
        const int number = numbers.emplace(controller->window(), int(numbers.size())).first->second;
        const auto keys = controller->windowRestoration().encodeRestorableState().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        saved.push_back({document->filePath()->string(), keys, number});
    }
    if (!writeSession(file_, saved))
        g_message("the window session could not be saved: %s", displayPath(file_).c_str());
    else
        g_debug("window session saved: %zu windows", saved.size());
}

void WindowSessions::stop() {
    if (stopped_) return;
    if (begun_ && !restoring_) save();
    stopped_ = true;
}

void WindowSessions::restore(std::function<void(std::size_t)> done) {
    auto run = std::make_shared<Restore>();
    run->windows = readSession(file_);
    run->done = std::move(done);
    // Back to front: the front window is shown last and stays in front.
    std::reverse(run->windows.begin(), run->windows.end());
    restoring_ = true;
    restoreNext(run);
}

void WindowSessions::restoreNext(const std::shared_ptr<Restore>& run) {
    while (run->next < run->windows.size() && !run->windows[run->next].document) ++run->next;
    if (run->next >= run->windows.size() || stopped_ || !hooks_.open) {
        restoring_ = false;
        begun_ = true;
        if (!stopped_) save();
        if (run->done) run->done(run->restored);
        return;
    }
    const SessionWindow& saved = run->windows[run->next++];
    hooks_.open(*saved.document, [this, alive = alive_.watch(), run,
                                  keys = nlohmann::json::parse(saved.state, nullptr, false),
                                  number = saved.window](const std::shared_ptr<MarkdownDocument>& document) {
        if (alive.expired()) return;
        if (document && !stopped_) {
            // A document reopened from the journal has its window already.
            if (document->views().empty() && hooks_.makeWindow) {
                const auto tabOf = run->made[number].lock();
                hooks_.makeWindow(document, tabOf.get());
            }
            for (const auto& controller : editorsOf(*document)) {
                controller->windowRestoration().restoreState(keys);
                ++run->restored;
                g_debug("window restored: %s (%s)", controller->title().c_str(),
                        document->pageState().mode.c_str());
                if (!run->made[number].lock()) run->made[number] = controller;
                break;
            }
            if (hooks_.show) hooks_.show(document);
        }
        restoreNext(run);
    });
}

}  // namespace tovra
