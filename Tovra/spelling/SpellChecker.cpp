// SpellChecker.cpp - enchant finds whether a word is spelled right; cutting the text into
// words and counting UTF-16 offsets for the page is ours.
#include "spelling/SpellChecker.hpp"

#include <enchant.h>
#include <glib.h>

#include <algorithm>

namespace tovra {

// Checks spelling by cutting UTF-8 text into words and putting each one to an enchant dictionary,
// then reports the failures in the UTF-16 units the page counts in. Opening a checker walks a list
// of language tags and keeps the first that yields a dictionary, so a checker that exists has a
// broker and a dictionary to work with. Both searches share the same word cutter and the same
// test, so they agree on what a misspelling is. The handles belong to one checker and are freed
// with it.
struct SpellChecker::Handles {
    EnchantBroker* broker = nullptr;
    EnchantDict* dict = nullptr;
    ~Handles() {
        // The dictionary goes first, as it belongs to the broker and freeing it needs the broker
        // still alive.
        if (dict) enchant_broker_free_dict(broker, dict);
        if (broker) enchant_broker_free(broker);
    }
};

namespace {

// Each word is measured twice: location and length in UTF-16 units for the page, byte and bytes
// for slicing the UTF-8 string. The two drift apart after the first non-ASCII character: in "é a"
// the "a" is at location 2 but at byte 3.
struct Word {
    std::uint32_t location = 0, length = 0;
    std::size_t byte = 0, bytes = 0;
};

// Combining marks count as letters, so an accent stored as a character of its own does not split
// its word.
bool letter(gunichar c) { return g_unichar_isalpha(c) || g_unichar_ismark(c); }

// Words are runs of letters with inner apostrophes ("don't"); words holding digits or
// underscores (code, version numbers) are left alone, as no dictionary has them.
std::vector<Word> words(const std::string& text) {
    std::vector<Word> out;
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const char* p = begin;
    std::uint32_t unit = 0;
    while (p < end) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        // GLib answers -1 for invalid and -2 for cut-off UTF-8. The scan ends there and the words
        // found so far are returned.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
        if (!letter(c) && !g_unichar_isdigit(c) && c != '_') {
            // A character above U+FFFF is a surrogate pair in UTF-16, so it moves the offset by
            // two.
            unit += c > 0xFFFF ? 2 : 1;
            p = g_utf8_next_char(p);
            continue;
        }
        Word word{unit, 0, static_cast<std::size_t>(p - begin), 0};
        // A digit or underscore only clears this flag, and the run is still read to its end.
        // Stopping at the digit would report "utf" out of "utf8".
        bool plain = true;
        // An apostrophe moves p but not this mark, so only inner ones stay in the word. In "it's
        // 'ok'" the words are "it's" at 0 with length 4 and "ok" at 6 with length 2: the opening
        // quote never starts a word and the closing one is cut off.
        const char* last = p;  // end of the last letter
        std::uint32_t lastUnit = unit;
        while (p < end) {
            c = g_utf8_get_char_validated(p, end - p);
            // p stays on the bad bytes, so the outer loop meets them again and ends, after this
            // word has been stored.
            if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
            const bool quote = c == '\'' || c == 0x2019;
            if (!letter(c) && !g_unichar_isdigit(c) && c != '_' && !quote) break;
            if (g_unichar_isdigit(c) || c == '_') plain = false;
            unit += c > 0xFFFF ? 2 : 1;
            p = g_utf8_next_char(p);
            if (!quote) {
                last = p;
                lastUnit = unit;
            }
        }
        word.bytes = static_cast<std::size_t>(last - begin) - word.byte;
        word.length = lastUnit - word.location;
        if (plain && word.bytes > 0) out.push_back(word);
    }
    return out;
}

}  // namespace

SpellChecker::SpellChecker(std::unique_ptr<Handles> handles, std::string language)
    : handles_(std::move(handles)), language_(std::move(language)) {}

SpellChecker::~SpellChecker() = default;

