// Localization.cpp - gettext catalogues and the page's string files.
#include "shell/Localization.hpp"

#include <glib.h>
#include <libintl.h>

#include <nlohmann/json.hpp>

#include "platform/ReadFile.hpp"
#include "shell/Resources.hpp"

using nlohmann::json;

namespace tovra::Localization {

namespace {

// Supplies interface texts from gettext catalogues and the editor page's strings from a JSON file.
// init() has to bind the domain before title(), format() and formatCount() can find catalogues in
// the given folder. language() goes through GLib's preference list and asks offered() about each
// name; editorStrings() uses its answer once to choose the JSON file.
bool offered(const std::filesystem::path& localeDir, std::string_view name) {
    if (name == "en") return true;
    std::error_code error;
    return std::filesystem::exists(localeDir / std::string(name) / "LC_MESSAGES" / (std::string(kDomain) + ".mo"),
                                   error);
}

}  // namespace

void init() { init(Resources::localeDir()); }

void init(const std::filesystem::path& localeDir) {
    bindtextdomain(kDomain, localeDir.c_str());
    // Without this gettext converts translations to the locale's own character set, which need not
    // be UTF-8.
    bind_textdomain_codeset(kDomain, "UTF-8");
}

std::string title(const char* english) { return dgettext(kDomain, english); }

std::string format(const char* english, std::initializer_list<std::string_view> values) {
    std::string text = title(english);
    std::size_t from = 0;
    for (const auto value : values) {
        const auto at = text.find("%@", from);
        // Surplus values are dropped, and surplus placeholders stay in the text.
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        // For "%@ in %@" with "%@" and "x", the search resumes at 2, so the result is "%@ in x".
        from = at + value.size();  // a value holding "%@" stays as it is
    }
    return text;
}

std::string formatCount(const char* singular, const char* plural, std::int64_t n) {
    // ngettext picks by an unsigned long; counts here are never negative.
    std::string text = dngettext(kDomain, singular, plural, static_cast<unsigned long>(n < 0 ? 0 : n));
    // Replaced as text, never used as a format: a translation cannot inject conversions.
    for (const std::string_view placeholder : {"%lld", "%@"}) {
        if (const auto at = text.find(placeholder); at != std::string::npos) {
            text.replace(at, placeholder.size(), std::to_string(n));
            break;
        }
    }
    return text;
}

std::string language() { return language(Resources::localeDir()); }

std::string language(const std::filesystem::path& localeDir) {
    // GLib lists variants too, so a user's "de_DE" can be served by a "de" catalogue.
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string_view candidate(*name);
        if (candidate == "C" || candidate == "POSIX") break;
        if (offered(localeDir, candidate)) return std::string(candidate);
    }
    return "en";
}

json loadEditorStrings(const std::filesystem::path& stringsDir, std::string_view language) {
    const auto bytes = readFile(stringsDir / (std::string(language) + ".json"));
    if (!bytes) return json::object();
    json parsed = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    // Malformed JSON gives a discarded value instead of an exception; that is not an object
    // either.
    return parsed.is_object() ? parsed : json::object();
}

const json& editorStrings() {
    static const json strings = loadEditorStrings(Resources::webDir() / "strings", language());
    return strings;
}

}  // namespace tovra::Localization
