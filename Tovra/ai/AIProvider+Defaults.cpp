// AIProvider+Defaults.cpp - the active provider and the exclusion rule, read from the settings.
// Apart from the presets, so that a program that only sends requests links no settings store.
#include "ai/AIProvider.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <system_error>

#include "TovraCore/Functions.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"

namespace tovra {
namespace {

/// Leading and trailing spaces and tabs removed; line breaks stay.
std::string trimmedBlanks(std::string_view text) {
    // For two spaces, "ab" and a tab, first is 2 and last is 3, so two characters are kept. A text
    // of blanks alone gives an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

/// Standardized, links resolved, NFC and full lower case: how a path and a folder compare.
std::string comparable(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    // Links are resolved for the part of the path that exists and the rest is only tidied, so a
    // file not yet on disk can still be compared.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error) resolved = absolute.lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(validUtf8(text));
    unicode = nfc->normalize(unicode, status);
    unicode.toLower(icu::Locale::getRoot());
    unicode = nfc->normalize(unicode, status);
    if (U_FAILURE(status)) return text;
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

std::optional<AIProvider> AIProvider::current(const Defaults& defaults, const std::optional<std::string>& model) {
    const Preset& preset = Preset::named(defaults.get(keys::aiProvider));
    const std::string stored = trimmedBlanks(defaults.get(keys::aiBaseURL));
    const std::string base = stored.empty() ? preset.base : stored;
    // The preset's model is a default only at the preset's own address. Another server may not
    // have it, so there the model must be named.
    const bool ownBase = stored.empty() || stored == preset.base;
    const std::string defaultModel = ownBase ? preset.model : std::string();
    std::string chosen;
    if (model) {
        // Taken as given, without trimming or default: an empty one makes an http provider
        // unusable below.
        chosen = *model;
    } else {
        chosen = trimmedBlanks(defaults.get(keys::aiModel));
        if (chosen.empty()) chosen = defaultModel;
    }
    // Only http needs both an address and a model; the other transports go on with either one
    // empty.
    if (preset.kind.transport == Kind::Transport::http && (base.empty() || chosen.empty())) return std::nullopt;

    AIProvider provider;
    provider.kind = preset.kind;
    provider.base = base;
    provider.model = chosen;
    // A stored effort wins even when empty, and the reset below turns that into none. The preset's
    // effort applies only if nothing is stored and the default model is in use.
    if (auto stored = defaults.get(keys::aiEffort)) {
        provider.effort = *stored;
    } else if (chosen == defaultModel) {
        provider.effort = preset.effort;
    }
    if (provider.effort && provider.effort->empty()) provider.effort.reset();
    provider.name = preset.id == "custom" ? customName(base) : preset.name;
    if (preset.kind.transport == Kind::Transport::apple) provider.name = Localization::title("On-Device Model");
    if (preset.kind.transport == Kind::Transport::apple) {
        provider.local = true;
    } else {
        const auto found = host(base);
        provider.local = found && loopback(*found);
    }
    return provider;
}

bool AIProvider::allowed(const Defaults& defaults, const MarkdownDocument* document) {
    if (!defaults.get(keys::aiEnabled) || !document) return false;
    const auto& file = document->filePath();
    // A document without a file lies in no folder, so no exclusion can apply to it.
    if (!file) return true;
    return allowed(defaults, *file);
}

// Tests the folders only; whether the assistant is switched on is left to the caller.
bool AIProvider::allowed(const Defaults& defaults, const std::filesystem::path& file) {
    std::vector<std::string> folders;
    for (const auto& entry : defaults.get(keys::aiExcludedFolders))
        if (!entry.empty()) folders.push_back(comparable(entry));
    // Both sides go through comparable(), so an entry "/Data/Notes/" and a file below
    // "/data/notes" meet as the same folder, barring links.
    return !TovraCore::aiExcluded(comparable(file), folders);
}

}  // namespace tovra
