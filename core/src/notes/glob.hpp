// glob.hpp - file-name globs for the folder tree's custom filter (internal).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::core::notes_detail {

/// A compiled glob over code points. "*" and "?" never match "/"; "**" does ("**/" at the start
/// and "/**/" inside also match no folder at all); "[...]" is a class ("!" or "^" negates,
/// "a-z" ranges); a backslash makes the next character literal. Matches the whole name.
class Glob {
public:
    /// Nothing when the pattern is malformed: an unclosed class, a reversed range or a trailing
    /// backslash.
    static std::optional<Glob> compile(std::u32string_view pattern);

    bool matches(std::u32string_view name) const;

private:
    enum class Kind { Literal, AnyOne, Class, Star, StarAny, AnyFolders };
    struct Token {
        Kind kind = Kind::Literal;
        char32_t literal = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    static Token token(Kind kind, char32_t literal = 0);
    bool step(const Token& t, char32_t c) const;
    std::vector<Token> tokens_;
};

}  // namespace tovra::core::notes_detail
