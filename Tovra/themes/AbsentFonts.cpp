// AbsentFonts.cpp - WebKit asks fontconfig for each family of a font stack in turn and takes a
// match only when it is that family or a strong alias of it; every absent family on a page's
// stacks costs a full match and an alias search at the page's first layout, and again for each
// weight and style. The same question is asked here, once, off the main thread.
#include "themes/AbsentFonts.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/CHandle.hpp"

namespace tovra {

namespace {

using FcPatternPtr = CHandle<FcPattern, FcPatternDestroy>;

bool equalNames(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// CSS generic families and engine keywords: the engine maps them itself.
bool generic(std::string_view family) {
    constexpr std::string_view names[] = {"serif",    "sans-serif", "monospace",     "cursive",    "fantasy",
                                          "system-ui", "ui-monospace", "ui-serif",   "ui-sans-serif", "ui-rounded",
                                          "math",     "emoji",      "fangsong",      "sans"};
    return family.starts_with('-') ||
           std::any_of(std::begin(names), std::end(names), [&](std::string_view name) { return equalNames(name, family); });
}

const char* text(const FcChar8* s) { return reinterpret_cast<const char*>(s); }

bool absent(const std::string& family) {
    FcPatternPtr pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
        return false;
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return false;
    FcDefaultSubstitute(pattern.get());
    FcChar8* configured = nullptr;
    if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &configured) != FcResultMatch) return false;
    FcResult result = FcResultNoMatch;
    FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) return true;
    FcChar8* matched = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch) return false;
    if (equalNames(text(configured), text(matched)) || equalNames(family, text(matched))) return false;
    // A family the configuration binds strongly to the name may be the one the engine accepts:
    // such a name stays, as it stays in the engine's stack.
    FcValue value;
    FcValueBinding binding;
    for (int i = 1; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
        if (binding != FcValueBindingWeak) return false;
    return true;
}

}  // namespace

AbsentFonts::AbsentFonts(std::vector<std::string> families)
    : worker_([this, families = std::move(families)] {
          auto absentOnes = among(families);
          const std::lock_guard lock(mutex_);
          found_ = std::move(absentOnes);
      }) {}

AbsentFonts::~AbsentFonts() { worker_.join(); }

std::vector<std::string> AbsentFonts::found() const {
    const std::lock_guard lock(mutex_);
    return found_;
}

std::vector<std::string> AbsentFonts::among(const std::vector<std::string>& families) {
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const auto& family : families) {
        if (family.empty() || generic(family) || std::find(seen.begin(), seen.end(), family) != seen.end()) continue;
        seen.push_back(family);
        if (absent(family)) out.push_back(family);
    }
    return out;
}

std::vector<std::string> AbsentFonts::namedBy(const std::vector<nlohmann::json>& themes) {
    std::vector<std::string> names;
    const auto member = [](const nlohmann::json* object, const char* key) -> const nlohmann::json* {
        if (!object || !object->is_object()) return nullptr;
        const auto at = object->find(key);
        return at == object->end() ? nullptr : &*at;
    };
    const auto add = [&](const nlohmann::json* block) {
        const nlohmann::json* families = member(block, "families");
        if (!families || !families->is_array()) return;
        for (const auto& family : *families)
            if (family.is_string()) names.push_back(family.get<std::string>());
    };
    for (const auto& theme : themes) {
        const nlohmann::json* typography = member(&theme, "typography");
        add(member(typography, "body"));
        add(member(typography, "code"));
        if (const nlohmann::json* headings = member(typography, "headings"); headings && headings->is_array())
            for (const auto& heading : *headings) add(&heading);
    }
    return names;
}

}  // namespace tovra
