// Base64.cpp
#include "platform/Base64.hpp"

#include <array>
#include <cstdint>

namespace tovra {
namespace {

// Decodes Base64 by looking up each character's six-bit value in a table built at compile time and
// shifting the values through an accumulator that gives up a byte whenever eight bits are held.
// Length and padding are settled first, so the output size is known before the loop.
constexpr std::int8_t kInvalid = -1;

constexpr std::array<std::int8_t, 256> makeTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(kInvalid);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kTable = makeTable();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text, std::size_t maxBytes) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Text that is not empty has at least four characters here, so size() - 2 stays in range.
    // "TQ==" has two padding characters and gives 4 / 4 * 3 - 2 = 1 byte.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t size = text.size() / 4 * 3 - padding;
    if (size > maxBytes) return std::nullopt;

    std::string out;
    out.reserve(size);
    const std::size_t body = text.size() - padding;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < body; ++i) {
        const std::int8_t value = kTable[static_cast<unsigned char>(text[i])];
        if (value == kInvalid) return std::nullopt;  // "=" inside the text as well
        // Bits already written move up and out of the unsigned value harmlessly. For "TW", 19 and
        // 22 make 1238 with 12 bits held; shifted right by 4 that is 77, "M".
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

}  // namespace tovra
