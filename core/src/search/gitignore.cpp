/*
 * Compiles ignore files into rules and finds the rule that has the last word on a path. Parsing
 * sorts patterns into kinds, so that plain names, fixed endings and fixed beginnings are compared
 * as strings and just the rest reach the wildcard matcher, a backtracking search over bytes. One
 * class matcher serves both sides: parsing uses it to drop malformed globs, matching to test a
 * character. A separate part finds the user's global excludes file by reading Git's settings, and
 * notes the files it consults so that the caller can tell when the answer may be out of date.
 */
#include "search/gitignore.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "search/file_stamps.hpp"

namespace tovra::core {

namespace {

using Byte = unsigned char;

// The aborts cut backtracking short. kAbortAll says that no later start can help, as when the text
// has run out; kAbortToStarStar says that a single star ran into a slash, so just a "**" further
// left can go on. The values must not be negative, since -1 marks an empty memo slot.
enum Wild { kMatch, kNoMatch, kAbortAll, kAbortToStarStar };

// Length of the UTF-8 sequence that starts with `b` (1 for ASCII and for stray bytes).
std::size_t char_len(const Byte* t, const Byte* end) noexcept {
    // The first byte is read unchecked, so callers must have t < end.
    const Byte b = *t;
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (static_cast<std::size_t>(end - t) < n) return 1;
    // A lead byte without its continuation bytes counts as one byte, so 0xC3 followed by "/" does
    // not swallow the slash.
    for (std::size_t k = 1; k < n; ++k)
        if ((t[k] & 0xC0) != 0x80) return 1;
    return n;
}

// The code point at t (a stray byte stands for itself), advancing t.
char32_t read_char(const Byte*& t, const Byte* end) noexcept {
    const std::size_t n = char_len(t, end);
    // 0x7F >> n leaves the payload bits of the lead byte. For C3 A9, n is 2: 0xC3 & 0x1F = 3, then
    // 3 << 6 | 0x29 = 0xE9.
    char32_t c = n == 1 ? *t : (*t & (0x7F >> n));
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (t[k] & 0x3F);
    t += n;
    return c;
}

bool posix_class(std::string_view name, char32_t c, bool& known) {
    known = true;
    const bool ascii = c < 0x80;
    // Beyond ASCII b is 0, which fails the letter and digit tests below; b | 32 folds capitals, as
    // in 65 | 32 = 97.
    const int b = ascii ? static_cast<int>(c) : 0;
    if (name == "alnum") return ascii && ((b >= '0' && b <= '9') || ((b | 32) >= 'a' && (b | 32) <= 'z'));
    if (name == "alpha") return ascii && (b | 32) >= 'a' && (b | 32) <= 'z';
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 32 || c == 127;
    if (name == "digit") return c >= '0' && c <= '9';
    if (name == "graph") return c > 32 && c < 127;
    if (name == "lower") return c >= 'a' && c <= 'z';
    if (name == "print") return c >= 32 && c < 127;
    if (name == "punct")
        return c > 32 && c < 127 && !((b >= '0' && b <= '9') || ((b | 32) >= 'a' && (b | 32) <= 'z'));
    if (name == "space") return c == ' ' || (c >= 9 && c <= 13);
    if (name == "upper") return c >= 'A' && c <= 'Z';
    if (name == "xdigit") return (c >= '0' && c <= '9') || ((b | 32) >= 'a' && (b | 32) <= 'f');
    // Tells a misspelt class name apart from a character that is not in the class.
    known = false;
    return false;
}

// Matches the class starting after "[" at p against c; moves p past the closing "]".
// Returns kMatch, kNoMatch or kAbortAll for a malformed class.
Wild match_class(const Byte*& p, const Byte* pe, char32_t c) {
    bool negate = false;
    if (p < pe && (*p == '!' || *p == '^')) {
        negate = true;
        ++p;
    }
    // A hit does not end the loop: p has to reach the closing "]" whatever c is.
    bool matched = false;
    // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a".
    bool first = true;
    bool have_prev = false;
    char32_t prev = 0;
    for (;;) {
        if (p >= pe) return kAbortAll;
        if (*p == ']' && !first) {
            ++p;
            break;
        }
        first = false;
        if (*p == '\\') {
            ++p;
            if (p >= pe) return kAbortAll;
            prev = read_char(p, pe);
            have_prev = true;
            if (c == prev) matched = true;
        } else if (*p == '-' && have_prev && p + 1 < pe && p[1] != ']') {
            ++p;
            if (*p == '\\') {
                ++p;
                if (p >= pe) return kAbortAll;
            }
            const char32_t hi = read_char(p, pe);
            if (c >= prev && c <= hi) matched = true;
            // A range's end cannot start another range, so "[a-c-e]" holds a to c, "-" and "e".
            have_prev = false;
        } else if (*p == '[' && p + 1 < pe && p[1] == ':') {
            const Byte* q = p + 2;
            while (q + 1 < pe && !(q[0] == ':' && q[1] == ']')) ++q;
            if (q + 1 >= pe) {  // no ":]": a plain "["
                prev = '[';
                have_prev = true;
                if (c == '[') matched = true;
                ++p;
                continue;
            }
            bool known = false;
            const std::string_view name(reinterpret_cast<const char*>(p + 2), static_cast<std::size_t>(q - p - 2));
            if (posix_class(name, c, known)) matched = true;
            // An unknown name spoils the whole class, which makes parse() drop the rule.
            if (!known) return kAbortAll;
            p = q + 2;
            have_prev = false;
        } else {
            prev = read_char(p, pe);
            have_prev = true;
            if (c == prev) matched = true;
        }
    }
    return matched != negate ? kMatch : kNoMatch;
}

const Byte* find_slash(const Byte* t, const Byte* te) {
    for (; t < te; ++t)
        if (*t == '/') return t;
    return nullptr;
}

// Git's wildmatch in path-name mode, over byte ranges. Its outcome depends only on the two
// positions, so it is remembered per pair: without that, patterns with many "**" segments
// take time exponential in their number.
class WildMatch {
public:
    WildMatch(const Byte* pattern, const Byte* pe, const Byte* text, const Byte* te)
        : pattern_(pattern), pe_(pe), text_(text), te_(te) {
        const std::size_t states = static_cast<std::size_t>(pe - pattern + 1) * static_cast<std::size_t>(te - text + 1);
        // Both ends are positions too, hence the + 1: 20 pattern bytes and 100 text bytes need 21
        // * 101 = 2121 slots. Above the limit memo_ stays empty and at() computes directly.
        if (states <= kMaxStates) memo_.assign(states, -1);
    }

