// LinksFeature.cpp - following a link of the document: addresses and files go to the desktop,
// notes open in a window of ours, and a file that is not there is said so; wiki link names
// resolved and their notes read.
#include "links/LinksFeature.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorLimits.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowKinds.hpp"
#include "links/LinkTarget.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra {

namespace {

std::string text(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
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

}  // namespace

LinksFeature::LinksFeature(WindowContext& context) : WindowFeature(context) {}

LinksFeature::~LinksFeature() = default;

std::shared_ptr<WindowFeature> makeLinks(WindowContext& context) {
    return std::make_shared<LinksFeature>(context);
}

void LinksFeature::install(WindowKinds& kinds, Gio::ActionMap&) {
    const auto weak = weakFrom(this);
    kinds.on(PageKind::linksOpen, [weak](const BridgeMessage& message) {
        const auto self = weak.lock();
        message.reply(json{{"opened", self && self->openLink(text(message.payload, "href"))}});
    });
    kinds.on(PageKind::wikiResolve, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) return self->wikiResolve(message);
        message.reply(json::object());
    });
    kinds.on(PageKind::wikiRead, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) return self->wikiRead(message);
        message.reply(json::object());
    });
}

bool LinksFeature::openLink(const std::string& href) {
    const auto document = context().document();
    std::optional<std::filesystem::path> folder;
    if (document && document->filePath()) folder = document->filePath()->parent_path();
    const auto target = LinkTarget::resolve(href, folder);
    switch (target.kind) {
        case LinkTarget::Kind::none:
            return false;
        case LinkTarget::Kind::address:
            return openAddress(target.address);
        case LinkTarget::Kind::file:
            break;
    }
    struct ::stat st {};
    if (::stat(target.file.c_str(), &st) != 0) {
        const int error = errno;
        context().presentError(Localization::format("The file “%@” couldn’t be opened.", {displayBaseName(target.file)}),
                               g_strerror(error));
        return false;
    }
    const auto& services = context().services();
    if (!S_ISDIR(st.st_mode) && TovraCore::isSupported(target.file.filename().string()) && services.hooks.openDocument) {
        services.hooks.openDocument(target.file);
        return true;
    }
    return openWithDefaultApplication(target.file);
}

void LinksFeature::wikiResolve(const BridgeMessage& message) {
    const auto document = context().document();
    const auto& lookup = context().services().hooks.wikiFile;
    json refs = json::object();
    const json* names = bridgeField(message.payload, "names");
    if (names && names->is_array()) {
        for (const auto& name : *names) {
            if (!name.is_string()) continue;
            const auto file =
                lookup && document && document->filePath() ? lookup(*document, name.get<std::string>()) : std::nullopt;
            refs[name.get<std::string>()] = file ? json(reference(*file, *document)) : json();
        }
    }
    message.reply(json{{"refs", std::move(refs)}});
}

void LinksFeature::wikiRead(const BridgeMessage& message) {
    const auto document = context().document();
    const auto& services = context().services();
    const auto& lookup = services.hooks.wikiFile;
    const auto file = lookup && document ? lookup(*document, text(message.payload, "name")) : std::nullopt;
    if (!file || !readableNote(*file)) return message.reply(json::object());
    std::error_code error;
    if (const auto size = fs::file_size(*file, error); !error && size > kWikiReadLimit) return message.reply(json::object());
    const std::string ref = document->filePath() ? reference(*file, *document) : validUtf8(file->string());

    // An open document answers with its text as it is now, unsaved edits included.
    if (services.hooks.openDocuments) {
        const auto resolved = fs::weakly_canonical(*file, error);
        for (const auto& open : services.hooks.openDocuments()) {
            if (!open || !open->filePath()) continue;
            std::error_code openError;
            if (!error && fs::weakly_canonical(*open->filePath(), openError) == resolved && !openError)
                return message.reply(json{{"text", open->mirror()->text()}, {"ref", ref}});
        }
    }
    const auto read = [file = *file, ref, message, queue = &services.mainQueue] {
        ReadOptions options;
        options.limit = kWikiReadLimit;
        const auto bytes = readFileBytes(file, options);
        std::optional<std::string> text;
        if (bytes) text = TovraCore::decodeText(*bytes).text;
        queue->post([message, ref, text = std::move(text)] {
            message.reply(text ? json{{"text", *text}, {"ref", ref}} : json::object());
        });
    };
    if (services.background) {
        services.background->async([read] { runGuarded(read, "wiki note read"); });
    } else {
        read();
    }
}

}  // namespace tovra
