// TranslationName.cpp - ICU's language list and its English names.
#include "aidocument/TranslationName.hpp"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <filesystem>

namespace tovra {

std::string translationSuffix(const std::string& language) {
    const auto typed = icu::UnicodeString::fromUTF8(language);
    for (const char* const* code = uloc_getISOLanguages(); code && *code; ++code) {
        UChar name[128];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_getDisplayLanguage(*code, "en", name, 128, &status);
        // A code without an English name is shown as itself: that is no name to match.
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length >= 128) continue;
        if (icu::UnicodeString(name, length).caseCompare(typed, U_FOLD_CASE_DEFAULT) == 0) return *code;
    }
    std::string suffix = language;
    for (char& c : suffix)
        if (c == '/' || c == '\0') c = '-';
    if (!suffix.empty() && suffix.front() == '.') suffix.front() = '-';
    return suffix;
}

std::string translationName(const std::string& fileName, const std::string& language) {
    const std::filesystem::path name(fileName);
    auto extension = name.extension().string();
    extension = extension.empty() ? "md" : extension.substr(1);
    return name.stem().string() + "." + translationSuffix(language) + "." + extension;
}

}  // namespace tovra
