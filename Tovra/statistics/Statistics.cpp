// Statistics.cpp
#include "statistics/Statistics.hpp"

#include <glib.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "document/Regex.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Han, Hiragana and Katakana have no spaces between words: each character counts as one.
const Regex& wordPattern() {
    // Order matters in the alternation: a Han or kana character at the start of a match is taken
    // alone, but one that follows a letter is swallowed by the word. So "漢字ab" gives three words
    // and "ab漢字" gives one. The dot is in neither class, which makes "3.14" two words.
    static const Regex pattern(
        R"([\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]|[\p{L}\p{N}][\p{L}\p{N}\p{M}'’-]*)");
    return pattern;
}

// Code spans, HTML tags, comment markers and link destinations, which readers do not see.
const Regex& unseenPattern() {
    // Code spans come first so that a tag inside backticks is consumed with its span. A link match
    // starts at the closing bracket, which leaves the link's text to be counted.
    static const Regex pattern(R"(`[^`\n]*`|</?[A-Za-z][A-Za-z0-9-]*(?:[\s/][^<>\n]*)?>|<!--|-->|\]\([^()\s]*(?:\s+"[^"\n]*")?\))");
    return pattern;
}

// Tab to carriage return and U+0085 are control characters in Unicode, so the category test below
// would miss them.
bool whiteSpace(gunichar c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = g_unichar_type(c);
    return type == G_UNICODE_SPACE_SEPARATOR || type == G_UNICODE_LINE_SEPARATOR ||
           type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

// An empty line is blank; a malformed byte makes a line non-blank, as it shows as a character.
bool blank(std::string_view line) {
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
        if (!whiteSpace(c)) return false;
        p = g_utf8_next_char(p);
    }
    return true;
}

}  // namespace

Statistics::Statistics(std::string_view text, std::optional<std::int64_t> given) {
    if (given) {
        words = *given;
    } else {
        // Only the word count works on the stripped copy. The other counts read the original text,
        // markup included.
        std::string copy(text);
        const auto unseen = unseenPattern().matches(text);
        // From the end, so earlier ranges stay valid; code spans stay and count.
        for (auto it = unseen.rbegin(); it != unseen.rend(); ++it)
            if (text[it->first] != '`') copy.replace(it->first, it->second, " ");
        // Each removed piece left one space behind, so "a<br>b" counts as two words and not as
        // one.
        words = static_cast<std::int64_t>(wordPattern().matches(copy).size());
    }
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Characters are code points here, not UTF-16 units: an emoji counts once.
        gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            // A stray byte counts as one character, as it shows as one replacement character.
            c = 0xFFFD;
            // Moving a single byte lets decoding pick up again at the next valid character.
            ++p;
        } else {
            p = g_utf8_next_char(p);
        }
        if (c == '\n') continue;
        ++characters;
        if (!whiteSpace(c)) ++nonSpace;
    }
    std::size_t start = 0;
    // Starting as if after a blank line lets the first non-blank line open a paragraph.
    bool previousBlank = true;
    std::int64_t pieces = 0;
    while (true) {
        const auto feed = text.find('\n', start);
        const auto piece = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        ++pieces;
        const bool isBlank = blank(piece);
        if (!isBlank && previousBlank) ++paragraphs;
        previousBlank = isBlank;
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    // "a\n\nb\n" splits into four pieces, the last one empty, and so has three lines.
    lines = pieces - (!text.empty() && text.back() == '\n' ? 1 : 0);
}

std::string Statistics::readingTime(std::int64_t words) {
    if (words < kWordsPerMinute) return Localization::title("Under a minute");
    // Halves round up: 359 words give 1 minute, 360 give 2 and 600 give 3.
    const auto minutes = static_cast<std::int64_t>(std::llround(static_cast<double>(words) / kWordsPerMinute));
    return Localization::format("%@ min", {number(minutes)});
}

std::string Statistics::number(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    // Without a formatter for the locale the plain digits are shown, ungrouped.
    if (U_FAILURE(status) || !format) return std::to_string(value);
    icu::UnicodeString formatted;
    format->format(static_cast<int64_t>(value), formatted);
    std::string out;
    formatted.toUTF8String(out);
    return out;
}

}  // namespace tovra
