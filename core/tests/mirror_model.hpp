// mirror_model.hpp - plain-string models and random text for the rope and mirror tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "utf8/utf8.hpp"

namespace tovra::core::testing {

inline std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) utf8::append(out, c);
    return out;
}

inline std::u16string to_utf16(std::u32string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

inline bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The model's text holds whole surrogate pairs only.
inline std::u32string to_utf32(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i])) {
            out.push_back(0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

inline std::string to_utf8(std::u16string_view text) { return to_utf8(to_utf32(text)); }

/// FNV-1a 32 over UTF-16 code units, written straight from its definition.
inline std::uint32_t fnv_utf16(std::u16string_view text) {
    std::uint32_t h = 2166136261u;
    for (char16_t u : text) h = (h ^ u) * 16777619u;
    return h;
}

/// Random text mixing ASCII, CR LF, two-, three- and four-byte characters.
inline std::u32string random_text(std::mt19937_64& rng, std::size_t atoms) {
    static constexpr char32_t kOthers[] = {U' ', U'\n', U'\r', U'\u00E9', U'\u20AC', U'\u4E2D', U'\U0001F600',
                                           U'\U0010FFFF'};
    std::u32string out;
    out.reserve(atoms + 1);
    std::uniform_int_distribution<int> pick(0, 99);
    for (std::size_t i = 0; i < atoms; ++i) {
        const int p = pick(rng);
        if (p < 60) {
            out.push_back(U'a' + p % 26);
        } else if (p < 66) {
            out += U"\r\n";
        } else {
            out.push_back(kOthers[p % std::size(kOthers)]);
        }
    }
    return out;
}

/// A fixed seed, printed so that a failure can be replayed; TOVRA_TEST_SEED overrides it.
inline std::uint64_t test_seed(std::uint64_t fixed) {
    if (const char* env = std::getenv("TOVRA_TEST_SEED")) fixed = std::strtoull(env, nullptr, 10);
    std::printf("random seed: %llu\n", static_cast<unsigned long long>(fixed));
    return fixed;
}

}  // namespace tovra::core::testing
