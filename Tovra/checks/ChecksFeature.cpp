// ChecksFeature.cpp - the check windows of one editor window.
#include "checks/ChecksFeature.hpp"

#include <giomm/actionmap.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/window.h>

#include "checks/DocumentCheckWindow.hpp"
#include "checks/PortableCopyWindow.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/CommandRules.hpp"
#include "editor/DocumentTools.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "platform/DesktopOpen.hpp"

namespace tovra {

namespace {

// Both read the file on disk, as the page last saw it.
bool fileShown(const CommandFacts& facts) { return facts.attached && facts.hasFile; }

// The actions share one condition, and usable() tests the same facts again when a command runs.
constexpr ActionRule kCheckRules[] = {
    {"checkDocumentLinks", fileShown}, {"checkFolderLinks", fileShown}, {"createPortableCopy", fileShown}};

/// Clears `slot` of the window behind `tools` while that window lives.
std::function<void()> clearing(DocumentTools& tools, std::shared_ptr<DocumentTool> DocumentTools::*slot) {
    // `tools` is a bare reference, so `life` must be tested before it is touched: the callback may
    // outlive the editor window. The member pointer lets one function serve both slots.
    return [&tools, slot, life = tools.life()] {
        if (!life.expired()) tools.*slot = nullptr;
    };
}

}  // namespace

// The default places. `offers` is copied into the callback, which therefore doesn't need this
// feature or its context later.
ChecksFeature::ChecksFeature(WindowContext& context) : WindowFeature(context) {
    places.reveal = [](const std::filesystem::path& item) { showInFileManager(item); };
    places.openNote = [offers = context.services().offers](const std::filesystem::path& note,
                                                           std::function<void(WindowContext&)> opened) {
        // Looked up at each call; when nothing offers AppDocuments, the note simply isn't opened.
        if (auto* documents = offers->find<AppDocuments>()) documents->openNote(note, std::move(opened));
    };
}

std::shared_ptr<WindowFeature> makeChecks(WindowContext& context) { return std::make_shared<ChecksFeature>(context); }

// The handlers hold the feature weakly, so an action that outlives it does nothing. The map is
// kept as a plain pointer for validate() and must stay alive as long as that is called.
void ChecksFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    actions_ = &actions;
    actions.add_action("checkDocumentLinks", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->showDocumentCheck(false);
    });
    actions.add_action("checkFolderLinks", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->showDocumentCheck(true);
    });
    actions.add_action("createPortableCopy", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->createPortableCopy();
    });
}

// Does nothing before install() has set the map.
void ChecksFeature::validate(const CommandFacts& facts) {
    if (actions_) applyRules(*actions_, kCheckRules, facts);
}

// The span points at an array with static storage, so it stays valid for the whole run.
std::span<const ActionRule> ChecksFeature::rules() { return kCheckRules; }

// Reads the live context rather than the facts last given to validate(), since the public methods
// can be called without going through an action.
bool ChecksFeature::usable() const {
    const auto document = context().document();
    return context().facts().attached() && document && document->filePath();
}

void ChecksFeature::showDocumentCheck(bool folder) {
    if (!usable()) return;
    auto& tools = *context().find<DocumentTools>();
    // The slot holds the base type; an empty slot or another kind of tool gives null here, and a
    // new window is made.
    auto window = std::dynamic_pointer_cast<DocumentCheckWindow>(tools.linkCheck);
    if (window) {
        window->rescope(folder);
    } else {
        window = DocumentCheckWindow::create(CheckRuns::weakHost(context(), tools.life()), folder, places,
                                             clearing(tools, &DocumentTools::linkCheck));
        // The slot shares ownership of the window, and the clearing callback given to create()
        // lets go of it.
        tools.linkCheck = window;
    }
    window->present();
}

void ChecksFeature::createPortableCopy() {
    if (!usable()) return;
    auto& tools = *context().find<DocumentTools>();
    auto window = std::dynamic_pointer_cast<PortableCopyWindow>(tools.portableCopy);
    // Unlike the link check, an open window is not restarted, so what it shows is kept.
    if (!window) {
        window = PortableCopyWindow::create(CheckRuns::weakHost(context(), tools.life()), places,
                                            clearing(tools, &DocumentTools::portableCopy));
        tools.portableCopy = window;
    }
    window->present();
}

}  // namespace tovra