    Wild run() { return at(pattern_, text_); }

private:
    static constexpr std::size_t kMaxStates = 1 << 22;

    Wild at(const Byte* p, const Byte* t) {
        if (memo_.empty()) return dowild(p, t);
        signed char& slot = memo_[static_cast<std::size_t>(p - pattern_) * static_cast<std::size_t>(te_ - text_ + 1) +
                                  static_cast<std::size_t>(t - text_)];
        // The reference survives the recursion because memo_ is not resized after construction.
        // Recursive calls start further right in the pattern, so no state waits for itself.
        if (slot < 0) slot = static_cast<signed char>(dowild(p, t));
        return static_cast<Wild>(slot);
    }

    Wild dowild(const Byte* p, const Byte* t) {
        const Byte* const pe = pe_;
        const Byte* const te = te_;
        while (p < pe) {
            const Byte pc = *p;
            // Apart from a star, what is left of the pattern needs at least one more byte. The
            // cases below rely on this check when they read *t.
            if (t >= te && pc != '*') return kAbortAll;
            switch (pc) {
            case '\\':
                ++p;
                if (p >= pe || *p != *t) return kNoMatch;
                ++p;
                ++t;
                break;
            case '?':
                if (*t == '/') return kNoMatch;
                // Steps over a whole character, so one "?" covers a letter of several bytes.
                t += char_len(t, te);
                ++p;
                break;
            case '[': {
                // Tested before the class is read, so that a negated class such as "[!a]" cannot
                // take a slash either.
                if (*t == '/') return kNoMatch;
                ++p;
                const char32_t c = read_char(t, te);
                const Wild w = match_class(p, pe, c);
                if (w != kMatch) return w;
                break;
            }
            case '*': {
                bool match_slash = false;
                ++p;
                if (p < pe && *p == '*') {
                    const Byte* prev = p - 2;
                    while (p < pe && *p == '*') ++p;
                    // Stars cross folders just when they fill a whole segment; in "a**b" they act
                    // as a single star.
                    if ((prev < pattern_ || *prev == '/') &&
                        (p == pe || *p == '/' || (p[0] == '\\' && p + 1 < pe && p[1] == '/'))) {
                        if (p < pe && *p == '/' && at(p + 1, t) == kMatch) return kMatch;
                        match_slash = true;
                    }
                }
                if (p == pe) {
                    // A closing star takes the rest: "a*" matches "abc", but not "ab/c".
                    if (!match_slash && find_slash(t, te)) return kNoMatch;
                    return kMatch;
                }
                if (!match_slash && *p == '/') {
                    const Byte* slash = find_slash(t, te);
                    if (!slash) return kNoMatch;
                    t = slash + 1;
                    ++p;
                    break;
                }
                while (t < te) {
                    const Wild w = at(p, t);
                    if (w != kNoMatch) {
                        // A match or kAbortAll settles the search. kAbortToStarStar is passed on
                        // by a single star, while "**" carries on past the slash.
                        if (!match_slash || w != kAbortToStarStar) return w;
                    } else if (!match_slash && *t == '/') {
                        // The rest of the pattern was tried at this slash first; the star itself
                        // may not take it.
                        return kAbortToStarStar;
                    }
                    t += char_len(t, te);
                }
                // The pattern left here does not begin with a star, so it cannot match the empty
                // rest of the text.
                return kAbortAll;
            }
            default:
                if (pc != *t) return kNoMatch;
                ++p;
                ++t;
                break;
            }
        }
        // Left-over text is no abort, since a star further left may start later: "*ab" on "abab"
        // fails at 0 and matches at 2.
        return t < te ? kNoMatch : kMatch;
    }

