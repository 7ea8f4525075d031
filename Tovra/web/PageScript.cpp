// PageScript.cpp - an ASCII JSON string literal carries the text; GLib hashes it for the policy.
#include "web/PageScript.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "platform/CHandle.hpp"
#include "platform/ReadFile.hpp"
#include "web/AsciiJson.hpp"

namespace tovra {

std::optional<PageScript> PageScript::read(const std::filesystem::path& file) {
    const auto source = readFile(file);
    if (!source || !g_utf8_validate(source->data(), static_cast<gssize>(source->size()), nullptr)) return std::nullopt;
    return of(*source);
}

PageScript PageScript::of(const std::string& source) {
    PageScript script;
    // The element's text is the source exactly, so the hash the policy names is the source's.
    // Removed once run: the engine keeps the code, the page has no use for a second copy.
    // All ASCII: WebKit takes such a script as it is, where one character beyond ASCII has it
    // decode the whole text into two bytes a character, several milliseconds at start-up.
    constexpr std::string_view head = "{const s=document.createElement('script');s.textContent=";
    constexpr std::string_view tail = ";document.body.append(s);s.remove();}";
    script.userScript.reserve(head.size() + source.size() + source.size() / 16 + tail.size());
    script.userScript = head;
    appendAsciiJson(script.userScript, nlohmann::json(source));
    script.userScript += tail;
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(source.data()), static_cast<gssize>(source.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    CHandle<char, g_free> encoded(g_base64_encode(digest, length));
    script.policySource = "'sha256-" + std::string(encoded.get()) + "'";
    return script;
}

}  // namespace tovra
