// PageScript.cpp - an ASCII JSON string literal carries the text; GLib hashes it for the policy.
#include "web/PageScript.hpp"

#include <glib.h>

#include <future>

#include <nlohmann/json.hpp>

#include "platform/CHandle.hpp"
#include "platform/ReadFile.hpp"
#include "web/AsciiJson.hpp"
#include "web/PageKind.hpp"
#include "web/WebLimits.hpp"

namespace tovra {

namespace {

bool utf8(const std::optional<std::string>& text) {
    return text && g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr);
}

}  // namespace

std::optional<PageScript> PageScript::read(const std::filesystem::path& file) {
    const auto source = readFile(file);
    if (!utf8(source)) return std::nullopt;
    const auto lookFile = file.parent_path() / kFirstLookScript;
    std::error_code error;
    if (!std::filesystem::exists(lookFile, error)) return of(*source);
    const auto look = readFile(lookFile);
    if (!utf8(look)) return std::nullopt;
    return of(*source, *look);
}

std::function<std::optional<PageScript>()> PageScript::readAhead(std::filesystem::path file) {
    auto ahead = std::async(std::launch::async, [file = std::move(file)] { return read(file); }).share();
    return [ahead = std::move(ahead)] { return ahead.get(); };
}

PageScript PageScript::of(const std::string& source, const std::string& firstLook) {
    PageScript script;
    // The element's text is the source exactly, so the hash the policy names is the source's.
    // Removed once run: the engine keeps the code, the page has no use for a second copy.
    // All ASCII: WebKit takes such a script as it is, where one character beyond ASCII has it
    // decode the whole text into two bytes a character, several milliseconds at start-up.
    // A page served with its first screen lets that frame out before the script compiles and
    // runs, which holds the web process's main thread for a long while; then it tells so. A page
    // out of sight gets no frames, and one whose frame is slow to come waits no longer.
    constexpr std::string_view head = "{const r=()=>{const s=document.createElement('script');s.textContent=";
    const std::string tail =
        ";document.body.append(s);s.remove();};"
        "if(document.querySelector('.tovra-first')&&document.visibilityState==='visible'){let d=0;"
        "const g=(p)=>{if(d++)return;if(p)window.webkit?.messageHandlers?.tovra?.postMessage({protocolVersion:1,"
        "kind:'" + std::string(PageKind::diagPainted.name()) +
        "',requestId:0,payload:{epochMs:Date.now(),firstScreen:true,look:globalThis.tovraFirstLook}}).catch(()=>{});r();};"
        "requestAnimationFrame(()=>setTimeout(()=>g(true)));setTimeout(g,1000);}else r();}";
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
    // Run as the parser finishes, before the style and layout that come ahead of the page's
    // script: the first screen is laid out once, in its own look and fonts.
    if (!firstLook.empty())
        script.lookScript = "document.addEventListener('readystatechange',()=>{" + firstLook + "\n},{once:true});";
    return script;
}

}  // namespace tovra