    const Byte* const pattern_;
    const Byte* const pe_;
    const Byte* const text_;
    const Byte* const te_;
    std::vector<signed char> memo_;
};

// The backslash counts because the literal kinds compare the pattern as written, with no escapes
// removed.
bool has_meta(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// A glob is refused when a class is never closed or a backslash ends it.
bool well_formed(std::string_view glob) {
    const auto* p = reinterpret_cast<const Byte*>(glob.data());
    const auto* const pe = p + glob.size();
    while (p < pe) {
        if (*p == '\\') {
            if (p + 1 >= pe) return false;
            // Skips the escaped byte too, so that "\[" does not open a class.
            p += 2;
        } else if (*p == '[') {
            ++p;
            // Just the shape matters here, so the character asked about is arbitrary; the call
            // also moves p past the class.
            if (match_class(p, pe, 0xFFFFFFFF) == kAbortAll) return false;
        } else {
            ++p;
        }
    }
    return true;
}

}  // namespace

bool glob_match(std::string_view glob, std::string_view text) {
    const auto* p = reinterpret_cast<const Byte*>(glob.data());
    const auto* t = reinterpret_cast<const Byte*>(text.data());
    return WildMatch(p, p + glob.size(), t, t + text.size()).run() == kMatch;
}

IgnoreFile IgnoreFile::parse(std::string_view text) {
    IgnoreFile file;
    // A byte order mark left in place would become part of the first pattern.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline empties the text, which ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        // Trailing spaces go unless escaped with a backslash.
        std::size_t end = line.size();
        while (end > 0 && line[end - 1] == ' ') {
            std::size_t slashes = 0;
            while (slashes + 1 < end && line[end - 2 - slashes] == '\\') ++slashes;
            // An odd number of backslashes escapes the space; with two, they escape each other and
            // the space goes.
            if (slashes % 2 == 1) break;
            --end;
        }
        line = line.substr(0, end);

        Rule rule;
        if (!line.empty() && line.front() == '!') {
            rule.negate = true;
            line.remove_prefix(1);
        } else if (line.size() >= 2 && line[0] == '\\' && (line[1] == '!' || line[1] == '#')) {
            // Without its escape, "!name" can be compared as a plain string.
            line.remove_prefix(1);
        }
        if (!line.empty() && line.back() == '/' &&
            !(line.size() >= 2 && line[line.size() - 2] == '\\')) {
            // The slash has to go before the search for "/" below: "build/" then matches at any
            // depth, while "a/build/" is anchored.
            rule.dir_only = true;
            line.remove_suffix(1);
        }
        if (line.find('/') != std::string_view::npos) {
            rule.anchored = true;
            if (line.front() == '/') line.remove_prefix(1);
        }
        // Lines such as "!", "/" or nothing but spaces are empty by now.
        if (line.empty() || !well_formed(line)) continue;
        rule.glob = std::string(line);

        if (!has_meta(line)) {
            rule.kind = Kind::Exact;
            rule.literal = rule.glob;
        } else if (!rule.anchored && line.size() >= 1 && line.front() == '*' && !has_meta(line.substr(1))) {
            rule.kind = Kind::Suffix;
            rule.literal = std::string(line.substr(1));
        } else if (!rule.anchored && line.back() == '*' && !has_meta(line.substr(0, line.size() - 1))) {
            rule.kind = Kind::Prefix;
            rule.literal = std::string(line.substr(0, line.size() - 1));
        }
        file.rules_.push_back(std::move(rule));
    }
    return file;
}

IgnoreMatch IgnoreFile::match(std::string_view path, bool is_dir) const {
    if (rules_.empty()) return IgnoreMatch::None;
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Going backwards, the first hit is the last matching rule: after "*.log" and "!keep.log",
    // keep.log is whitelisted.
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
        const Rule& r = *it;
        if (r.dir_only && !is_dir) continue;
        const std::string_view subject = r.anchored ? path : name;
        bool hit = false;
        switch (r.kind) {
        case Kind::Exact: hit = subject == r.literal; break;
        case Kind::Suffix:
            hit = subject.size() >= r.literal.size() &&
                  subject.substr(subject.size() - r.literal.size()) == r.literal;
            break;
        case Kind::Prefix: hit = subject.substr(0, r.literal.size()) == r.literal; break;
        case Kind::Glob: hit = glob_match(r.glob, subject); break;
        }
        if (hit) return r.negate ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
    }
    return IgnoreMatch::None;
}

