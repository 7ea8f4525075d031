/*
 * Turns decoded text to LF line ends and back to CR LF. The first function counts the line ends
 * before it rewrites the string in place, since the rewrite destroys the evidence, and sums the
 * counts up in two flags. The second builds a new string and expects text that holds only LFs.
 */
#include "text/line_endings.hpp"

#include <cstring>
#include <string_view>

namespace tovra::core {

LineEndings normalize_line_endings(std::string& text) {
    const char* data = text.data();
    const std::size_t n = text.size();
    // Most files hold no CR at all: one memchr pass over the text, then only LFs to count.
    const void* first_cr = std::memchr(data, '\r', n);
    // Both flags need at least one CR, so the default result is right here, LFs or not.
    if (!first_cr) return {};

    std::size_t pairs = 0, lfs = 0, crs = 0;
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', data + n - p)));
         ++p)
        ++lfs;
    // Rewrite in place from the first CR on: the text only shrinks.
    std::size_t w = static_cast<const char*>(first_cr) - data;
    for (std::size_t r = w; r < n;) {
        const char c = text[r];
        if (c == '\r') {
            ++crs;
            if (r + 1 < n && text[r + 1] == '\n') {
                ++pairs;
                ++r;
            }
            text[w++] = '\n';
            ++r;
            continue;
        }
        const char* next_cr = static_cast<const char*>(std::memchr(data + r, '\r', n - r));
        const std::size_t stop = next_cr ? static_cast<std::size_t>(next_cr - data) : n;
        // Source and target may overlap once a pair has shrunk, hence memmove and not memcpy.
        std::memmove(&text[w], &text[r], stop - r);
        w += stop - r;
        r = stop;
    }
    text.resize(w);

    const std::size_t bare_lf = lfs - pairs;
    const std::size_t lone_cr = crs - pairs;
    // "a\r\nb\nc\r" has one pair, one bare LF and one lone CR: the tie sets crlf, the lone CR sets
    // mixed.
    return {pairs > 0 && pairs >= bare_lf, lone_cr > 0 || (pairs > 0 && bare_lf > 0)};
}

// A CR is copied like any other character, so "\r\n" in the input would become "\r\r\n".
std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto* lf = static_cast<const char*>(std::memchr(text.data() + i, '\n', text.size() - i));
        const std::size_t stop = lf ? static_cast<std::size_t>(lf - text.data()) : text.size();
        out.append(text, i, stop - i);
        if (!lf) break;
        out += "\r\n";
        i = stop + 1;
    }
    return out;
}

}  // namespace tovra::core
