// glob.cpp - glob compilation and matching.
#include "notes/glob.hpp"

namespace tovra::core::notes_detail {

Glob::Token Glob::token(Kind kind, char32_t literal) {
    Token t;
    t.kind = kind;
    t.literal = literal;
    return t;
}

// Reads the pattern left to right, one token per construct, and gives up at the first malformed
// part. For example "a*.m" becomes Literal a, Star, Literal "." and Literal m. An empty pattern
// compiles to no tokens and so matches only the empty name.
std::optional<Glob> Glob::compile(std::u32string_view p) {
    Glob glob;
    auto& tokens = glob.tokens_;
    const std::size_t n = p.size();
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = p[i];
        if (c == U'\\') {
            if (i + 1 >= n) return std::nullopt;
            tokens.push_back(token(Kind::Literal, p[i + 1]));
            i += 2;
        } else if (c == U'?') {
            tokens.push_back(token(Kind::AnyOne));
            ++i;
        } else if (c == U'*') {
            // The whole run of stars is measured first, so three or more in a row act like two.
            std::size_t run = 0;
            while (i + run < n && p[i + run] == U'*') ++run;
            const bool slash_before = i > 0 && p[i - 1] == U'/';
            const bool slash_after = i + run < n && p[i + run] == U'/';
            if (run == 1) {
                tokens.push_back(token(Kind::Star));
                i += 1;
            } else if (slash_after && (i == 0 || slash_before)) {
                // "**/" at the start or "/**/" inside: any run of whole folders, none included.
                tokens.push_back(token(Kind::AnyFolders));
                i += run + 1;
            } else {
                tokens.push_back(token(Kind::StarAny));
                i += run;
            }
        } else if (c == U'[') {
            Token t = token(Kind::Class);
            std::size_t j = i + 1;
            if (j < n && (p[j] == U'!' || p[j] == U'^')) {
                t.negated = true;
                ++j;
            }
            bool first = true;
            // A "]" straight after the opening bracket or the negation mark is a member, not the
            // end, so "[]a]" holds "]" and "a", while "[]" alone counts as unclosed.
            while (j < n && (p[j] != U']' || first)) {
                first = false;
                const char32_t lo = p[j];
                // A dash makes a range only when a character other than "]" follows it; "[a-]"
                // therefore holds "a" and "-".
                if (j + 2 < n && p[j + 1] == U'-' && p[j + 2] != U']') {
                    if (p[j + 2] < lo) return std::nullopt;
                    t.ranges.emplace_back(lo, p[j + 2]);
                    j += 3;
                } else {
                    t.ranges.emplace_back(lo, lo);
                    ++j;
                }
            }
            if (j >= n) return std::nullopt;
            tokens.push_back(std::move(t));
            i = j + 1;
        } else {
            tokens.push_back(token(Kind::Literal, c));
            ++i;
        }
    }
    return glob;
}

bool Glob::step(const Token& t, char32_t c) const {
    switch (t.kind) {
    case Kind::Literal:
        return c == t.literal;
    case Kind::AnyOne:
        return c != U'/';
    case Kind::Class: {
        bool in = false;
        for (const auto& [lo, hi] : t.ranges) in = in || (c >= lo && c <= hi);
        return in != t.negated;
    }
    // The star kinds may consume a character and stay where they are, which a yes or no cannot
    // express, so matches() handles them before it gets here.
    default:
        return false;
    }
}

// A set-of-states simulation: linear in name length times pattern length, so no pattern can
// make matching blow up the way a backtracking matcher can.
bool Glob::matches(std::u32string_view name) const {
    const std::size_t count = tokens_.size();
    // States 0..count: "about to match token k"; count + 1 + k: inside a folder of AnyFolders k.
    std::vector<char> current(2 * count + 2, 0), next(2 * count + 2, 0);
    const auto close = [&](std::vector<char>& set) {
        // Star kinds may match nothing, so being at one also means being at the next token.
        // Ascending order lets a chain of them settle in a single pass.
        for (std::size_t k = 0; k < count; ++k) {
            const Kind kind = tokens_[k].kind;
            if (set[k] && (kind == Kind::Star || kind == Kind::StarAny || kind == Kind::AnyFolders)) {
                set[k + 1] = 1;
            }
        }
    };
    current[0] = 1;
    close(current);
    for (char32_t c : name) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t k = 0; k < count; ++k) {
            const Token& t = tokens_[k];
            const bool inside = t.kind == Kind::AnyFolders && current[count + 1 + k];
            if (!current[k] && !inside) continue;
            switch (t.kind) {
            case Kind::Star:
                if (c != U'/') next[k] = 1;
                break;
            case Kind::StarAny:
                next[k] = 1;
                break;
            case Kind::AnyFolders:
                // A folder name ends at "/", after which the rest of the pattern may start.
                if (c == U'/') {
                    next[k] = 1;
                } else {
                    next[count + 1 + k] = 1;
                }
                break;
            default:
                if (step(t, c)) next[k + 1] = 1;
                break;
            }
        }
        close(next);
        // With no live state left, no further character can revive the match.
        for (char v : next) any = any || v;
        if (!any) return false;
        current.swap(next);
    }
    return current[count] != 0;
}

}  // namespace tovra::core::notes_detail
