#include "search/matcher.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/core_error.hpp"
#include "search/limits.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

namespace {

using StartBytes = std::array<unsigned char, 256>;

// The word class of whole-word mode and of is_word_char.
constexpr std::string_view kWordClass =
    "[\\p{Alphabetic}\\p{N}_\\x{300}-\\x{36F}\\x{1AB0}-\\x{1AFF}\\x{1DC0}-\\x{1DFF}"
    "\\x{20D0}-\\x{20FF}\\x{FE20}-\\x{FE2F}]";

template <auto Free> struct FreeWith {
    template <class T> void operator()(T* p) const noexcept { Free(p); }
};
using CodePtr = std::unique_ptr<pcre2_code, FreeWith<pcre2_code_free>>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, FreeWith<pcre2_compile_context_free>>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, FreeWith<pcre2_match_context_free>>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, FreeWith<pcre2_match_data_free>>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, FreeWith<pcre2_jit_stack_free>>;

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return "unknown error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

[[noreturn]] void refuse(std::string message) {
    throw CoreError(CoreError::InvalidQuery{std::move(message)});
}

CodePtr compile_or_refuse(std::string_view pattern, std::uint32_t options, bool ucp = true) {
    CompileContextPtr context(pcre2_compile_context_create(nullptr));
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    pcre2_set_parens_nest_limit(context.get(), search_limits::kRegexNestLimit);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Literal mode allows only a few other options; case folding above ASCII still follows
    // Unicode there because of UTF.
    options |= PCRE2_UTF;
    if (!(options & PCRE2_LITERAL)) options |= (ucp ? PCRE2_UCP : 0) | PCRE2_NEVER_BACKSLASH_C;
    CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                               &error, &offset, context.get()));
    if (!code) refuse(error_text(error));
    return code;
}

// First code point of valid UTF-8 text, and the last.
char32_t decode_at(std::string_view s, std::size_t i) { return utf8::next(s, i); }

char32_t last_char(std::string_view s) {
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return decode_at(s, i);
}