namespace {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    // pw_dir points into the local buffer; returning it as a std::string copies it in time. If the
    // lookup fails, the result is empty.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Git ignores case in section and key names. Folding ASCII by hand keeps the locale out of it.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// The value part of "key = value": quotes removed, escapes applied, comments cut.
std::string config_value(std::string_view raw) {
    std::string out;
    bool quoted = false;
    // Blanks are held back until another character follows, so inner ones stay and trailing ones
    // vanish: "a  b  ; x" gives "a  b".
    std::size_t pending_space = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Within quotes these two are ordinary characters.
        if (!quoted && (c == '#' || c == ';')) break;
        if (c == '\\' && i + 1 < raw.size()) {
            const char e = raw[++i];
            out.append(pending_space, ' ');
            pending_space = 0;
            out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'b' ? '\b' : e);
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!out.empty()) ++pending_space;
            continue;
        }
        out.append(pending_space, ' ');
        pending_space = 0;
        out.push_back(c);
    }
    return out;
}

// core.excludesFile of one Git configuration file, when it sets it.
bool read_excludes_file(const std::string& config, std::string& value) {
    std::ifstream in(config, std::ios::binary);
    if (!in) return false;
    bool in_core = false;
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest = line;
        const auto first = rest.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        rest.remove_prefix(first);
        if (rest.front() == '#' || rest.front() == ';') continue;
        if (rest.front() == '[') {
            const auto close = rest.find(']');
            if (close == std::string_view::npos) continue;
            std::string header = trim(rest.substr(1, close - 1));
            in_core = lower(header) == "core";  // a subsection ("core \"x\"") is another section
            // A setting may follow its header on the same line, as in "[core] excludesFile = x".
            rest.remove_prefix(close + 1);
            const auto more = rest.find_first_not_of(" \t");
            if (more == std::string_view::npos) continue;
            rest.remove_prefix(more);
        }
        if (!in_core) continue;
        const auto eq = rest.find('=');
        const std::string key = lower(trim(rest.substr(0, eq)));
        if (key != "excludesfile" || eq == std::string_view::npos) continue;
        value = config_value(rest.substr(eq + 1));
        // The loop goes on, so the last setting in the file wins.
        found = true;
    }
    return found;
}

}  // namespace

std::string global_excludes_path(FileStamps* inputs) {
    const std::string home = home_folder();
    std::string xdg;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) xdg = x;
    else if (!home.empty()) xdg = home + "/.config";

    std::string value;
    bool set = false;
    const auto read = [&](const std::string& config) {
        // Noted whether or not the file exists, because one that appears later can change the
        // answer too.
        if (inputs) inputs->note(config);
        // The call stands left of || so that it runs each time; otherwise a hit in the first file
        // would skip the second, which has to win.
        set = read_excludes_file(config, value) || set;
    };
    if (!xdg.empty()) read(xdg + "/git/config");
    if (!home.empty()) read(home + "/.gitconfig");
    std::string path;
    // The default applies just when nothing was set; an empty setting gives an empty path. For
    // "~/x", substr(1) keeps the slash: "/h" + "/x".
    if (!set) path = xdg.empty() ? std::string() : xdg + "/git/ignore";
    else if (value.rfind("~/", 0) != 0) path = value;
    else if (!home.empty()) path = home + value.substr(1);
    if (inputs && !path.empty()) inputs->note(path);
    return path;
}

}  // namespace tovra::core
