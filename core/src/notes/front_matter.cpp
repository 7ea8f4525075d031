// front_matter.cpp - line scanners for front matter, titles, snippets and plain-text lines.
#include "notes/front_matter.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "notes/unicode.hpp"

namespace tovra::core {

using namespace notes_detail;

namespace {

// Reads front matter and reduces Markdown lines to plain text for titles, snippets and backlinks.
// The title and snippet functions normalise the note first, then step past the front matter with
// `body` and scan what is left line by line. Snippet and backlink lines go through
// `plain_line_u32`, which strips block markers and hands the rest to `plain_u32` for inline
// markup. Titles strip their own heading marker and go straight to the inline step. That step
// works on UTF-32, so positions and length limits count code points, and it finds closing marks
// through the tables of `PlainIndex`.
constexpr std::size_t kFrontMatterChars = 65536;
constexpr std::size_t kTitleLines = 400;
constexpr std::size_t kSnippetLines = 6;
constexpr std::size_t kSnippetChars = 200;
constexpr std::size_t kBacklinkChars = 300;
// `backlink_line` passes these two marks through without counting them towards its length limit.
constexpr char32_t kHighlightStart = 0xE000;
constexpr char32_t kHighlightEnd = 0xE001;

std::string_view trim_end_of(std::string_view s, std::string_view chars) {
    const auto end = s.find_last_not_of(chars);
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// Trailing `chars` are allowed but leading ones are not, so an indented "---" does not close the
// block.
bool is_fence_close(std::string_view line, std::string_view chars) {
    const auto t = trim_end_of(line, chars);
    return t == "---" || t == "...";
}

// Calls `f(line)` for each LF-separated piece, the last one included even when empty.
template <class F> void for_each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (true) {
        const auto nl = text.find('\n', pos);
        // A false result from `f` ends the scan. The text "a\n" gives "a" and then an empty line.
        if (!f(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos))) {
            return;
        }
        if (nl == std::string_view::npos) return;
        pos = nl + 1;
    }
}

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool is_space_or_tab(char32_t c) { return c == ' ' || c == '\t'; }

bool is_ascii_punctuation(char32_t c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

std::u32string collapse(std::u32string_view s) {
    std::u32string out;
    bool pending_space = false;
    for (char32_t c : s) {
        if (is_white_space(c)) {
            // The space is written only when another character follows, so white space at both
            // ends disappears: "  a \t b " becomes "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += U' ';
        pending_space = false;
        out += c;
    }
    return out;
}

// Look-ups that `plain` would otherwise repeat from every bracket, backtick or parenthesis;
// each table is built on first use so that lines without such marks pay nothing.
class PlainIndex {
public:
    explicit PlainIndex(std::u32string_view s) : s_(s) {}

    // First position >= from holding `c`, or size.
    std::size_t next(char32_t c, std::size_t from) {
        // There are tables for "]" and ")" only; any other character would share the ")" table.
        auto& table = c == U']' ? next_bracket_ : next_paren_;
        if (table.empty()) {
            // The extra slot holds "not found" and lets the backward fill read `table[i + 1]` at
            // the last character. It also keeps the table non-empty, which is what marks it as
            // built.
            table.assign(s_.size() + 1, s_.size());
            // For "a]b" the table becomes 1, 1, 3, 3.
            for (std::size_t i = s_.size(); i-- > 0;) table[i] = s_[i] == c ? i : table[i + 1];
        }
        return from >= s_.size() ? s_.size() : table[from];
    }

    // First position >= from of "]]", or size.
    std::size_t next_double_bracket(std::size_t from) {
        if (next_double_.empty()) {
            next_double_.assign(s_.size() + 1, s_.size());
            for (std::size_t i = s_.size(); i-- > 0;) {
                next_double_[i] =
                    (s_[i] == U']' && i + 1 < s_.size() && s_[i + 1] == U']') ? i : next_double_[i + 1];
            }
        }
        return from >= s_.size() ? s_.size() : next_double_[from];
    }

    // Start of the first maximal backtick run of exactly `len` starting at or after `from`.
    std::optional<std::size_t> next_run(std::size_t len, std::size_t from) {
        // A flag is needed because a text without backticks leaves `runs_` empty after the scan.
        if (!runs_built_) {
            runs_built_ = true;
            for (std::size_t i = 0; i < s_.size();) {
                if (s_[i] != U'`') {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < s_.size() && s_[j] == U'`') ++j;
                // Starts are added in ascending order, which the binary search below depends on.
                runs_[j - i].push_back(i);
                i = j;
            }
        }
        const auto it = runs_.find(len);
        if (it == runs_.end()) return std::nullopt;
        const auto pos = std::lower_bound(it->second.begin(), it->second.end(), from);
        if (pos == it->second.end()) return std::nullopt;
        return *pos;
    }

    // The ")" where the parenthesis count from the "(" at `open` returns to zero; else the first
    // ")" after it; nothing when there is none.
    std::optional<std::size_t> matching_paren(std::size_t open) {
        if (!depth_built_) {
            depth_built_ = true;
            std::int64_t depth = 0;
            depth_before_.resize(s_.size());
            for (std::size_t i = 0; i < s_.size(); ++i) {
                // The depth is stored before the character at `i` is counted; it goes below zero
                // after a stray ")".
                depth_before_[i] = depth;
                if (s_[i] == U'(') ++depth;
                if (s_[i] == U')') {
                    // The closer is filed under the depth before it closes. In "(a(b)c)" the one
                    // at 4 goes under 2 and the one at 6 under 1, so the "(" at 0, with depth 0
                    // before it, finds 6.
                    closers_by_depth_[depth].push_back(i);
                    --depth;
                }
            }
        }
        // The match is the first ")" after `open` that sees the depth just inside it.
        const auto it = closers_by_depth_.find(depth_before_[open] + 1);
        if (it != closers_by_depth_.end()) {
            const auto pos = std::upper_bound(it->second.begin(), it->second.end(), open);
            if (pos != it->second.end()) return *pos;
        }
        // In "(a(b)" the outer parenthesis stays open, so the ")" at 4 is used instead.
        const auto first = next(U')', open + 1);
        if (first < s_.size()) return first;
        return std::nullopt;
    }

private:
    // The text is viewed, not copied, so it must outlive the index.
    std::u32string_view s_;
    std::vector<std::size_t> next_bracket_, next_paren_, next_double_;
    bool runs_built_ = false;
    std::unordered_map<std::size_t, std::vector<std::size_t>> runs_;
    bool depth_built_ = false;
    std::vector<std::int64_t> depth_before_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> closers_by_depth_;
};

// Walks the text once; each branch either copies characters or steps over markup, and `collapse`
// tidies the white space at the end. An unclosed "[" or "![" stays as text, while an unclosed "[["
// or backtick run loses just its marks.
std::u32string plain_u32(std::u32string_view s) {
    PlainIndex index(s);
    std::u32string out;
    const std::size_t n = s.size();
    const auto edge_or_space = [&](std::size_t i, bool before) {
        if (before) return i == 0 || is_white_space(s[i - 1]);
        return i + 1 >= n || is_white_space(s[i + 1]);
    };
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = s[i];
        const char32_t next = i + 1 < n ? s[i + 1] : 0;
        if (c == U'!' && next == U'[') {
            if (i + 2 < n && s[i + 2] == U'[') {  // "![[": an embed reads as its wiki link
                ++i;
                continue;
            }
            const std::size_t close = index.next(U']', i + 2);
            // `close` is `n` when there is no "]", so this test covers that case too.
            if (close + 1 < n && s[close + 1] == U'(') {
                const auto end = index.matching_paren(close + 1);
                // With no ")" left in the text, everything from the image on is dropped.
                if (!end) return collapse(out);
                i = *end + 1;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (c == U'[' && next == U'[') {
            const std::size_t close = index.next_double_bracket(i + 2);
            // Without a closing "]]" the inner text runs to the end of the line.
            std::u32string_view inner = s.substr(i + 2, close - (i + 2));
            // The text after the last bar is shown: "[[note|label]]" reads as "label".
            if (const auto bar = inner.rfind(U'|'); bar != std::u32string_view::npos) {
                inner.remove_prefix(bar + 1);
            }
            out += inner;
            i = close < n ? close + 2 : n;
            continue;
        }
        if (c == U'[') {
            const std::size_t close = index.next(U']', i + 1);
            if (close + 1 < n && s[close + 1] == U'(') {
                // `close` is the first "]", so the link text holds none and this recursion goes
                // one level deep at most.
                out += plain_u32(s.substr(i + 1, close - i - 1));
                const auto end = index.matching_paren(close + 1);
                if (!end) return collapse(out);
                i = *end + 1;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (c == U'`') {
            std::size_t run = 0;
            while (i + run < n && s[i + run] == U'`') ++run;
            if (const auto close = index.next_run(run, i + run)) {
                // Code is copied without looking for markup in it: "``a`b``" gives "a`b".
                out += s.substr(i + run, *close - (i + run));
                i = *close + run;
            } else {
                i += run;
            }
            continue;
        }
        if (c == U'\\') {
            if (i + 1 < n && is_ascii_punctuation(next)) {
                // Copying the escaped character and stepping past it keeps it from being read as
                // markup.
                out += next;
                i += 2;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (c == U'*') {
            // An asterisk is kept only when it stands alone, as in "2 * 3"; "*a*" loses both.
            if (edge_or_space(i, true) && edge_or_space(i, false)) out += c;
            ++i;
            continue;
        }
        if (c == U'_') {
            // An underscore between letters or digits belongs to the word, so "snake_case" is kept
            // while "_a_" becomes "a".
            const bool words = i > 0 && i + 1 < n && is_alphanumeric(s[i - 1]) && is_alphanumeric(next);
            if (words || (edge_or_space(i, true) && edge_or_space(i, false))) out += c;
            ++i;
            continue;
        }
        // Only doubled marks are dropped; a single "=" or "~" is copied.
        if ((c == U'=' || c == U'~') && next == c) {
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return collapse(out);
}

std::u32string_view trim_u32(std::u32string_view s) {
    while (!s.empty() && is_white_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
    return s;
}

// Strips block markers one after another until none matches, so nested ones go too: "> - [x] Buy"
// becomes "Buy".
std::u32string plain_line_u32(std::u32string_view line) {
    const std::u32string_view s = trim_u32(line);
    const std::size_t n = s.size();
    // A marker needs a space, a tab or the end after it, which keeps "#tag" and "-5" as text.
    const auto ends_marker = [&](std::size_t p) { return p == n || is_space_or_tab(s[p]); };
    std::size_t pos = 0;
    bool after_list_marker = false;
    while (true) {
        while (pos < n && is_white_space(s[pos])) ++pos;
        if (pos == n) return {};
        const char32_t c = s[pos];
        if (c == U'>') {
            ++pos;
            continue;
        }
        if (c == U'#') {
            std::size_t hashes = 0;
            while (pos + hashes < n && s[pos + hashes] == U'#') ++hashes;
            if (hashes <= 6 && ends_marker(pos + hashes)) {
                pos += hashes;
                continue;
            }
            break;
        }
        if (c == U'-' || c == U'*' || c == U'+') {
            if (ends_marker(pos + 1)) {
                ++pos;
                after_list_marker = true;
                continue;
            }
            break;
        }
        if (c >= U'0' && c <= U'9') {
            std::size_t digits = 0;
            while (pos + digits < n && s[pos + digits] >= U'0' && s[pos + digits] <= U'9') ++digits;
            const std::size_t after = pos + digits;
            // "3.14" is kept because a digit follows its dot; "3. a" loses its number.
            if (digits <= 9 && after < n && (s[after] == U'.' || s[after] == U')') &&
                ends_marker(after + 1)) {
                pos = after + 1;
                after_list_marker = true;
                continue;
            }
            break;
        }
        // A box counts only after a list marker, and clearing the flag below leaves a second box
        // as text.
        if (after_list_marker && c == U'[' && pos + 2 < n && s[pos + 2] == U']' &&
            (s[pos + 1] == U' ' || s[pos + 1] == U'x' || s[pos + 1] == U'X') && ends_marker(pos + 3)) {
            pos += 3;
            after_list_marker = false;
            continue;
        }
        break;
    }
    std::u32string rest(s.substr(pos));
    // A bar at either end marks the line as a table row, whose cell bars turn into spaces. Bars
    // inside "[[...]]" are spared because they separate a link's target from its label.
    if (!rest.empty() && (rest.front() == U'|' || rest.back() == U'|')) {
        std::vector<bool> in_wiki(rest.size(), false);
        for (std::size_t j = 0; j + 1 < rest.size();) {
            if (rest[j] == U'[' && rest[j + 1] == U'[') {
                const auto close = rest.find(U"]]", j + 2);
                if (close != std::u32string::npos) {
                    std::fill(in_wiki.begin() + static_cast<std::ptrdiff_t>(j + 2),
                              in_wiki.begin() + static_cast<std::ptrdiff_t>(close), true);
                    j = close + 2;
                    continue;
                }
            }
            ++j;
        }
        std::size_t backslashes = 0;
        for (std::size_t j = 0; j < rest.size(); ++j) {
            // An odd number of backslashes before the bar escapes it, so it stays and `plain_u32`
            // then removes the backslash. The count must be updated after this test, since it
            // describes the characters before `j`.
            if (rest[j] == U'|' && backslashes % 2 == 0 && !in_wiki[j]) rest[j] = U' ';
            backslashes = rest[j] == U'\\' ? backslashes + 1 : 0;
        }
    }
    return plain_u32(rest);
}

}  // namespace

namespace notes_detail {

std::string normalised_note(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a "\r" directly before "\n" is dropped; a lone one stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace notes_detail

// Returns the key and value pairs of a closed front matter block, else an empty map. Fences are
// matched without trimming "\r", so the text should have been through `normalised_note`.
std::map<std::string, std::string> values(std::string_view text) {
    // The limit bounds the search, so a block that closes beyond it counts as not closed.
    text = text.substr(0, prefix_bytes(text, kFrontMatterChars));
    const auto first_end = text.find('\n');
    if (first_end == std::string_view::npos || trim_end_of(text.substr(0, first_end), " \t") != "---") {
        return {};
    }
    std::map<std::string, std::string> pairs;
    bool closed = false;
    for_each_line(text.substr(first_end + 1), [&](std::string_view line) {
        if (is_fence_close(line, " \t")) {
            closed = true;
            return false;
        }
        // Indented lines are skipped, so nested entries do not appear as keys. The empty test must
        // come first, as the others read the first character.
        if (line.empty() || line[0] == '#' || line[0] == ':' || is_white_space(decode_at(line, 0).cp)) {
            return true;
        }
        // The first colon splits the line: "time: 10:30" gives "10:30" under "time".
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        const std::string_view key = trim(line.substr(0, colon));
        std::string_view value = trim(line.substr(colon + 1));
        // A quoted value ends at the next quote of the same kind, and whatever follows is ignored.
        // Without a closing quote the value is read as unquoted and keeps its opening quote.
        const auto closing = value.empty() || (value[0] != '"' && value[0] != '\'')
                                 ? std::string_view::npos
                                 : value.find(value[0], 1);
        if (closing != std::string_view::npos) {
            value = value.substr(1, closing - 1);
        } else {
            for (std::size_t i = 0; i + 1 < value.size(); ++i) {
                // A "#" starts a comment only after a space or tab, so "C#" stays whole.
                if ((value[i] == ' ' || value[i] == '\t') && value[i + 1] == '#') {
                    value = trim(value.substr(0, i));
                    break;
                }
            }
        }
        // When a key is repeated, the last value wins.
        pairs[std::string(key)] = std::string(value);
        return true;
    });
    // Pairs gathered before the end of the text are thrown away, since an opening "---" alone may
    // be ordinary content.
    if (!closed) return {};
    return pairs;
}

// Returns a view into `text`, which must stay alive while the result is used. When the block never
// closes the whole text is the body; when the closing fence is the last line without a line feed,
// the body is empty. "\r" is trimmed from fences, so text that was not normalised works too.
std::string_view body(std::string_view text) {
    const auto first_end = text.find('\n');
    if (first_end == std::string_view::npos ||
        trim_end_of(text.substr(0, first_end), " \t\r\n") != "---") {
        return text;
    }
    std::size_t pos = first_end + 1;
    while (true) {
        const auto nl = text.find('\n', pos);
        const auto line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (is_fence_close(line, " \t\r\n")) {
            return nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        }
        if (nl == std::string_view::npos) return text;
        pos = nl + 1;
    }
}

// Takes a non-blank "title" from the front matter, else the first level-one "#" heading that has
// text and lies outside fenced code.
std::optional<std::string> note_title(std::string_view raw) {
    const std::string text = normalised_note(raw);
    const auto pairs = values(text);
    if (const auto it = pairs.find("title"); it != pairs.end()) {
        const auto title = trim(it->second);
        if (!title.empty()) return std::string(title);
    }
    std::optional<std::string> title;
    std::size_t count = 0;
    char fence_char = 0;
    std::size_t fence_len = 0;
    for_each_line(body(text), [&](std::string_view line) {
        if (++count > kTitleLines) return false;
        line = without_cr(line);
        std::size_t spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') ++spaces;
        // Four or more spaces rule out a heading as well as a fence, so this test comes before
        // both.
        if (spaces > 3) return true;
        const std::string_view rest = line.substr(spaces);
        const char lead = rest.empty() ? '\0' : rest[0];
        std::size_t run = 0;
        while (run < rest.size() && rest[run] == lead) ++run;
        if (fence_char != 0) {
            // A fence is closed by the same character, in a run at least as long, with nothing but
            // white space after it; a run of three does not close one of four.
            if (lead == fence_char && run >= fence_len && trim(rest.substr(run)).empty()) fence_char = 0;
            return true;
        }
        if ((lead == '`' || lead == '~') && run >= 3) {
            // A backtick run with another backtick later on the line is inline code, not a fence.
            if (lead == '~' || rest.find('`', run) == std::string_view::npos) {
                fence_char = lead;
                fence_len = run;
            }
            return true;
        }
        const bool empty_heading = trim_end(rest) == "#";
        const bool heading =
            empty_heading || (rest.size() >= 2 && rest[0] == '#' && (rest[1] == ' ' || rest[1] == '\t'));
        if (!heading) return true;
        std::string_view content = empty_heading ? std::string_view{} : trim_end(rest.substr(2));
        // "Title ##" loses its closing hashes because a space precedes them, while "C#" keeps its
        // own.
        const auto last = content.find_last_not_of('#');
        if (last == std::string_view::npos) {
            content = {};
        } else if (last + 1 < content.size() && (content[last] == ' ' || content[last] == '\t')) {
            content = content.substr(0, last + 1);
        }
        std::string text_of = plain(trim(content));
        // A heading without visible text does not end the search.
        if (text_of.empty()) return true;
        title = std::move(text_of);
        return false;
    });
    return title;
}

std::string plain(std::string_view text) { return to_utf8(plain_u32(to_u32(text))); }

std::string plain_line(std::string_view line) { return to_utf8(plain_line_u32(to_u32(line))); }

// A line counts when it has at least one "-" or "=" and nothing outside the set below, so "| ---
// |" does while "a-b" and "***" do not.
bool is_rule(std::string_view line) {
    return line.find_first_of("-=") != std::string_view::npos &&
           line.find_first_not_of("-=:| \t") == std::string_view::npos;
}

// Cuts out each span from `open` through the next `close`. The two marks must not both be empty,
// or `pos` would not advance.
std::string without(std::string_view text, std::string_view open, std::string_view close) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const auto start = text.find(open, pos);
        if (start == std::string_view::npos) break;
        const auto end = text.find(close, start + open.size());
        // An unclosed span is left in the text, its mark included.
        if (end == std::string_view::npos) break;
        out.append(text.substr(pos, start - pos));
        // The line feed keeps the text on both sides apart: "a<!--x-->b" gives two lines.
        out += '\n';
        pos = end + close.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string note_snippet(std::string_view raw) {
    const std::string text = normalised_note(raw);
    const std::string kept = without(without(body(text), "<!--", "-->"), "%%", "%%");
    std::u32string joined;
    std::size_t taken = 0;
    for_each_line(kept, [&](std::string_view line) {
        line = trim(without_cr(line));
        // Only the fence lines are skipped; the code between them can appear in the snippet.
        if (line.starts_with("```") || line.starts_with("~~~") || is_rule(line)) return true;
        const std::u32string piece = plain_line_u32(to_u32(line));
        if (piece.empty()) return true;
        if (taken > 0) joined += U' ';
        joined += piece;
        // Scanning stops after six non-empty pieces or once 200 characters are reached; the last
        // piece may overshoot, so the result is cut below.
        return ++taken < kSnippetLines && joined.size() < kSnippetChars;
    });
    if (joined.size() > kSnippetChars) joined.resize(kSnippetChars);
    return to_utf8(joined);
}

std::string backlink_line(std::string_view line) {
    const std::u32string source = to_u32(line);
    std::u32string text = plain_line_u32(source);
    const bool visible = std::any_of(text.begin(), text.end(),
                                     [](char32_t c) { return c != kHighlightStart && c != kHighlightEnd; });
    // A line of nothing but markup would come out blank, so its trimmed source is shown instead.
    if (!visible) text = trim_u32(source);
    std::u32string out;
    std::size_t counted = 0;
    bool open = false;
    for (char32_t c : text) {
        if (c == kHighlightStart || c == kHighlightEnd) {
            out += c;
            open = c == kHighlightStart;
            continue;
        }
        // The cut waits for a 301st character, so a line of exactly 300 gets no ellipsis. Marks
        // are handled above, so one right after the 300th is still written.
        if (counted == kBacklinkChars) {
            // A highlight still open at the cut is closed, so start and end marks stay paired.
            if (open) out += kHighlightEnd;
            out += U'\u2026';
            return to_utf8(out);
        }
        out += c;
        ++counted;
    }
    return to_utf8(out);
}

}  // namespace tovra::core
