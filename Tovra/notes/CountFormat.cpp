// CountFormat.cpp - ICU number formatting and plural rules over the gettext catalogues.
#include "notes/CountFormat.hpp"

#include <unicode/msgfmt.h>
#include <unicode/numberformatter.h>

#include <cstring>
#include <string_view>

#include "shell/Localization.hpp"

namespace tovra {

namespace {

// The English plural forms of counted keys, as a catalogue would give them for English.
struct EnglishPlural {
    // Matched by strcmp in countText, so it must be the exact key its callers pass, placeholder
    // included.
    const char* key;
    // Argument 0 only picks the form; the number is printed from argument 1, as formatting {0}
    // itself could group the digits.
    const char* message;
};
constexpr EnglishPlural kEnglishPlurals[] = {
    {"%llu Results", "{0,plural,one{{1} Result}other{{1} Results}}"},
    {"%llu Files", "{0,plural,one{{1} File}other{{1} Files}}"},
};

icu::Locale userLocale() {
    // The C locale ("en_US_POSIX") formats without grouping; the root form groups.
    const icu::Locale& locale = icu::Locale::getDefault();
    // getVariant() gives a C string, so the string_view makes this compare text instead of
    // pointers.
    return std::string_view(locale.getVariant()) == "POSIX" ? icu::Locale::getRoot() : locale;
}

// Returns an empty string when the pattern does not parse or cannot be formatted, which countText
// takes as the signal to fall back.
std::string pluralMessage(const std::string& message, std::uint64_t count, const std::string& digits) {
    UErrorCode status = U_ZERO_ERROR;
    // The plural rules must be those of the language the message is written in, so this takes the
    // interface language and not userLocale().
    icu::MessageFormat format(icu::UnicodeString::fromUTF8(message), icu::Locale(Localization::language().c_str()),
                              status);
    if (U_FAILURE(status)) return {};
    // The order fixes the argument numbers: 0 is the number that the plural rule tests, 1 is
    // ready-made text that ICU inserts as it stands.
    const icu::Formattable arguments[] = {icu::Formattable(static_cast<int64_t>(count)),
                                          icu::Formattable(icu::UnicodeString::fromUTF8(digits))};
    icu::UnicodeString out;
    icu::FieldPosition ignore;
    format.format(arguments, 2, out, ignore, status);
    if (U_FAILURE(status)) return {};
    std::string text;
    out.toUTF8String(text);
    return text;
}

}  // namespace

std::string groupedNumber(std::uint64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted =
        icu::number::NumberFormatter::withLocale(userLocale()).formatInt(static_cast<int64_t>(value), status);
    std::string text;
    // toString reports through the same status, so success is checked again below; on failure the
    // plain digits are returned, ungrouped.
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
    return U_SUCCESS(status) && !text.empty() ? text : std::to_string(value);
}

std::string countText(const char* english, std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string message = Localization::title(english);
    // A title equal to its key counts as untranslated. With "%llu Results" and count 1 the table's
    // message then takes over and gives "1 Result"; with 3 it gives "3 Results".
    if (message == english) {
        for (const auto& plural : kEnglishPlurals)
            if (std::strcmp(plural.key, english) == 0) message = plural.message;
    }
    // A brace marks an ICU message; other texts go straight to the placeholder replacement.
    if (message.find('{') != std::string::npos) {
        auto text = pluralMessage(message, count, digits);
        if (!text.empty()) return text;
        message = english;  // a broken translation falls back to the key
    }
    // A translation may use either spelling. Just the first placeholder found is replaced, and a
    // text without one is returned unchanged.
    for (const char* placeholder : {"%llu", "%lld"}) {
        const auto at = message.find(placeholder);
        if (at != std::string::npos) return message.replace(at, std::strlen(placeholder), digits);
    }
    return message;
}

}  // namespace tovra
