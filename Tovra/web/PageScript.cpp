// PageScript.cpp - a JSON string literal carries the text; GLib hashes it for the policy.
#include "web/PageScript.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "platform/CHandle.hpp"
#include "platform/ReadFile.hpp"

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
    script.userScript = "{const s=document.createElement('script');s.textContent=" +
                        nlohmann::json(source).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) +
                        ";document.body.append(s);s.remove();}";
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