// Every ASCII character that is not a letter or digit gets a backslash, so the text is literal.
std::string escape_all(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool alnum = (b >= '0' && b <= '9') || ((b | 32) >= 'a' && (b | 32) <= 'z');
        if (b < 0x80 && !alnum) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The literal whole-word query with a CJK end: a boundary only at a non-CJK word end.
std::string cjk_pattern(std::string_view query) {
    static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$#&-~";
    const char32_t first = decode_at(query, 0);
    const char32_t last = last_char(query);
    std::string out;
    if (!is_cjk_char(first) && is_word_char(first)) out += "\\b";
    for (const char c : query) {
        if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    if (!is_cjk_char(last) && is_word_char(last)) out += "\\b";
    return out;
}

// Whether an inline option group turns on extended mode, where a raw line feed is white space.
bool sets_extended(std::string_view p) {
    for (std::size_t i = p.find("(?"); i != std::string_view::npos; i = p.find("(?", i + 2)) {
        std::size_t j = i + 2;
        while (j < p.size() && ((p[j] >= 'a' && p[j] <= 'z') || p[j] == '-' || p[j] == '^')) {
            if (p[j] == 'x') return true;
            ++j;
        }
    }
    return false;
}

// A line feed written outside a character class: the search works on single lines, so such a
// pattern could never match where it is meant to.
bool needs_line_feed(std::string_view p) {
    const bool extended = sets_extended(p);
    bool in_class = false;
    bool quoted = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (quoted) {
            if (c == '\\' && i + 1 < p.size() && p[i + 1] == 'E') {
                quoted = false;
                ++i;
            } else if (c == '\n') {
                return true;
            }
            continue;
        }
        if (c == '\\' && i + 1 < p.size()) {
            const char e = p[++i];
            if (e == 'Q') quoted = true;
            else if (!in_class && e == 'n') return true;
            else if (!in_class && e == 'x') {
                std::string_view rest = p.substr(i + 1);
                if (rest.substr(0, 2) == "0a" || rest.substr(0, 2) == "0A") return true;
                if (!rest.empty() && rest[0] == '{') {
                    const auto close = rest.find('}');
                    if (close != std::string_view::npos) {
                        std::string_view digits = rest.substr(1, close - 1);
                        while (!digits.empty() && digits[0] == '0') digits.remove_prefix(1);
                        if (digits == "a" || digits == "A") return true;
                    }
                }
            }
            continue;
        }
        if (in_class) {
            if (c == ']') in_class = false;
            continue;
        }
        if (c == '[') {
            in_class = true;
            // A "]" right after "[" or "[^" is a member, not the end.
            if (i + 1 < p.size() && p[i + 1] == '^') ++i;
            if (i + 1 < p.size() && p[i + 1] == ']') ++i;
            continue;
        }
        if (c == '\n' && !extended) return true;
    }
    return false;
}

// Constructs whose meaning depends on text outside the match's own line.
bool looks_outside_line(std::string_view p) {
    // \K too: a whole-text match may consume a line's end and then start on a later line.
    static constexpr std::string_view kRisky[] = {"(?=", "(?!", "(?<=", "(?<!", "(*",
                                                  "\\A", "\\z", "\\Z", "\\G", "\\K"};
    for (const std::string_view r : kRisky)
        if (p.find(r) != std::string_view::npos) return true;
    return false;
}

std::size_t utf8_len(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(n, s.size() - i);
}

bool ascii_alnum(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || ((b | 32) >= 'a' && (b | 32) <= 'z');
}

// Skips a character class that starts at q[i] == '['; npos when it never closes.
// Where the escape at q[i] == '\\' ends: \c takes the character after it whatever that is
// (\c\ is a control character, so a '|' after it is an alternation).
std::size_t escape_end(std::string_view q, std::size_t i) {
    return i + 1 < q.size() && q[i + 1] == 'c' ? i + 3 : i + 2;
}

std::size_t skip_class(std::string_view q, std::size_t i) {
    ++i;
    if (i < q.size() && q[i] == '^') ++i;
    if (i < q.size() && q[i] == ']') ++i;
    while (i < q.size()) {
        if (q[i] == '\\') {
            i = escape_end(q, i);
        } else if (q[i] == '[' && i + 1 < q.size() && q[i + 1] == ':') {
            const std::size_t close = q.find(":]", i + 2);
            i = close == std::string_view::npos ? i + 1 : close + 2;
        } else if (q[i] == ']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// Skips a group that starts at q[i] == '('; npos when it never closes.
std::size_t skip_group(std::string_view q, std::size_t i) {
    int depth = 0;
    while (i < q.size()) {
        const char c = q[i];
        if (c == '\\') {
            i = escape_end(q, i);
        } else if (c == '[') {
            i = skip_class(q, i);
            if (i == std::string_view::npos) return i;
        } else {
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) return i + 1;
            ++i;
        }
    }
    return std::string_view::npos;
}

// Reads a quantifier at q[i]: how often the item before it must occur (0 or 1 for "at least
// once"), and where the quantifier ends. No quantifier: min 1, end i. A "{" that is not a
// well-formed quantifier gives false.
bool read_quantifier(std::string_view q, std::size_t i, int& min, std::size_t& end) {
    min = 1;
    end = i;
    if (i >= q.size()) return true;
    const char c = q[i];
    if (c == '*' || c == '?') {
        min = 0;
        end = i + 1;
    } else if (c == '+') {
        end = i + 1;
    } else if (c == '{') {
        std::size_t j = i + 1;
        std::size_t digits = 0;
        unsigned long n = 0;
        while (j < q.size() && q[j] >= '0' && q[j] <= '9') {
            n = std::min(n * 10 + static_cast<unsigned long>(q[j] - '0'), 1000000UL);
            ++j;
            ++digits;
        }
        if (digits == 0) return false;
        if (j < q.size() && q[j] == ',') {
            ++j;
            while (j < q.size() && q[j] >= '0' && q[j] <= '9') ++j;
        }
        if (j >= q.size() || q[j] != '}') return false;
        min = n == 0 ? 0 : 1;
        end = j + 1;
    } else {
        return true;
    }
    if (end < q.size() && (q[end] == '?' || q[end] == '+')) ++end;  // lazy or possessive
    return true;
}

// The longest piece of the texts `runs` that is safe to look for as bytes. With case folding
// only characters that no folding can change are, or with `fold_ascii` ASCII letters too, to be
// looked for in either case: they fold only to each other, all but k and s, which Unicode also
// folds from the Kelvin sign and the long s.
std::string longest_safe_piece(const std::vector<std::string>& runs, bool caseless, bool fold_ascii) {
    const auto unsafe = [&](unsigned char b) {
        if (!caseless) return false;
        const bool letter = (b | 32) >= 'a' && (b | 32) <= 'z';
        if (b >= 0x80) return true;
        if (!letter) return false;
        return !fold_ascii || (b | 32) == 'k' || (b | 32) == 's';
    };
    std::string best;
    for (const std::string& r : runs) {
        std::string piece;
        auto consider = [&] {
            if (piece.size() > best.size()) best = piece;
            piece.clear();
        };
        for (const char ch : r) {
            const auto b = static_cast<unsigned char>(ch);
            if (unsafe(b)) consider();
            else piece.push_back(ch);
        }
        consider();
    }
    return best;
}

// The pieces of `runs` that are safe to look for as bytes (see longest_safe_piece), each run
// split where an unsafe byte stands.
std::vector<std::string> safe_pieces(const std::vector<std::string>& runs, bool caseless, bool fold_ascii) {
    std::vector<std::string> out;
    for (const std::string& r : runs) {
        std::size_t from = 0;
        for (std::size_t k = 0; k <= r.size(); ++k) {
            // A one-byte run is its own longest safe piece exactly when its byte is safe.
            if (k < r.size() && !longest_safe_piece({r.substr(k, 1)}, caseless, fold_ascii).empty()) continue;
            if (k > from) out.push_back(r.substr(from, k - from));
            from = k + 1;
        }
    }
    return out;
}

// The longest text held by some piece of every list; empty when none is.
std::string common_piece(const std::vector<std::vector<std::string>>& lists) {
    if (lists.empty()) return {};
    const auto held = [&](std::string_view text) {
        for (std::size_t k = 1; k < lists.size(); ++k) {
            bool found = false;
            for (const std::string& piece : lists[k]) found = found || piece.find(text) != std::string::npos;
            if (!found) return false;
        }
        return true;
    };
    std::string best;
    for (const std::string& piece : lists.front())
        for (std::size_t from = 0; from < piece.size() && piece.size() - from > best.size(); ++from)
            for (std::size_t n = std::min<std::size_t>(piece.size() - from, 64); n > best.size(); --n)
                if (held(std::string_view(piece).substr(from, n))) {
                    best = piece.substr(from, n);
                    break;
                }
    return best;
}

// Pieces of text (safe to look for as bytes) that every match of the regular expression `q`
// contains, found by a cautious reading: nothing when something unusual stands in it. A group
// that must occur is read like the query; of alternatives, what all of them hold is kept.
std::optional<std::vector<std::string>> required_pieces(std::string_view q, bool caseless, bool fold_ascii,
                                                        int depth) {
    if (depth > 8) return std::nullopt;
    // The alternatives at this level.
    std::vector<std::string_view> alternatives;
    for (std::size_t i = 0, from = 0;; ) {
        if (i >= q.size() || q[i] == '|') {
            alternatives.push_back(q.substr(from, i - from));
            if (i >= q.size()) break;
            from = ++i;
        } else if (q[i] == '\\') {
            i = escape_end(q, i);
        } else if (q[i] == '[') {
            i = skip_class(q, i);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (q[i] == '(') {
            i = skip_group(q, i);
            if (i == std::string_view::npos) return std::nullopt;
        } else {
            ++i;
        }
    }
    if (alternatives.size() > 1) {
        std::vector<std::vector<std::string>> each;
        for (const auto alternative : alternatives) {
            auto pieces = required_pieces(alternative, caseless, fold_ascii, depth + 1);
            if (!pieces) return std::nullopt;
            each.push_back(std::move(*pieces));
        }
        std::string common = common_piece(each);
        if (common.empty()) return std::vector<std::string>{};
        return std::vector<std::string>{std::move(common)};
    }

    std::vector<std::string> runs;
    std::vector<std::string> inner;  // the pieces of the groups that must occur
    std::string run;
    auto flush = [&] {
        if (!run.empty()) runs.push_back(std::move(run));
        run.clear();
    };
    std::size_t i = 0;
    while (i < q.size()) {
        const char c = q[i];
        std::string literal;  // one character, when the item is one
        std::string_view body;  // a group's body, when the item is a group read further
        std::size_t next;
        if (c == ')' || c == '*' || c == '+' || c == '?' || c == '{') {
            return std::nullopt;
        } else if (c == '\\') {
            if (i + 1 >= q.size()) return std::nullopt;
            if (ascii_alnum(q[i + 1])) {
                // A class, assertion, reference or coded character: not taken as text.
                next = i + 2;
                if (q[i + 1] == 'c') next = std::min(q.size(), next + 1);
                if (next < q.size() && (q[next] == '{' || q[next] == '<' || q[next] == '\'')) {
                    const char close = q[next] == '{' ? '}' : q[next] == '<' ? '>' : '\'';
                    const std::size_t e = q.find(close, next);
                    if (e == std::string_view::npos) return std::nullopt;
                    next = e + 1;
                } else {
                    while (next < q.size() && ascii_alnum(q[next]) && next < i + 4) ++next;
                }
            } else {
                literal = std::string(q.substr(i + 1, utf8_len(q, i + 1)));
                next = i + 1 + literal.size();
            }
        } else if (c == '[') {
            next = skip_class(q, i);
            if (next == std::string_view::npos) return std::nullopt;
        } else if (c == '(') {
            next = skip_group(q, i);
            if (next == std::string_view::npos) return std::nullopt;
            // Only plain groups: a lookaround, a name or anything else after "(?" is passed over.
            if (q.substr(i, 3) == "(?:")
                body = q.substr(i + 3, next - 1 - (i + 3));
            else if (i + 1 < q.size() && q[i + 1] != '?' && q[i + 1] != '*')
                body = q.substr(i + 1, next - 1 - (i + 1));
        } else if (c == '.' || c == '^' || c == '$') {
            next = i + 1;
        } else {
            literal = std::string(q.substr(i, utf8_len(q, i)));
            next = i + literal.size();
        }
        int min = 1;
        std::size_t end = next;
        if (!read_quantifier(q, next, min, end)) return std::nullopt;
        const bool quantified = end != next;
        if (literal.empty() || min == 0) {
            flush();
            if (!body.empty() && min > 0)
                if (auto pieces = required_pieces(body, caseless, fold_ascii, depth + 1))
                    inner.insert(inner.end(), pieces->begin(), pieces->end());
        } else {
            run += literal;
            if (quantified) flush();
        }
        i = end;
    }
    flush();
    auto pieces = safe_pieces(runs, caseless, fold_ascii);
    pieces.insert(pieces.end(), inner.begin(), inner.end());
    return pieces;
}

// A piece of text that every match of the regular expression `q` must contain (see
// required_pieces); anything unusual gives the empty string (no help). With `fold_ascii`, a
// caseless query's piece may hold ASCII letters, to be looked for in either case.
std::string required_literal(std::string_view q, bool caseless, bool fold_ascii) {
    if (q.find("(*") != std::string_view::npos || q.find("\\Q") != std::string_view::npos) return {};
    // Inline options could fold case or turn on extended mode.
    for (std::size_t k = q.find("(?"); k != std::string_view::npos; k = q.find("(?", k + 2)) {
        const char next = k + 2 < q.size() ? q[k + 2] : ')';
        if ((next >= 'a' && next <= 'z' && next != 'P') || next == '-' || next == '^' || next == ')') return {};
    }
    const auto pieces = required_pieces(q, caseless, fold_ascii, 0);
    if (!pieces) return {};
    std::string best;
    for (const std::string& piece : *pieces)
        if (piece.size() > best.size()) best = piece;
    return best;
}

// The bytes a match can begin with, or nothing when unknown. Known only for a query that opens
// with a single-character item that must occur (a class, an escape class or a property), after
// nothing but ^, \b or \B, and has no alternative at its top level: a match starting anywhere
// else fails on its first character, before the engine has done any work there. Which ASCII
// characters the item takes is asked of the engine itself, with the query's own options; every
// byte of 0x80 and above is kept, so only ASCII positions are ever passed over. A query with \G
// is left alone: where the engine starts is what \G asserts.
std::optional<StartBytes> start_bytes(std::string_view q, std::uint32_t flags) {
    if (q.find("\\Q") != std::string_view::npos || q.find("(*") != std::string_view::npos ||
        q.find("\\G") != std::string_view::npos)
        return {};
    std::size_t i = 0;
    for (;;) {
        if (i < q.size() && q[i] == '^') ++i;
        else if (q.substr(i, 2) == "\\b" || q.substr(i, 2) == "\\B") i += 2;
        else break;
    }
    if (i >= q.size()) return {};
    std::size_t next;
    if (q[i] == '[') {
        next = skip_class(q, i);
        if (next == std::string_view::npos) return {};
    } else if (q[i] == '\\' && i + 1 < q.size()) {
        const char e = q[i + 1];
        if (std::string_view("dDwWsShHvV").find(e) != std::string_view::npos) {
            next = i + 2;
        } else if (e == 'p' || e == 'P') {
            if (i + 2 < q.size() && q[i + 2] == '{') {
                const std::size_t close = q.find('}', i + 3);
                if (close == std::string_view::npos) return {};
                next = close + 1;
            } else if (i + 2 < q.size() && ascii_alnum(q[i + 2])) {
                next = i + 3;
            } else {
                return {};
            }
        } else {
            return {};
        }
    } else {
        return {};
    }
    int min = 1;
    std::size_t end = next;
    if (!read_quantifier(q, next, min, end) || min == 0) return {};
    for (std::size_t k = end; k < q.size();) {
        if (q[k] == '\\') {
            k = escape_end(q, k);
        } else if (q[k] == '[') {
            k = skip_class(q, k);
            if (k == std::string_view::npos) return {};
        } else if (q[k] == '(') {
            k = skip_group(q, k);
            if (k == std::string_view::npos) return {};
        } else if (q[k] == '|') {
            return {};
        } else {
            ++k;
        }
    }

    const std::string item = "(?:" + std::string(q.substr(i, next - i)) + ")";
    int error = 0;
    PCRE2_SIZE offset = 0;
    const CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(item.data()), item.size(),
                                     flags | PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_ANCHORED,
                                     &error, &offset, nullptr));
    if (!code) return {};
    const MatchDataPtr data(pcre2_match_data_create(1, nullptr));
    StartBytes bytes;
    bytes.fill(1);
    for (unsigned c = 0; c < 0x80; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        bytes[c] = pcre2_match(code.get(), &byte, 1, 0, 0, data.get(), nullptr) >= 0;
    }
    return bytes;
}

// The first position at or after `from` where a match could begin; npos when there is none.
std::size_t next_start(std::string_view s, std::size_t from, const StartBytes& bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = from; i < s.size(); ++i)
        if (bytes[p[i]]) return i;
    return std::string_view::npos;
}

bool is_limit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY;
}

}  // namespace

