// Regex.cpp
#define PCRE2_CODE_UNIT_WIDTH 8
#include "document/Regex.hpp"

#include <pcre2.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/CHandle.hpp"

namespace tovra {

namespace {

// A pattern that backtracks without end stops at one of these limits with a negative result
// instead of hanging or using up memory. The callers below then act as if nothing more matched.
// The heap limit is counted in KiB, so 64 * 1024 is 64 MiB.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

using Code = CHandle<pcre2_code, pcre2_code_free>;
using MatchContext = CHandle<pcre2_match_context, pcre2_match_context_free>;
using MatchData = CHandle<pcre2_match_data, pcre2_match_data_free>;
using CompileContext = CHandle<pcre2_compile_context, pcre2_compile_context_free>;

// Throws std::invalid_argument when PCRE2 rejects the pattern, so a Regex that was constructed
// holds usable code. The offset in the message counts bytes of the UTF-8 pattern, not characters.
Code compile(std::string_view pattern) {
    CompileContext context(pcre2_compile_context_create(nullptr));
    // CR, LF, CRLF and the Unicode line separators all end a line for `^`, `$` and `.`, whichever
    // line endings the text uses.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UTF mode makes `.` take a whole character rather than one byte; UCP makes `\w`, `\d` and
    // `\b` go by Unicode properties, so an accented letter is a word character.
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                            &error, &offset, context.get()));
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::invalid_argument("regular expression at " + std::to_string(offset) + ": " +
                                    reinterpret_cast<const char*>(message));
    }
    return code;
}

MatchContext limitedContext() {
    MatchContext context(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    return context;
}

}  // namespace

struct Regex::Compiled {
    Code code;
};

Regex::Regex(std::string_view pattern) : compiled_(std::make_unique<Compiled>(Compiled{compile(pattern)})) {}
// Defaulted here, where Compiled is a complete type. A moved-from Regex holds no compiled code and
// must not be matched with.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

// `replacement` follows PCRE2's substitution syntax: `$1` or `${name}` inserts a group, and a
// literal dollar is written `$$`. On an error, such as a malformed replacement, invalid UTF-8 or a
// limit reached, the subject comes back unchanged.
std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
    const auto context = limitedContext();
    // OVERFLOW_LENGTH makes a call that runs out of room report the full size needed, which the
    // second attempt relies on. UNSET_EMPTY inserts nothing for a group that took no part, where
    // PCRE2 would otherwise fail.
    const std::uint32_t options =
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    // A first guess with room for growth: 100 bytes of subject get 214. The 64 keeps the buffer
    // non-empty for an empty subject.
    std::vector<PCRE2_UCHAR> output(subject.size() + subject.size() / 2 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = output.size();
        const int rc = pcre2_substitute(compiled_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                        subject.size(), 0, options, nullptr, context.get(),
                                        reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                                        output.data(), &length);
        // On success `length` leaves out the terminating zero; after NOMEMORY it includes it, so
        // resizing to it is enough.
        if (rc >= 0) return std::string(reinterpret_cast<const char*>(output.data()), length);
        if (rc != PCRE2_ERROR_NOMEMORY) break;
        output.resize(length);  // the length it needs
    }
    return std::string(subject);
}

// False also when matching fails, for example on invalid UTF-8 or at a limit.
bool Regex::search(std::string_view subject) const {
    const auto context = limitedContext();
    const MatchData data(pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
    if (!data) return false;
    return pcre2_match(compiled_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                       data.get(), context.get()) >= 0;
}

namespace {

/// Calls `visit` with the match data and pcre2_match's count for each successive match of
/// `code` in `subject`, stepping past empty matches; stops when matching fails.
void eachMatch(const pcre2_code* code, std::string_view subject,
               const std::function<void(pcre2_match_data*, int)>& visit) {
    const auto context = limitedContext();
    const MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) return;
    const auto* start = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::size_t offset = 0;
    std::uint32_t options = 0;
    // The subject's UTF-8 is checked once, not again at every match of a long text.
    std::uint32_t checked = 0;
    // An offset equal to the size is still tried, so an empty match at the end is found: `a*` in
    // "b" gives matches at 0 and 1.
    while (offset <= subject.size()) {
        const int rc = pcre2_match(code, start, subject.size(), offset, options | checked, data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH && options != 0 && offset < subject.size()) {
            // No non-empty match at an empty match's end: move on by one character.
            ++offset;
            while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80) ++offset;
            options = 0;
            continue;
        }
        // Ends on a plain no-match and on errors alike; matches already visited stand.
        if (rc < 0) break;
        checked = PCRE2_NO_UTF_CHECK;
        visit(data.get(), rc);
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
        offset = vector[1];
        // After an empty match, look at the same place for a non-empty one; an unrestricted retry
        // would find the same empty match forever.
        options = vector[0] == vector[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
}

}  // namespace

// Pairs of start and length, in bytes of the UTF-8 subject.
std::vector<std::pair<std::size_t, std::size_t>> Regex::matches(std::string_view subject) const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    eachMatch(compiled_->code.get(), subject, [&](pcre2_match_data* data, int) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        found.emplace_back(vector[0], vector[1] - vector[0]);
    });
    return found;
}

// One list per match, indexed by group number, with the whole match at 0. The lists have equal
// length, since absent groups keep their place as nullopt.
std::vector<std::vector<std::optional<Regex::Range>>> Regex::captures(std::string_view subject) const {
    std::vector<std::vector<std::optional<Range>>> found;
    eachMatch(compiled_->code.get(), subject, [&](pcre2_match_data* data, int rc) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        const std::uint32_t pairs = pcre2_get_ovector_count(data);
        std::vector<std::optional<Range>> groups;
        for (std::uint32_t group = 0; group < pairs; ++group) {
            const PCRE2_SIZE from = vector[2 * group], to = vector[2 * group + 1];
            // `rc` is one more than the highest group set. For `(a)|(b)`, matching "a" gives rc 2,
            // so group 2 is absent by the second test; matching "b" gives rc 3, and group 1 is
            // absent as unset.
            if (from == PCRE2_UNSET || group >= static_cast<std::uint32_t>(rc))
                groups.emplace_back(std::nullopt);
            else
                groups.emplace_back(Range{from, to - from});
        }
        found.push_back(std::move(groups));
    });
    return found;
}

std::string Regex::escape(std::string_view text) {
    // A backslash before any ASCII character that is neither a letter nor a digit makes it
    // literal; other characters are literal already.
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        // std::isalnum is undefined for negative values, which a plain char may hold for bytes of
        // 0x80 and up. Those bytes are copied as they are, so multi-byte characters stay whole:
        // "é.b" becomes "é\.b".
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !std::isalnum(u)) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace tovra
