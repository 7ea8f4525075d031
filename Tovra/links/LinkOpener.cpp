// LinkOpener.cpp - a followed link carried out on its window.
#include "links/LinkOpener.hpp"

#include <glib.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/applicationwindow.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WikiIndex.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "folders/Paths.hpp"
#include "links/NoteSheet.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;

namespace tovra {

// Turns a followed link into an effect on the window or the desktop. openLink collects what the
// window offers through facts, lets routeLink choose an action and has perform carry it out. A
// wiki name goes through the index first: a match leads to openNote or the desktop, while a name
// without one is routed again through openLink as a missing note. The index and creation callbacks
// hold the opener weakly and do nothing once it is gone, so it must be owned by a shared_ptr for
// them to work at all.
LinkOpener::LinkOpener(WindowContext& context, Desktop desktop) : context_(context), desktop_(std::move(desktop)) {}

LinkOpener::Desktop LinkOpener::defaultDesktop() {
    return {
        .openAddress = [](const std::string& address) { return openAddress(address); },
        .openFile = [](const fs::path& file) { return openWithDefaultApplication(file); },
    };
}

LinkFacts LinkOpener::facts() const {
    LinkFacts facts;
    const auto* sidebar = context_.find<EditorTab>()->sidebar();
    facts.sidebarRoot = sidebar && sidebar->root();
    const auto document = context_.document();
    // A document without a file path leaves documentFolder unset, so routeLink gets no folder to
    // place a relative link in.
    if (document && document->filePath()) facts.documentFolder = document->filePath()->parent_path();
    facts.window = context_.gtkWindow() != nullptr;
    return facts;
}

bool LinkOpener::openLink(const std::string& href, std::optional<std::int64_t> line) {
    return perform(routeLink(href, facts()), line);
}

// True means that the link was taken up, not that something opened: a tag counts as handled even
// when the window has no sidebar. Only address and file pass on the desktop's own answer.
bool LinkOpener::perform(const LinkAction& action, std::optional<std::int64_t> line) {
    using Kind = LinkAction::Kind;
    switch (action.kind) {
        case Kind::none:
            return false;
        case Kind::selectTag:
            if (auto* sidebar = context_.find<EditorTab>()->sidebar()) sidebar->showTag(action.text);
            return true;
        case Kind::searchTag:
            if (auto* sidebar = context_.find<EditorTab>()->sidebar()) sidebar->searchFolder(action.text);
            return true;
        case Kind::wiki:
            followWiki(action.text, action.fragment);
            return true;
        case Kind::address:
            return desktop_.openAddress(action.text);
        case Kind::note:
            openNote(action.file, action.fragment, line);
            return true;
        case Kind::file:
            return desktop_.openFile(action.file);
        case Kind::create:
            offerToCreate(action.file);
            return true;
    }
    // Every case above returns, so only a kind outside the listed ones gets here.
    return false;
}

void LinkOpener::followWiki(const std::string& name, const std::optional<std::string>& fragment) {
    auto& index = *context_.find<WikiIndex>();
    index.files([weak = weak_from_this(), &index, name, fragment](const WikiIndex::Files& files) {
        const auto self = weak.lock();
        if (!self) return;
        const auto file = index.file(name, files);
        if (!file) {
            // A note of that name beside the document, offered when it is missing.
            self->openLink(missingWikiLink(name, fragment));
            return;
        }
        // A supported file opens in a window of ours, any other through the desktop. A runnable
        // one is left alone, so that following a wiki name does not start it; perform answers true
        // either way.
        if (TovraCore::isSupported(file->filename().string())) {
            self->openNote(*file, fragment);
        } else if (!runnable(*file)) {
            self->desktop_.openFile(*file);
        }
    });
}

void LinkOpener::openNote(const fs::path& note, const std::optional<std::string>& fragment,
                          std::optional<std::int64_t> line, std::optional<ShownRoot> root) {
    auto* documents = context_.services().offers->find<AppDocuments>();
    if (!documents) return;
    documents->openNote(note, [fragment, line, root, from = &context_](WindowContext& window) {
        auto* sidebar = window.find<EditorTab>()->sidebar();
        // The window the link came from keeps its sidebar as it is. The pointer from serves only
        // for this comparison and is never dereferenced, since the callback is handed the window
        // it works on.
        if (root && sidebar && &window != from) {
            sidebar->setExplicitRoot(root->chosen);
            // A window already showing this folder skips setRoot but still takes over the chosen
            // flag, the bookmark and the identity.
            if (sidebar->root() != root->folder) sidebar->setRoot(root->folder, false);
            sidebar->setRootBookmark(root->bookmark);
            sidebar->setRootIdentity(root->identity);
        }
        if (line) {
            window.whenEditable([target = &window, line = *line] {
                target->call(PageKind::revealMatch, {{"line", line}, {"column", 0}, {"match", ""}}, [line](BridgeResult result) {
                    if (result.ok()) g_debug("link line revealed: %lld", static_cast<long long>(line));
                });
            });
            return;
        }
        if (!fragment) return;
        // The waiter lives in the window it names.
        window.whenEditable([target = &window, fragment = *fragment] {
            // A reply without "found" counts as not found; this decides only whether the debug
            // message is written.
            target->call(PageKind::revealAnchor, {{"fragment", fragment}}, [fragment](BridgeResult result) {
                if (result.ok() && result.value().value("found", false))
                    g_debug("link fragment revealed: %s", fragment.c_str());
            });
        });
    });
}

std::optional<LinkOpener::ShownRoot> LinkOpener::rootHolding(const fs::path& note) const {
    const auto* sidebar = context_.find<EditorTab>()->sidebar();
    const auto root = sidebar ? sidebar->root() : std::nullopt;
    // Both paths are standardized first, so that the test compares them in the same form. With no
    // root, or a note outside it, the result is empty and openNote leaves the sidebar alone.
    if (!root || !isInside(standardized(note), standardized(*root))) return std::nullopt;
    return ShownRoot{*root, sidebar->explicitRoot(), sidebar->rootBookmark(), sidebar->rootIdentity()};
}

void LinkOpener::offerToCreate(const fs::path& note) {
    auto* window = context_.gtkWindow();
    if (!window) return;
    const auto create = [weak = weak_from_this(), note] {
        const auto self = weak.lock();
        if (!self) return;
        // Zero means the note was created. Any other value is an error number, shown as its system
        // text, and then no window is opened for the note.
        if (const int error = createEmptyNote(note)) {
            self->context_.presentError(
                Localization::format("The note “%@” couldn’t be created.", {displayBaseName(note)}), g_strerror(error));
            return;
        }
        // The new note's window would root its sidebar at the note's own folder, where its
        // backlinks and wiki names would not be found.
        self->openNote(note, std::nullopt, std::nullopt, self->rootHolding(note));
    };
    askToCreateNote(window, note, context_.find<WikiIndex>()->noteSearchRoot(), create);
}

}  // namespace tovra
