// EditorController+Interface.cpp - the page's messages that leave the text alone: what a right
// click hit, image renames the window offered, the clipboard, the last code language, and
// wiki link names resolved and their notes read.
#include <fcntl.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "web/BridgeValues.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra {

namespace {

std::string text(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool flag(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_boolean() && value->get<bool>();
}

GdkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

/// How the document refers to `file`: a path relative to the document's folder, or the
/// absolute path for an untitled one; percent-encoded, as a link destination.
std::string reference(const fs::path& file, const MarkdownDocument& document) {
    fs::path target = file;
    if (const auto& own = document.filePath()) {
        const auto relative = file.lexically_relative(own->parent_path());
        if (!relative.empty()) target = relative;
    }
    char* escaped = g_uri_escape_string(target.generic_string().c_str(), "/", false);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

bool readableNote(const fs::path& file) {
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(std::begin(kWikiReadExtensions), std::end(kWikiReadExtensions),
                       [&](const char* known) { return extension == known; });
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(st.st_dev, st.st_ino);
}

}  // namespace

bool EditorController::handleImages(const BridgeMessage& message, MarkdownDocument& document) {
    if (message.kind == "image.rename") {
        imageRename(message, document);
    } else if (message.kind == "image.context") {
        const auto& payload = message.payload;
        const auto now = services_->clock.now();
        const json* src = bridgeField(payload, "src");
        if (src && src->is_string()) {
            contextImage_.emplace(src->get<std::string>(), now);
        } else {
            contextImage_.reset();
        }
        contextClick_ = ContextClick{now,
                                     flag(payload, "table"),
                                     flag(payload, "link"),
                                     flag(payload, "inlineLink"),
                                     flag(payload, "code"),
                                     flag(payload, "selection"),
                                     flag(payload, "alt"),
                                     flag(payload, "embed")};
        message.reply(json::object());
    } else {
        return false;
    }
    return true;
}

void EditorController::offerRename(const fs::path& from, const fs::path& to) {
    const auto id = identity(from);
    if (!id) return;
    renameOffers_.push_back({from, to, id->first, id->second});
}

void EditorController::imageRename(const BridgeMessage& message, MarkdownDocument&) {
    const fs::path from = text(message.payload, "from");
    const fs::path to = text(message.payload, "to");
    // Only a rename this window offered, or its undo: a page must not move other files.
    const auto offer = std::find_if(renameOffers_.begin(), renameOffers_.end(), [&](const RenameOffer& o) {
        return (o.from == from && o.to == to) || (o.from == to && o.to == from);
    });
    if (from.empty() || offer == renameOffers_.end()) {
        g_warning("image rename not offered to the page: refused");
        message.reply(json{{"error", "refused"}});
        return;
    }
    const auto fail = [&](const std::string& error) {
        presentError(error);
        message.reply(json{{"error", error}});
    };
    const auto id = identity(from);
    if (!id || id->first != offer->device || id->second != offer->inode) {
        return fail(Localization::format("“%@” is now a different file, so it wasn’t renamed.",
                                         {validUtf8(from.filename().string())}));
    }
    if (from.lexically_normal() == to.lexically_normal()) return message.reply(json::object());
    // Never over another file, even one that appears meanwhile.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        return fail(Localization::format("“%@” couldn’t be renamed: %@",
                                         {validUtf8(from.filename().string()), g_strerror(error)}));
    }
    message.reply(json::object());
}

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
        if (!language.empty() && defaults.find(keys::lastCodeLanguage) != language) defaults.set(keys::lastCodeLanguage, language);
    } else {
        return false;
    }
    message.reply(json::object());
    return true;
}

bool EditorController::handleWiki(const BridgeMessage& message, MarkdownDocument& document) {
    const auto& lookup = services_->hooks.wikiFile;
    if (message.kind == "wiki.resolve") {
        json refs = json::object();
        const json* names = bridgeField(message.payload, "names");
        if (names && names->is_array()) {
            for (const auto& name : *names) {
                if (!name.is_string()) continue;
                const auto file = lookup && document.filePath() ? lookup(document, name.get<std::string>()) : std::nullopt;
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

void EditorController::wikiRead(const BridgeMessage& message, MarkdownDocument& document) {
    const auto& lookup = services_->hooks.wikiFile;
    const auto file = lookup ? lookup(document, text(message.payload, "name")) : std::nullopt;
    if (!file || !readableNote(*file)) return message.reply(json::object());
    std::error_code error;
    if (const auto size = fs::file_size(*file, error); !error && size > kWikiReadLimit) return message.reply(json::object());
    const std::string ref = document.filePath() ? reference(*file, document) : validUtf8(file->string());

    // An open document answers with its text as it is now, unsaved edits included.
    if (services_->hooks.openDocuments) {
        const auto resolved = fs::weakly_canonical(*file, error);
        for (const auto& open : services_->hooks.openDocuments()) {
            if (!open || !open->filePath()) continue;
            std::error_code openError;
            if (!error && fs::weakly_canonical(*open->filePath(), openError) == resolved && !openError)
                return message.reply(json{{"text", open->mirror()->text()}, {"ref", ref}});
        }
    }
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
