// LinksFeature.cpp - following a link of the document: addresses and files go to the desktop,
// notes open in a window of ours, and a file that is not there is said so; wiki link names
// resolved and their notes read.
#include "links/LinksFeature.hpp"

#include <glib.h>
#include <gtkmm/application.h>
#include <giomm/actionmap.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/applicationwindow.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/Assets.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorLimits.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/LinkPort.hpp"
#include "editor/WikiIndex.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowKinds.hpp"
#include "links/LinkOpener.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra {

namespace {

// A missing field and one that is not a string both give an empty string, so callers need no check
// of their own.
std::string text(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Compares the extension without its dot and in lower case, so "Plan.MD" is looked up as "md". A
// name without an extension is refused before the erase, which expects a dot to remove.
bool readableNote(const fs::path& file) {
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(std::begin(kWikiReadExtensions), std::end(kWikiReadExtensions),
                       [&](const char* known) { return extension == known; });
}

// Both rewrite the note and its file's neighbours, from the heading the page offers.
constexpr ActionRule kLinkRules[] = {
    {"renameHeading",
     [](const CommandFacts& f) { return f.pageTakesTyping() && f.hasFile && f.enabled("renameHeading"); }},
    {"extractSection",
     [](const CommandFacts& f) { return f.pageTakesTyping() && f.hasFile && f.enabled("extractSection"); }},
};

}  // namespace

LinksFeature::LinksFeature(WindowContext& context)
    : WindowFeature(context), opener_(std::make_shared<LinkOpener>(context)) {}

// The active-window handler captures a bare `this`, so the connection must be cut before the
// object goes.
LinksFeature::~LinksFeature() { activeWatch_.disconnect(); }

std::shared_ptr<WindowFeature> makeLinks(WindowContext& context) {
    return std::make_shared<LinksFeature>(context);
}

// `actions_` is set by install(); a call before that has nothing to apply the rules to and does
// nothing.
void LinksFeature::validate(const CommandFacts& facts) {
    if (actions_) applyRules(*actions_, kLinkRules, facts);
}

std::span<const ActionRule> LinksFeature::rules() { return kLinkRules; }

void LinksFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    // The handlers below are kept by the action map and the page kinds and may outlast this
    // feature, so each holds a weak reference and locks it when called.
    const auto weak = weakFrom(this);
    actions_ = &actions;
    // Tools ▸ Rename Heading… and Extract Section… go to the window's link port.
    actions.add_action("renameHeading", [weak] {
        if (const auto self = weak.lock())
            if (auto* links = self->context().find<LinkPort>()) links->renameHeading();
    });
    actions.add_action("extractSection", [weak] {
        if (const auto self = weak.lock())
            if (auto* links = self->context().find<LinkPort>()) links->extractSection();
    });
    kinds.on(PageKind::linksOpen, [weak](const BridgeMessage& message) {
        const auto self = weak.lock();
        // A backlink names the line that links here.
        const auto line = bridgeUInt32(bridgeField(message.payload, "line"));
        const auto at = line && *line > 0 ? std::optional<std::int64_t>(*line) : std::nullopt;
        // The page gets its answer even when the feature is gone: `self &&` stops before the call
        // and "opened" is false.
        message.reply(json{{"opened", self && self->openLink(text(message.payload, "href"), at)}});
    });
    kinds.on(PageKind::wikiResolve, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) return self->wikiResolve(message);
        message.reply(json::object());
    });
    kinds.on(PageKind::wikiRead, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) return self->wikiRead(message);
        message.reply(json::object());
    });
    // With the feature gone the reply still has a "names" array, so its shape is the same as that
    // of a normal answer.
    kinds.on(PageKind::wikiList, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) return self->wikiList(message);
        message.reply(json{{"names", json::array()}});
    });
}

void LinksFeature::pageAttached() {
    auto* links = context().find<LinkPort>();
    if (!links) return;
    g_debug("backlinks refresh: attached");
    links->refreshBacklinks();
    auto* window = context().gtkWindow();
    // A repeated call refreshes the backlinks above but must not connect a second handler, which
    // would double each later refresh. Without a window or an application nothing is connected,
    // and a later call tries again.
    if (activeWatch_.connected() || !window) return;
    auto& gtk = *window;
    const auto application = gtk.get_application();
    if (!application) return;
    // The window becoming the application's active one stands for its note being looked at
    // again: the application's choice, not the window's own is-active, which also flips while
    // its menus hold the keyboard; and only a change of window, as the application tells of
    // the same window again whenever it regains the keyboard.
    lastActive_ = application->get_active_window();
    activeWatch_ = application->property_active_window().signal_changed().connect([this, &gtk, app = application.get()] {
        auto* active = app->get_active_window();
        // Going from this window to another and back passes, since `lastActive_` then holds the
        // other one. A second signal for this same window finds it already stored and does not.
        const bool became = active == &gtk && lastActive_ != &gtk;
        // Stored before the early return below, so that changes which cause no refresh are
        // remembered too; otherwise the next comparison would use an outdated window.
        lastActive_ = active;
        if (!became || !context().find<EditorTab>()->isCurrentTab()) return;
        g_debug("backlinks refresh: the window became active");
        if (auto* links = context().find<LinkPort>()) links->refreshBacklinks();
    });
}

