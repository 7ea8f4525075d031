// Folding.cpp - ICU case folding and normalisation, with a shortcut for ASCII, which most
// names are and which folding only lower-cases.
#include "folders/Folding.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace tovra {

namespace {

// Turns text into forms that can be compared byte for byte. fold and canonical hand ASCII back
// without touching ICU; other text becomes UTF-16, passes through the NFD instance from nfd and
// returns as UTF-8. ICU owns that instance, so it is not deleted here. When it is missing or
// normalising fails, both go on with the undecomposed text and report no error.
const icu::Normalizer2* nfd() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

}  // namespace

bool isAscii(std::string_view text) noexcept {
    for (const unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string fold(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Case folding first: it can produce marks of its own (U+0130 folds to "i" and a dot above).
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(text);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = nfd();
    icu::UnicodeString decomposed = normalizer ? normalizer->normalize(folded, status) : folded;
    if (U_FAILURE(status)) decomposed = folded;
    icu::UnicodeString kept;
    // Goes by code point: a character above U+FFFF takes two UTF-16 units, so i then moves on by
    // 2.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // After NFD "é" is "e" and U+0301; only the second is a non-spacing mark and is dropped.
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at <= text.size()) {
        // Without a further space the word runs to the end. For "a  b" the ends are 1, 2 and 4,
        // and the empty part at 2 is skipped.
        const auto space = std::min(text.find(' ', at), text.size());
        if (space > at) result.emplace_back(text.substr(at, space - at));
        at = space + 1;
    }
    return result;
}

std::string canonical(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = nfd();
    std::string out;
    if (!normalizer) {
        source.toUTF8String(out);
        return out;
    }
    const icu::UnicodeString decomposed = normalizer->normalize(source, status);
    (U_SUCCESS(status) ? decomposed : source).toUTF8String(out);
    return out;
}

}  // namespace tovra
