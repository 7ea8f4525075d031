// AIProvider.cpp - the presets, the providers' names and the failure texts.
#include "ai/AIProvider.hpp"

#include <glib.h>

#include "shell/Localization.hpp"

namespace tovra {
namespace {

using TovraCore::AiErrorKind;
using TovraCore::AiProtocol;
using TovraCore::AiTool;

}  // namespace

// Only the payload of the shared transport counts. Two tool kinds with the same tool are equal
// whatever their `protocol` holds, and failure() relies on this when it compares with a freshly
// built assistant kind.
bool AIProvider::Kind::operator==(const Kind& other) const {
    if (transport != other.transport) return false;
    switch (transport) {
    case Transport::http: return protocol == other.protocol;
    case Transport::tool: return tool == other.tool;
    // This transport has no payload, so equal transports are enough.
    case Transport::apple: return true;
    }
    return false;
}

// Built at the first call and kept until the program ends, so references to the list or to one
// preset stay valid.
const std::vector<AIProvider::Preset>& AIProvider::Preset::all() {
    // The order matters: named() falls back to the first entry. An empty base or model means the
    // preset brings none, and current() yields no HTTP provider until the settings supply it.
    static const std::vector<Preset> presets = {
        {"anthropic", "Anthropic", Kind::http(AiProtocol::anthropic), "https://api.anthropic.com/v1", "claude-haiku-5-5", "disabled"},
        {"openai", "OpenAI", Kind::http(AiProtocol::openAi), "https://api.openai.com/v1", "gpt-5.4-nano", "none"},
        {"gemini", "Google Gemini", Kind::http(AiProtocol::openAi), "https://generativelanguage.googleapis.com/v1beta/openai",
         "gemini-3.5-flash-lite", std::nullopt},
        {"openrouter", "OpenRouter", Kind::http(AiProtocol::openAi), "https://openrouter.ai/api/v1", "anthropic/claude-haiku-5.5",
         std::nullopt},
        {"groq", "Groq", Kind::http(AiProtocol::openAi), "https://api.groq.com/openai/v1", "", std::nullopt},
        {"cerebras", "Cerebras", Kind::http(AiProtocol::openAi), "https://api.cerebras.ai/v1", "", std::nullopt},
        {"mistral", "Mistral", Kind::http(AiProtocol::openAi), "https://api.mistral.ai/v1", "mistral-small-latest", std::nullopt},
        {"claude", "Claude Code", Kind::assistant(AiTool::claude), "", "haiku", std::nullopt},
        {"codex", "Codex", Kind::assistant(AiTool::codex), "", "", "low"},
        {"apple", "On-Device Model", Kind::apple(), "", "", std::nullopt},
        {"lmstudio", "LM Studio", Kind::http(AiProtocol::openAi), "http://localhost:1234/v1", "", std::nullopt},
        {"ollama", "Ollama", Kind::http(AiProtocol::openAi), "http://127.0.0.1:11434/v1", "", std::nullopt},
        {"custom", "Custom", Kind::http(AiProtocol::openAi), "", "", std::nullopt},
    };
    return presets;
}

// The id is compared byte by byte, so "OpenAI" does not find "openai" and ends at the fallback.
const AIProvider::Preset& AIProvider::Preset::named(std::string_view id) {
    for (const auto& preset : all())
        if (preset.id == id) return preset;
    // front() needs a list that is not empty, which the fixed table guarantees.
    return all().front();
}

std::optional<std::string> AIProvider::host(std::string_view address) {
    // A view need not end in a null character, which the C function requires, hence the copy.
    const std::string text(address);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return std::nullopt;
    const char* host = g_uri_get_host(uri);
    std::optional<std::string> out;
    if (host && *host) out = host;
    g_uri_unref(uri);
    return out;
}

bool AIProvider::loopback(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

std::string AIProvider::customName(std::string_view base) {
    if (auto found = host(base)) return *found;
    return Localization::title("The provider");
}

// A local provider named "Ollama" with model "m" gives "Ollama on this computer · m"; without a
// model the separator is left out too.
std::string AIProvider::footer() const {
    std::string label = local ? Localization::format("%@ on this computer", {name}) : name;
    if (!model.empty()) label += " \u00B7 " + model;
    return label;
}

// The two flags after each message are `retry` and `settings`, in that order. Only a rejected key
// sets `settings`.
AIProvider::Failure AIProvider::failure(AiErrorKind kind) const {
    switch (kind) {
    case AiErrorKind::key: return {Localization::format("%@ rejected the API key.", {name}), false, true};
    case AiErrorKind::credit: return {Localization::format("Your %@ account is out of credit.", {name}), false, false};
    case AiErrorKind::busy: return {Localization::format("%@ is busy. Try again in a moment.", {name}), true, false};
    case AiErrorKind::empty: return {Localization::title("The model returned no text."), true, false};
    case AiErrorKind::signIn: {
        // The parameter hides the member of the same name, so `this->` is needed to reach the
        // provider's own kind. Any kind but codex gets the "claude" command.
        const bool codex = this->kind == Kind::assistant(AiTool::codex);
        return {Localization::format("%@ isn’t signed in. Run “%@” in a terminal to sign in.", {name, codex ? "codex login" : "claude"}),
                true, false};
    }
    case AiErrorKind::limit: return {Localization::format("%@ has reached your plan’s usage limit.", {name}), false, false};
    // Leaves the switch for the general failure below, which also catches a value outside the
    // listed cases.
    case AiErrorKind::other: break;
    }
    return {Localization::format("%@ couldn’t complete the request.", {name}), true, false};
}

}  // namespace tovra
