// EditorController+Interface.cpp - the page's messages that leave the text alone: the clipboard,
// the last code language, and wiki link names resolved and their notes read.
#include <gdk/gdk.h>
#include <glib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "web/BridgeValues.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra {

namespace {

// A missing key and a value that is not a string both read as empty, so callers need only one
// check.
std::string text(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Null when there is no default display; the clipboard belongs to the display and is not released
// here.
GdkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

/// How the document refers to `file`: a path relative to the document's folder, or the
/// absolute path for an untitled one; percent-encoded, as a link destination.
std::string reference(const fs::path& file, const MarkdownDocument& document) {
    fs::path target = file;
    if (const auto& own = document.filePath()) {
        // For a document /notes/a/Draft.md and the file /notes/b/My Note.md this gives ../b/My
        // Note.md, which is escaped below to ../b/My%20Note.md. An empty result means no relative
        // path exists, and the full path stays.
        const auto relative = file.lexically_relative(own->parent_path());
        if (!relative.empty()) target = relative;
    }
    // Slashes are kept so the path still has its parts, while non-ASCII characters are escaped
    // byte by byte. The string is GLib's to free, so it is copied first.
    char* escaped = g_uri_escape_string(target.generic_string().c_str(), "/", false);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// Compares without the dot and in lower case: "Plan.MD" is tested as "md". A name with no
// extension is refused, and so is a bare ".md", which counts as a name without one.
bool readableNote(const fs::path& file) {
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(std::begin(kWikiReadExtensions), std::end(kWikiReadExtensions),
                       [&](const char* known) { return extension == known; });
}

}  // namespace

// False means the kind is not one of these and no reply was sent. The kinds handled here share the
// empty reply at the end, except links.open, which answers with its own result and returns before
// it.
bool EditorController::handleInterface(const BridgeMessage& message, MarkdownDocument&) {
    const auto& kind = message.kind;
    if (kind == "code.copy") {
        if (GdkClipboard* board = clipboard()) gdk_clipboard_set_text(board, validUtf8(text(message.payload, "text")).c_str());
    } else if (kind == "links.open") {
        message.reply(json{{"opened", openLink(text(message.payload, "href"))}});
        return true;
    } else if (kind == "code.language") {
        const std::string language = text(message.payload, "lang");
        auto& defaults = services_->defaults;
        // Written only when it differs, so a repeated report does not touch the settings; an empty
        // language never replaces the last one.
        if (!language.empty() && defaults.find(keys::lastCodeLanguage) != language) defaults.set(keys::lastCodeLanguage, language);
    } else {
        return false;
    }
    message.reply(json::object());
    return true;
}

// Returns false, without a reply, for a kind that is not a wiki message.
bool EditorController::handleWiki(const BridgeMessage& message, MarkdownDocument& document) {
    const auto& lookup = services_->hooks.wikiFile;
    if (message.kind == "wiki.resolve") {
        json refs = json::object();
        const json* names = bridgeField(message.payload, "names");
        if (names && names->is_array()) {
            for (const auto& name : *names) {
                if (!name.is_string()) continue;
                const auto file = lookup && document.filePath() ? lookup(document, name.get<std::string>()) : std::nullopt;
                // Every string name gets an entry, null when no note was found, so the page can
                // tell an unresolved name from one that was not answered: {"refs":{"Gone":null}}.
                // An untitled document resolves none.
                refs[name.get<std::string>()] = file ? json(reference(*file, document)) : json();
            }
        }
        message.reply(json{{"refs", std::move(refs)}});
    } else if (message.kind == "wiki.read") {
        wikiRead(message, document);
    } else {
        return false;
    }
    return true;
}

// Goes from the cheap checks to the costly ones: extension, size, open documents, then the disk. A
// refusal at any stage is an empty object rather than an error.
void EditorController::wikiRead(const BridgeMessage& message, MarkdownDocument& document) {
    const auto& lookup = services_->hooks.wikiFile;
    const auto file = lookup ? lookup(document, text(message.payload, "name")) : std::nullopt;
    if (!file || !readableNote(*file)) return message.reply(json::object());
    std::error_code error;
    // A size that cannot be read does not refuse the note here; the read below has the same limit
    // and settles it. A file of exactly the limit passes.
    if (const auto size = fs::file_size(*file, error); !error && size > kWikiReadLimit) return message.reply(json::object());
    const std::string ref = document.filePath() ? reference(*file, document) : validUtf8(file->string());

    // An open document answers with its text as it is now, unsaved edits included.
    if (services_->hooks.openDocuments) {
        // Both paths are made canonical so that two spellings of one file, through a symbolic link
        // or "..", compare equal. If this fails, no open document matches and the disk is read.
        const auto resolved = fs::weakly_canonical(*file, error);
        for (const auto& open : services_->hooks.openDocuments()) {
            if (!open || !open->filePath()) continue;
            std::error_code openError;
            if (!error && fs::weakly_canonical(*open->filePath(), openError) == resolved && !openError)
                return message.reply(json{{"text", open->mirror()->text()}, {"ref", ref}});
        }
    }
    // May run on the background queue after the tab has closed, so it copies the path, reference
    // and message and takes neither the controller nor the document. The reply is posted back to
    // the main queue; a failed read or undecodable bytes give an empty object.
    const auto read = [file = *file, ref, message, queue = &services_->mainQueue] {
        ReadOptions options;
        options.limit = kWikiReadLimit;
        const auto bytes = readFileBytes(file, options);
        std::optional<std::string> text;
        if (bytes) text = TovraCore::decodeText(*bytes).text;
        queue->post([message, ref, text = std::move(text)] {
            message.reply(text ? json{{"text", *text}, {"ref", ref}} : json::object());
        });
    };
    if (services_->background) {
        services_->background->async([read] { runGuarded(read, "wiki note read"); });
    } else {
        read();
    }
}

}  // namespace tovra
