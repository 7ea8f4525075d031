// destination.cpp - link destinations and character references.
#include "notes/destination.hpp"

#include <algorithm>
#include <cstdint>

#include "notes/entities.hpp"
#include "notes/unicode.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

using namespace notes_detail;

namespace {

// A reference is at most 34 bytes, so ";" is looked for at most this far after "&".
constexpr std::size_t kReferenceReach = 33;

// Decodes Markdown link destinations in one left-to-right pass, and character references through
// two sorted tables. At each position the destination decoder tries a backslash escape, then a
// reference, then the suffix split, so a "#" that was escaped or came out of a reference stays in
// the path. A reference that cannot be decoded is no error there: its "&" is copied as written and
// scanning goes on with the next byte.
bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> numeric(std::string_view digits, bool hex) {
    // Six hexadecimal or seven decimal digits reach at most 0xFFFFFF or 9999999, so `value` cannot
    // overflow.
    const std::size_t max_digits = hex ? 6 : 7;
    if (digits.empty() || digits.size() > max_digits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = hex ? hex_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    const auto table = numeric_replacements();
    const auto it = std::lower_bound(table.begin(), table.end(), value,
                                     [](const NumericReplacement& r, std::uint32_t v) { return r.value < v; });
    // The replacement table is asked first, because its values would otherwise pass as ordinary
    // scalars or become U+FFFD.
    if (it != table.end() && it->value == value) return std::string(it->text);
    std::string out;
    const bool scalar = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    utf8::append(out, scalar ? static_cast<char32_t>(value) : U'\uFFFD');
    return out;
}

}  // namespace

std::optional<std::string> entity(std::string_view source) {
    if (source.size() < 2 || source.front() != '&' || source.back() != ';') return std::nullopt;
    const std::string_view inner = source.substr(1, source.size() - 2);
    if (inner.empty() || inner[0] != '#') {
        const auto table = named_references();
        // The binary search relies on the table being sorted by the same byte order that `<` uses
        // here.
        const auto it = std::lower_bound(table.begin(), table.end(), inner,
                                         [](const NamedReference& r, std::string_view n) { return r.name < n; });
        if (it != table.end() && it->name == inner) return std::string(it->text);
        return std::nullopt;
    }
    // The size test guards `inner[1]`; "&#;" goes on to `numeric` with no digits and is refused
    // there.
    if (inner.size() >= 2 && (inner[1] == 'x' || inner[1] == 'X')) return numeric(inner.substr(2), true);
    return numeric(inner.substr(1), false);
}

std::optional<std::string> decode_entity(std::string_view source) { return entity(source); }

DecodedDestination decode_markdown_destination(std::string_view source, bool split_suffix) {
    DecodedDestination out;
    if (source.size() >= 2 && source.front() == '<' && source.back() == '>') {
        source = source.substr(1, source.size() - 2);
    }
    out.path.reserve(source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        // A backslash before anything else, or at the very end, is copied as an ordinary
        // character.
        if (c == '\\' && i + 1 < source.size() && is_ascii_punctuation(source[i + 1])) {
            out.path += source[i + 1];
            i += 2;
            continue;
        }
        if (c == '&') {
            const auto semicolon = source.substr(i + 1, kReferenceReach).find(';');
            if (semicolon != std::string_view::npos) {
                // `semicolon` counts from the byte after "&", hence the 2: for "&amp;" it is 3 and
                // the reference is 5 bytes long.
                const std::string_view reference = source.substr(i, semicolon + 2);
                if (auto decoded = entity(reference)) {
                    out.path += *decoded;
                    i += reference.size();
                    continue;
                }
            }
        }
        if (split_suffix && (c == '#' || c == '?')) {
            out.suffix = std::string(source.substr(i));
            break;
        }
        out.path += c;
        ++i;
    }
    return out;
}

}  // namespace tovra::core
