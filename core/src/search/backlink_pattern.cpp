/*
 * Builds one regular expression that finds links to the named notes. Each name is split into code
 * points, and each code point becomes a piece that matches the ways it can be written in a link.
 * The pieces of a name follow one another, the names become alternatives in one group, and that
 * group is placed in three surroundings: a wiki link, a destination and the start of a line.
 */
#include "search/backlink_pattern.hpp"

#include <cstdio>

#include "utf8/utf8.hpp"

namespace tovra::core {

namespace {

// Decodes UTF-8, taking a stray byte as the code point of its value so nothing is lost.
std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
        if (i + len > s.size()) len = 1;
        // A byte that is not a continuation byte cuts the length to 1, which also ends the loop.
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) len = 1;
        // The mask drops the lead byte's length bits: for C3 A9, 0xC3 & 0x1F is 3, then 3 << 6 |
        // 0x29 gives 0xE9.
        char32_t c = len == 1 ? b0 : (b0 & (0x7F >> len));
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

}  // namespace

std::string backlink_char(char32_t c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (digit || letter) return std::string(1, static_cast<char>(c));

    static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$#&-~";
    std::string e;
    if (c < 0x80 && kSpecial.find(static_cast<char>(c)) != std::string_view::npos) e.push_back('\\');
    utf8::append(e, c);

    std::string bytes;
    utf8::append(bytes, c);
    std::string p;
    for (const char b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(b));
        p += hex;
    }

    const bool punctuation = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                             (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
    // '&' gives (?:\\?\&|&amp;|%26), while a space falls through to the last return and gives (?:
    // |%20).
    if (c == '&') return "(?:\\\\?" + e + "|&amp;|" + p + ")";
    if (punctuation) return "(?:\\\\?" + e + "|" + p + ")";
    return "(?:" + e + "|" + p + ")";
}

std::string backlink_pattern(const std::vector<std::string>& names) {
    // The names "a b" and "c" give (?:a(?: |%20)b|c); the outer group keeps the | between names
    // from splitting the pattern around it.
    std::string a = "(?:";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) a += "|";
        for (const char32_t c : code_points(names[i])) a += backlink_char(c);
    }
    a += ")";

    // The fixed pieces, exactly as the expression engine reads them.
    static constexpr std::string_view kExtension = R"re((?:\.[^\s)>#?"'/]*)?)re";
    // Some end must follow the name, so "note" does not match in "notes.md": the "s" starts no
    // extension and is no terminator.
    static constexpr std::string_view kTerminator = R"re((?:[\s)>#?"']|$))re";
    static constexpr std::string_view kWikiOpen = R"re(\[\[\s*(?:[^\]\n]*/)?)re";
    static constexpr std::string_view kWikiClose = R"re((?:\.[^\]|#\n]*)?\s*(?:\\?\||#|\]\]))re";
    static constexpr std::string_view kDestinationOpen =
        R"re((?:\]\([ \t]*<?|\]:[ \t]*<?|href[ \t]*=[ \t]*["']?|<file:)(?:[^\n]*(?:/|%2f))?)re";
    static constexpr std::string_view kLineOpen = R"re(^[ \t>]*<?(?:[^\s]*(?:/|%2f))?)re";
    static constexpr std::string_view kLineClose = R"re(>?[ \t\r]*(?:$|[)"'(]))re";

    std::string wiki = std::string(kWikiOpen) + a + std::string(kWikiClose);
    std::string destination = std::string(kDestinationOpen) + a + std::string(kExtension) + std::string(kTerminator);
    std::string line_start = std::string(kLineOpen) + a + std::string(kExtension) + std::string(kLineClose);
    // The | binds loosest, so a caller that adds to this pattern must first wrap it in a group.
    return wiki + "|" + destination + "|" + line_start;
}

}  // namespace tovra::core