bool LinksFeature::openLink(const std::string& href, std::optional<std::int64_t> line) {
    return opener_->openLink(href, line);
}

// Gives JSON null when the document has no file or when no file matches the name; the index is not
// asked at all in the first case, as there would be no place to make the reference from.
nlohmann::json wikiReference(WindowContext& window, const std::vector<std::string>& files, std::string_view name) {
    const auto document = window.document();
    const auto own = document ? document->filePath() : std::nullopt;
    const auto file = own ? window.find<WikiIndex>()->file(name, files) : std::nullopt;
    return file ? json(Assets::reference(window.services().defaults, *file, own)) : json();
}

void LinksFeature::wikiResolve(const BridgeMessage& message) {
    // Each name once, in the order asked.
    std::vector<std::string> names;
    if (const json* asked = bridgeField(message.payload, "names"); asked && asked->is_array()) {
        for (const auto& name : *asked) {
            // One entry that is not a string voids the whole request, names already collected
            // included; the reply then carries an empty "refs".
            if (!name.is_string()) {
                names.clear();
                break;
            }
            if (std::find(names.begin(), names.end(), name.get<std::string>()) == names.end())
                names.push_back(name.get<std::string>());
        }
    }
    // The index hands over its files through a callback, so the message and names are copied into
    // it and the feature is held weakly.
    context().find<WikiIndex>()->files([weak = weakFrom(this), message, names](const WikiIndex::Files& files) {
        const auto self = weak.lock();
        if (!self) return;
        json refs = json::object();
        // A name without a file keeps its key with a null value, so the page can tell "not found"
        // from "not asked".
        for (const auto& name : names) refs[name] = wikiReference(self->context(), files, name);
        message.reply(json{{"refs", std::move(refs)}});
    });
}

void LinksFeature::wikiList(const BridgeMessage& message) {
    context().find<WikiIndex>()->files([weak = weakFrom(this), message](const WikiIndex::Files& files) {
        if (weak.lock()) message.reply(json{{"names", WikiIndex::names(files)}});
    });
}

void LinksFeature::wikiRead(const BridgeMessage& message) {
    auto& index = *context().find<WikiIndex>();
    // `index` is captured by reference and used only after the lock has shown that the feature
    // still exists.
    index.files([weak = weakFrom(this), &index, message, name = text(message.payload, "name")](const WikiIndex::Files& files) {
        if (const auto self = weak.lock()) self->readNote(message, index.file(name, files));
    });
}

// Answers in a fixed order: refuse by extension, refuse by size, look among the open documents,
// and only then read from disk. A refusal is an empty object.
void LinksFeature::readNote(const BridgeMessage& message, const std::optional<fs::path>& file) {
    if (!file || !readableNote(*file)) return message.reply(json::object());
    std::error_code error;
    // A file of exactly the limit passes. If the size cannot be had, the note is not refused here,
    // since an open document may still answer for it. An oversized file on disk is refused even
    // when it is open.
    if (const auto size = fs::file_size(*file, error); !error && size > kWikiReadLimit) return message.reply(json::object());
    const auto document = context().document();
    const auto own = document ? document->filePath() : std::nullopt;
    const auto& services = context().services();
    // An untitled document has no folder to refer from, so the note's own path is given, made
    // valid UTF-8 because JSON cannot carry other bytes.
    const std::string ref = own ? Assets::reference(services.defaults, *file, own) : validUtf8(file->string());

    // An open document answers with its text as it is now, unsaved edits included.
    if (auto* documents = services.offers->find<AppDocuments>()) {
        // Both sides are resolved through links and ".." parts, so one file reached by two
        // spellings is recognised. When this path fails to resolve, no open document matches and
        // the disk is read.
        const auto resolved = fs::weakly_canonical(*file, error);
        for (const auto& open : documents->openDocuments()) {
            if (!open || !open->filePath()) continue;
            std::error_code openError;
            if (!error && fs::weakly_canonical(*open->filePath(), openError) == resolved && !openError)
                return message.reply(json{{"text", open->mirror()->text()}, {"ref", ref}});
        }
    }
    // Holds copies and a pointer to the main queue instead of `this`, so the read can finish on
    // another thread after the feature is gone. The queue has to outlive the task.
    const auto read = [file = *file, ref, message, queue = &services.mainQueue] {
        ReadOptions options;
        // The limit is given again because the file can grow between the size check and this read.
        options.limit = kWikiReadLimit;
        const auto bytes = readFileBytes(file, options);
        std::optional<std::string> text;
        if (bytes) text = TovraCore::decodeText(*bytes).text;
        // The reply is posted to the main queue, as the read may be running on the background one.
        // A failed read leaves `text` unset and gives an empty object.
        queue->post([message, ref, text = std::move(text)] {
            if (text) g_debug("wiki note read: %s", ref.c_str());
            message.reply(text ? json{{"text", *text}, {"ref", ref}} : json::object());
        });
    };
    // Without a background queue the read runs here and holds up the caller; its reply still goes
    // through the main queue.
    if (services.background) {
        services.background->async([read] { runGuarded(read, "wiki note read"); });
    } else {
        read();
    }
}

}  // namespace tovra
