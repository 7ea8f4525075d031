// AppDelegate+Quit.cpp - quitting: wait for image relocations and link work, then drain the
// crash journal.
#include <gtkmm/application.h>

#include <nlohmann/json.hpp>

#include "app/AppDelegate.hpp"
#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/FileServices.hpp"
#include "app/WindowSessions.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/AppFeature.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "notes/QuickNote.hpp"
#include "platform/MainQueue.hpp"
#include "platform/TaskGroup.hpp"
#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"
#include "storage/JournalStore.hpp"

namespace tovra {

AppDelegate::TerminateReply AppDelegate::terminationWaits(const std::vector<std::shared_ptr<MarkdownDocument>>& documents,
                                                          const LinkWork& linkWork, const MainQueue& mainQueue,
                                                          std::function<void()> reply) {
    std::vector<std::shared_ptr<MarkdownDocument>> busy;
    for (const auto& document : documents)
        if (!document->assets().relocations.empty()) busy.push_back(document);
    const auto linksBusy = [&linkWork] { return linkWork.busy && linkWork.busy(); };
    if (busy.empty() && !linksBusy()) return TerminateReply::now;

    // Shared by the waits: the group lives until its last notification ran.
    auto group = std::make_shared<TaskGroup>(mainQueue);
    group->enter();
    if (linksBusy() && linkWork.addWaiter)
        linkWork.addWaiter([group] { group->leave(); });
    else
        group->leave();
    for (const auto& document : busy) {
        group->enter();
        document->assets().relocating.notify([group] { group->leave(); });
    }
    group->notify([group, reply = std::move(reply)] { reply(); });
    return TerminateReply::later;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void()> reply) {
    return terminationWaits(controller_->documents(), config_.linkWork, *mainQueue_, std::move(reply));
}

void AppDelegate::requestQuit() {
    if (quitting_) return;
    quitting_ = true;
    // The windows as they are now are the ones the next launch reopens, and the front one's
    // size is the one the next new window opens at.
    if (sessions_) sessions_->stop();
    if (windows_) {
        const auto windows = windows_->frontToBack();
        const auto* front = windows.empty() ? nullptr : editorOf(windows.front().get());
        if (front && front->window()) front->window()->rememberFrame();
    }
    // What was typed reaches its file before the process ends; untitled texts stay journalled.
    autosaveAll(controller_->documents(), *mainQueue_, [this] {
        auto quit = [application = application_] { application->quit(); };
        // Waits have no time limit: a quit is only ever delayed, never refused.
        if (applicationShouldTerminate(quit) == TerminateReply::now) quit();
    });
}

void AppDelegate::autosaveAll(const std::vector<std::shared_ptr<MarkdownDocument>>& documents,
                              const MainQueue& mainQueue, std::function<void()> done) {
    auto group = std::make_shared<TaskGroup>(mainQueue);
    for (const auto& document : documents) {
        if (!document->filePath() || !document->isDocumentEdited()) continue;
        group->enter();
        document->autosave(false, [group, document](std::optional<SaveFailure> failure) {
            if (failure) {
                if (!failure->isCancelled()) document->barrierFailed(*failure);
                // Written now, not a second from now: the journal is drained when the process ends.
                document->journalChanged(true);
            }
            group->leave();
        });
    }
    group->notify([group, done = std::move(done)] { done(); });
}

void AppDelegate::applicationWillTerminate() {
    // Quick notes left blank go before the last journal writes.
    if (files_) files_->quickNote().dropEmpty(true);
    // A key typed in the settings and a key being saved reach the keyring before the process ends.
    for (const auto& feature : features_) feature->applicationWillTerminate();
    // Every journal write queued before the quit is on disk when the process ends.
    if (journal_) journal_->drainSync();
    g_debug("%s", nlohmann::json{{"event", "terminating"}}.dump().c_str());
    if (defaults_) {
        if (const auto failure = defaults_->flush()) g_message("settings not saved: %s", failure->message().c_str());
    }
}

}  // namespace tovra