namespace {

// `language` alone, or the interface languages and then English.
std::vector<std::string> candidates(const std::string& language) {
    // A language asked for by name has no fallback: if no dictionary serves it, opening fails
    // rather than turning to English.
    if (!language.empty()) return {language};
    std::vector<std::string> wanted;
    for (const char* const* name = g_get_language_names(); *name; ++name) {
        std::string tag = *name;
        // Encoding and modifier are cut off, as dictionaries go by the bare tag: "de_DE.UTF-8"
        // becomes "de_DE". This can repeat a tag, which costs only another lookup.
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag == "C" || tag == "POSIX" || tag.empty()) continue;
        wanted.push_back(tag);
    }
    wanted.push_back("en_US");
    return wanted;
}

// Ignored words match exactly, case included. Enchant returns 0 for a known word, a positive
// number for an unknown one and a negative one on error, so a failed check does not count as a
// misspelling.
bool wrong(EnchantDict* dict, const std::string& spelled, const std::set<std::string>& ignored) {
    if (ignored.count(spelled)) return false;
    return enchant_dict_check(dict, spelled.c_str(), static_cast<ssize_t>(spelled.size())) > 0;
}

}  // namespace

std::unique_ptr<SpellChecker> SpellChecker::open(const std::string& language) {
    auto handles = std::make_unique<Handles>();
    handles->broker = enchant_broker_init();
    if (!handles->broker) return nullptr;
    for (const auto& tag : candidates(language)) {
        if (!enchant_broker_dict_exists(handles->broker, tag.c_str())) continue;
        // A dictionary that is listed may still fail to load; the next candidate is then tried.
        // The tag kept is the one that served, not the one asked for.
        handles->dict = enchant_broker_request_dict(handles->broker, tag.c_str());
        if (handles->dict) return std::unique_ptr<SpellChecker>(new SpellChecker(std::move(handles), tag));
    }
    return nullptr;
}

std::optional<std::string> SpellChecker::availableLanguage(const std::string& language) {
    Handles handles;
    // Only the broker is set, so the destructor of Handles frees just that on each way out.
    handles.broker = enchant_broker_init();
    if (!handles.broker) return std::nullopt;
    for (const auto& tag : candidates(language))
        if (enchant_broker_dict_exists(handles.broker, tag.c_str())) return tag;
    return std::nullopt;
}

std::optional<SpellChecker::Miss> SpellChecker::next(const std::string& text, std::uint64_t from,
                                                     const std::set<std::string>& ignored) const {
    const auto all = words(text);
    // The slice uses the byte fields; the UTF-16 ones would cut in the wrong place after any
    // non-ASCII character.
    const auto misspelled = [&](const Word& word) { return wrong(handles_->dict, text.substr(word.byte, word.bytes), ignored); };
    // From the start offset to the end, then round from the beginning.
    const auto split = std::find_if(all.begin(), all.end(), [&](const Word& w) { return w.location >= from; });
    // Words are in text order, so everything from split on starts at or after the offset. In "teh
    // cat adn" with offset 4, split is "cat" and the miss found is "adn" at 8.
    for (auto it = split; it != all.end(); ++it)
        if (misspelled(*it)) return Miss{it->location, it->length, text.substr(it->byte, it->bytes)};
    // Stopping at split means no word is checked twice. An offset inside a word leaves that word
    // to this round, and one past the last word leaves the whole text to it.
    for (auto it = all.begin(); it != split; ++it)
        if (misspelled(*it)) return Miss{it->location, it->length, text.substr(it->byte, it->bytes)};
    return std::nullopt;
}

std::vector<SpellChecker::Miss> SpellChecker::misses(const std::string& text, const std::set<std::string>& ignored) const {
    std::vector<Miss> found;
    for (const auto& word : words(text)) {
        std::string spelled = text.substr(word.byte, word.bytes);
        if (wrong(handles_->dict, spelled, ignored)) found.push_back(Miss{word.location, word.length, std::move(spelled)});
    }
    return found;
}

std::vector<std::string> SpellChecker::suggestions(const std::string& word) const {
    std::vector<std::string> out;
    size_t count = 0;
    // The strings belong to enchant, so they are copied before the list is handed back. With no
    // suggestions count stays 0 and the result is empty.
    char** list = enchant_dict_suggest(handles_->dict, word.c_str(), static_cast<ssize_t>(word.size()), &count);
    for (size_t i = 0; i < count; ++i) out.emplace_back(list[i]);
    if (list) enchant_dict_free_string_list(handles_->dict, list);
    return out;
}

}  // namespace tovra