struct Matcher::Compiled {
    CodePtr line;          // for one line as the whole subject
    CodePtr scan;          // for whole texts (multi-line anchors); may be `line` itself
    bool line_jit = false;
    bool scan_jit = false;
    bool scan_whole = false;
    bool literal = false;
    LiteralFinder required;  // text every match contains, for regular expressions
    std::optional<StartBytes> start;  // the bytes a match can begin with, when known
    // The same query with ASCII meanings for \d, \w, \s, \b and the POSIX classes, for
    // subjects of ASCII characters only, where those meanings are the Unicode ones.
    CodePtr ascii_line;
    CodePtr ascii_scan;
};

struct MatchScratch::Impl {
    MatchDataPtr data;
    MatchContextPtr context;
    JitStackPtr stack;
    int last_error = 0;
    bool ascii = false;  // the subjects are ASCII text
};

MatchScratch::MatchScratch(const Matcher& matcher) : impl_(std::make_unique<Impl>()) {
    impl_->data.reset(pcre2_match_data_create(1, nullptr));
    impl_->context.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(impl_->context.get(), search_limits::kRegexMatchLimit);
    pcre2_set_depth_limit(impl_->context.get(), search_limits::kRegexDepthLimit);
    pcre2_set_heap_limit(impl_->context.get(), search_limits::kRegexHeapLimitKiB);
    if (matcher.compiled_->line_jit || matcher.compiled_->scan_jit) {
        impl_->stack.reset(pcre2_jit_stack_create(32 * 1024, search_limits::kRegexJitStackBytes, nullptr));
        if (impl_->stack) pcre2_jit_stack_assign(impl_->context.get(), nullptr, impl_->stack.get());
    }
    if (!impl_->data || !impl_->context) throw std::bad_alloc();
}

