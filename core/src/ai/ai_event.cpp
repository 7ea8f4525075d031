// ai_event.cpp - a strict JSON reader that keeps only the members a stream reads. Building a
// whole document for every event of a long answer cost more than the rest of the stream together.
#include "ai/ai_event.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tovra_growing_text.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

namespace {

// Deeper documents go to the full parser rather than deeper into the stack.
constexpr int kMaxDepth = 64;
// Longer numbers could leave the range of a double, which the full parser refuses.
constexpr std::size_t kMaxNumber = 30;

// The bytes that end a string's plain run: its quote, an escape, and control bytes.
constexpr auto kEndsRun = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c < 0x20; ++c) ends[c] = true;
    ends['"'] = ends['\\'] = true;
    return ends;
}();

// The top bit of each byte of `word` (bytes in memory order, least significant first) that is a
// quote, a backslash or a control byte; none when there is none. Bytes past the first such byte
// may be marked wrongly, never bytes before it. A byte from 0x80 up, part of a character, never is.
constexpr std::uint64_t run_ends(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto zero_in = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    return ((word - ones * 0x20) & ~word & highs) | zero_in(word ^ (ones * '"')) | zero_in(word ^ (ones * '\\'));
}

// The first byte in [p, end) that ends a string's plain run, or `end`. Sixteen bytes at a time
// where the instructions are there (an answer's text is most of the strings, and most of its
// pieces are longer than a word), then eight, the string's end and what follows it included, to
// the word that holds the run's end; then on to that byte, one at a time on big-endian.
const char* run_end(const char* p, const char* const end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                          _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes));
        if (const int mask = _mm_movemask_epi8(ends)) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (std::uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if (const std::uint64_t ends = run_ends(word)) {
            if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(ends) / 8;
            break;
        }
    }
    while (p != end && !kEndsRun[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

class Reader {
public:
    Reader(std::string_view text, AiEvent& out, std::string* content) : s_(text), out_(out), content_(content) {}

    bool document() {
        space();
        if (!value(Where::top, 0)) return false;
        space();
        return at_ == s_.size();
    }

    /// Empties the members this event did not have, which the last one read may have had.
    void drop_unwritten() {
        for (std::size_t i = 0; i < std::size(fields_); ++i)
            if (!(written_ & (1u << i))) fields_[i]->reset();
    }

private:
    // What the value being read is to the event.
    enum class Where { other, top, choices, choice, choice_delta, delta };

    std::string_view s_;
    std::size_t at_ = 0;
    AiEvent& out_;
    std::string* const content_;  // where choices[0].delta.content goes, when not into out_
    std::optional<std::string>* const fields_[6] = {&out_.type,       &out_.content,    &out_.finish_reason,
                                                     &out_.delta_type, &out_.delta_text, &out_.stop_reason};
    unsigned written_ = 0;  // of fields_
    bool escaped_ = false;  // the last string read had an escape

    bool next_is(char c) const { return at_ < s_.size() && s_[at_] == c; }
    bool digit() const { return at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9'; }

    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }

    bool value(Where where, int depth) {
        if (at_ >= s_.size()) return false;
        switch (s_[at_]) {
        case '{': return object(where, depth + 1);
        case '[': return array(where, depth + 1);
        case '"': return string(nullptr);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    bool literal(std::string_view word) {
        if (s_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool number() {
        const std::size_t start = at_;
        if (next_is('-')) ++at_;
        if (next_is('0')) {
            ++at_;
        } else {
            if (!digit()) return false;
            while (digit()) ++at_;
        }
        if (next_is('.')) {
            ++at_;
            if (!digit()) return false;
            while (digit()) ++at_;
        }
        if (next_is('e') || next_is('E')) return false;
        return at_ - start <= kMaxNumber;
    }

    bool hex4(char32_t& out) {
        if (s_.size() - at_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f') out |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= char32_t(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    /// Reads a string; its value goes to `out` when given, grown as a long text when `growing`.
    bool string(std::string* out, bool growing = false) {
        const auto put = [&](std::string_view piece) {
            if (growing) append_growing(*out, piece);
            else out->append(piece);
        };
        ++at_;
        escaped_ = false;
        std::size_t run = at_;
        for (;;) {
            // Most of an event's bytes are in its strings' plain runs.
            at_ = std::size_t(run_end(s_.data() + at_, s_.data() + s_.size()) - s_.data());
            if (at_ >= s_.size()) return false;
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                if (out) put(s_.substr(run, at_ - run));
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            // An escape.
            escaped_ = true;
            if (out) put(s_.substr(run, at_ - run));
            ++at_;
            if (at_ >= s_.size()) return false;
            char plain = 0;
            switch (s_[at_++]) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                char32_t code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // A high surrogate only as the first of a pair.
                    char32_t low = 0;
                    if (!(next_is('\\') && at_ + 1 < s_.size() && s_[at_ + 1] == 'u')) return false;
                    at_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                if (out) {
                    std::string character;
                    utf8::append(character, code);
                    put(character);
                }
                break;
            }
            default: return false;
            }
            if (plain && out) put({&plain, 1});
            run = at_;
        }
    }

    bool array(Where where, int depth) {
        if (depth > kMaxDepth) return false;
        ++at_;
        space();
        if (next_is(']')) {
            ++at_;
            return true;
        }
        for (bool first = true;; first = false) {
            const bool choice = where == Where::choices && first;
            if (choice) out_.has_choice = true;
            if (!value(choice ? Where::choice : Where::other, depth)) return false;
            space();
            if (next_is(',')) {
                ++at_;
                space();
                continue;
            }
            if (!next_is(']')) return false;
            ++at_;
            return true;
        }
    }

    bool object(Where where, int depth) {
        if (depth > kMaxDepth) return false;
        ++at_;
        space();
        if (next_is('}')) {
            ++at_;
            return true;
        }
        unsigned seen = 0;
        for (;;) {
            if (!next_is('"')) return false;
            const std::size_t start = at_ + 1;
            if (!string(nullptr)) return false;
            const std::string_view key = s_.substr(start, at_ - 1 - start);
            // An escaped name could spell a member that is read: the full parser decides.
            if (where != Where::other && escaped_) return false;
            space();
            if (!next_is(':')) return false;
            ++at_;
            space();

            Where child = Where::other;
            std::optional<std::string>* field = nullptr;
            unsigned bit = 0;
            if (where == Where::top) {
                if (key == "error" || key == "usage" || key == "x_groq" || key == "message") return false;
                if (key == "type") bit = 1, field = &out_.type;
                else if (key == "choices") bit = 2, child = Where::choices;
                else if (key == "delta") bit = 4, child = Where::delta;
            } else if (where == Where::choice) {
                if (key == "delta") bit = 1, child = Where::choice_delta;
                else if (key == "finish_reason") bit = 2, field = &out_.finish_reason;
            } else if (where == Where::choice_delta) {
                if (key == "content") bit = 1, field = &out_.content;
            } else if (where == Where::delta) {
                if (key == "type") bit = 1, field = &out_.delta_type;
                else if (key == "text") bit = 2, field = &out_.delta_text;
                else if (key == "stop_reason") bit = 4, field = &out_.stop_reason;
            }
            // Which of two equal names wins is the full parser's business.
            if (bit) {
                if (seen & bit) return false;
                seen |= bit;
            }
            if (field == &out_.content && content_ && next_is('"')) {
                // Straight into the answer, which the caller takes back should the event fail.
                if (!string(content_, true)) return false;
            } else if (field && next_is('"')) {
                // Into the room the last event's member left: reading an event allocates nothing.
                std::string& text = field->has_value() ? **field : field->emplace();
                text.clear();
                if (!string(&text)) return false;
                written_ |= 1u << (std::find(std::begin(fields_), std::end(fields_), field) - std::begin(fields_));
            } else if (!value(child, depth)) {
                return false;
            }
            space();
            if (next_is(',')) {
                ++at_;
                space();
                continue;
            }
            if (!next_is('}')) return false;
            ++at_;
            return true;
        }
    }
};

}  // namespace

std::optional<AiEvent> read_ai_event(std::string_view json) {
    if (!utf8::is_valid(json)) return std::nullopt;
    AiEvent event;
    if (!read_valid_ai_event(json, event)) return std::nullopt;
    return event;
}

bool read_valid_ai_event(std::string_view json, AiEvent& event, std::string* content) {
    event.has_choice = false;
    const std::size_t had = content ? content->size() : 0;
    Reader reader(json, event, content);
    if (!reader.document()) {
        if (content) content->resize(had);
        return false;
    }
    reader.drop_unwritten();
    return true;
}

}  // namespace tovra::core