MatchScratch::~MatchScratch() = default;

std::string MatchScratch::failure_message() const { return error_text(impl_->last_error); }

void MatchScratch::set_ascii(bool ascii) noexcept { impl_->ascii = ascii; }

Matcher::Matcher(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Matcher::Matcher(Matcher&&) noexcept = default;
Matcher& Matcher::operator=(Matcher&&) noexcept = default;
Matcher::~Matcher() = default;

Matcher Matcher::compile(std::string_view query, const SearchOptions& options, const SearchShortcuts& shortcuts) {
    std::uint32_t flags = options.caseSensitive ? 0 : PCRE2_CASELESS;
    std::string pattern;
    bool literal = false;
    const std::string word(kWordClass);
    if (query.find('\n') != std::string_view::npos ||
        (options.regex && needs_line_feed(query)))
        refuse("a query cannot match a line feed: the search looks at one line at a time");

    if (!options.wholeWord) {
        pattern = std::string(query);
        literal = !options.regex;
        if (literal) flags |= PCRE2_LITERAL;
    } else if (options.regex) {
        // The query must stand on its own before it is wrapped.
        compile_or_refuse(query, flags);
        pattern = "(?<!" + word + ")(?:" + std::string(query) + "\\E)(?!" + word + ")";
    } else if (!query.empty() && (is_cjk_char(decode_at(query, 0)) || is_cjk_char(last_char(query)))) {
        pattern = cjk_pattern(query);
        literal = true;
    } else {
        pattern = "(?<!" + word + ")(?:" + escape_all(query) + ")(?!" + word + ")";
        literal = true;
    }

    auto compiled = std::make_unique<Compiled>();
    compiled->literal = literal;
    {
        const bool caseless = !options.caseSensitive;
        const bool fold = caseless && shortcuts.caseless_required;
        if (options.regex)
            compiled->required = LiteralFinder(required_literal(query, caseless, fold), fold);
        else if (shortcuts.literal_required)
            compiled->required = LiteralFinder(longest_safe_piece({std::string(query)}, caseless, fold), fold);
    }
    compiled->line = compile_or_refuse(pattern, flags);
    if (options.regex && shortcuts.start_bytes) compiled->start = start_bytes(query, flags);
    compiled->line_jit = pcre2_jit_compile(compiled->line.get(), PCRE2_JIT_COMPLETE) == 0;
    if (literal) {
        // No anchors and no line feed: the line form serves whole texts as it is.
        compiled->scan_whole = compiled->line_jit;
    } else if (compiled->line_jit && !looks_outside_line(query)) {
        compiled->scan = compile_or_refuse(pattern, flags | PCRE2_MULTILINE);
        compiled->scan_jit = pcre2_jit_compile(compiled->scan.get(), PCRE2_JIT_COMPLETE) == 0;
        compiled->scan_whole = compiled->scan_jit;
    }
    // Only with the engine's own compiled code: the start bytes it then finds itself are
    // looked for many at a time, where a Unicode class has it try every position.
    if (!literal && options.regex && shortcuts.ascii_twin && compiled->line_jit) {
        compiled->ascii_line = compile_or_refuse(pattern, flags, false);
        if (pcre2_jit_compile(compiled->ascii_line.get(), PCRE2_JIT_COMPLETE) != 0) compiled->ascii_line.reset();
        if (compiled->ascii_line && compiled->scan) {
            compiled->ascii_scan = compile_or_refuse(pattern, flags | PCRE2_MULTILINE, false);
            if (pcre2_jit_compile(compiled->ascii_scan.get(), PCRE2_JIT_COMPLETE) != 0) compiled->ascii_scan.reset();
        }
    }
    return Matcher(std::move(compiled));
}

namespace {

Matcher::Find run(const pcre2_code* code, bool jit, const std::optional<StartBytes>& first,
                  std::string_view subject, std::size_t from, MatchScratch::Impl& s, std::size_t& start,
                  std::size_t& end) {
    // Without Unicode classes in a start map the compiled code tries every position, at some
    // twenty instructions a byte; positions no match can begin at are passed over here instead.
    // The engine's match limit counts each start position on its own, and those positions
    // would have failed at their first character, so limits are reached exactly as before.
    if (first && jit) {
        from = next_start(subject, from, *first);
        if (from == std::string_view::npos) return Matcher::Find::None;
    }
    const auto* p = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const int rc = jit ? pcre2_jit_match(code, p, subject.size(), from, 0, s.data.get(), s.context.get())
                       : pcre2_match(code, p, subject.size(), from, PCRE2_NO_UTF_CHECK, s.data.get(),
                                     s.context.get());
    if (rc == PCRE2_ERROR_NOMATCH) return Matcher::Find::None;
    if (rc < 0) {
        s.last_error = rc;
        return is_limit(rc) ? Matcher::Find::LimitFailed : Matcher::Find::Failed;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(s.data.get());
    start = ov[0];
    // \K can put the start after the end; treat the match as empty at its end.
    end = ov[1] < ov[0] ? ov[0] : ov[1];
    return Matcher::Find::Found;
}

}  // namespace

Matcher::Find Matcher::find_in_line(std::string_view line, std::size_t from, MatchScratch& scratch,
                                    std::size_t& start, std::size_t& end) const {
    if (scratch.impl_->ascii && compiled_->ascii_line)
        return run(compiled_->ascii_line.get(), true, compiled_->start, line, from, *scratch.impl_, start, end);
    return run(compiled_->line.get(), compiled_->line_jit, compiled_->start, line, from, *scratch.impl_, start,
               end);
}

Matcher::Find Matcher::find_in_text(std::string_view text, std::size_t from, MatchScratch& scratch,
                                    std::size_t& start, std::size_t& end) const {
    if (compiled_->scan_whole && compiled_->scan && scratch.impl_->ascii && compiled_->ascii_scan)
        return run(compiled_->ascii_scan.get(), true, compiled_->start, text, from, *scratch.impl_, start, end);
    if (compiled_->scan_whole && compiled_->scan)
        return run(compiled_->scan.get(), compiled_->scan_jit, compiled_->start, text, from, *scratch.impl_,
                   start, end);
    return run(compiled_->line.get(), compiled_->line_jit, compiled_->start, text, from, *scratch.impl_, start,
               end);
}

bool Matcher::scan_whole_text() const noexcept { return compiled_->scan_whole; }
bool Matcher::literal() const noexcept { return compiled_->literal; }
const LiteralFinder& Matcher::required() const noexcept { return compiled_->required; }
bool Matcher::skips_starts() const noexcept { return compiled_->start.has_value(); }

bool is_cjk_char(char32_t c) noexcept {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF) ||
           c == 0x3005;
}

bool is_word_char(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'z') || c == '_';
    // One compiled class answers for all threads; pcre2_match is safe to share a code.
    static const CodePtr word_class = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        const std::string p = std::string(kWordClass);
        return CodePtr(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED, &error, &offset, nullptr));
    }();
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    char buffer[4];
    std::size_t n;
    if (c < 0x800) {
        buffer[0] = static_cast<char>(0xC0 | (c >> 6));
        buffer[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        buffer[0] = static_cast<char>(0xE0 | (c >> 12));
        buffer[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        buffer[0] = static_cast<char>(0xF0 | (c >> 18));
        buffer[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buffer[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
    }
    MatchDataPtr data(pcre2_match_data_create(1, nullptr));
    return pcre2_match(word_class.get(), reinterpret_cast<PCRE2_SPTR>(buffer), n, 0, 0, data.get(),
                       nullptr) >= 0;
}

}  // namespace tovra::core
