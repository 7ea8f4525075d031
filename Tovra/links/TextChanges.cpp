// TextChanges.cpp
#include "links/TextChanges.hpp"

#include <algorithm>
#include <stdexcept>

namespace tovra {

namespace {

[[noreturn]] void invalid() { throw std::runtime_error("wiki.rewrite: overlapping or invalid changes"); }

/// The UTF-16 code units of the character that starts with `lead`.
std::int64_t units(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

std::size_t length(unsigned char lead) { return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

std::int64_t utf16Length(std::string_view text) {
    std::int64_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Lead bytes only; a four-byte character is a surrogate pair.
        if ((byte & 0xC0) != 0x80) count += units(byte);
    }
    return count;
}

/// Walks `text` forward, from UTF-16 offsets to byte offsets.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    /// The byte offset of UTF-16 offset `target`, at or after the last one asked.
    std::size_t at(std::int64_t target) {
        while (units_ < target && byte_ < text_.size()) {
            const auto lead = static_cast<unsigned char>(text_[byte_]);
            byte_ = std::min(text_.size(), byte_ + length(lead));
            units_ += units(lead);
        }
        // Past the end, or inside a surrogate pair.
        if (units_ != target) invalid();
        return byte_;
    }

private:
    std::string_view text_;
    std::size_t byte_ = 0;
    std::int64_t units_ = 0;
};

}  // namespace

AppliedChanges applyTextChanges(std::string_view text, const std::vector<HeadingRenamePlan::Change>& changes) {
    std::vector<const HeadingRenamePlan::Change*> sorted;
    sorted.reserve(changes.size());
    for (const auto& change : changes) sorted.push_back(&change);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->from < b->from; });
    AppliedChanges applied;
    applied.text.reserve(text.size());
    Cursor cursor(text);
    std::int64_t at = 0;
    std::size_t atByte = 0;
    std::int64_t delta = 0;
    for (const auto* change : sorted) {
        if (change->from < at || change->to < change->from) invalid();
        const auto from = cursor.at(change->from);
        const auto to = cursor.at(change->to);
        applied.text.append(text.substr(atByte, from - atByte));
        applied.text.append(change->insert);
        const auto start = change->from + delta;
        const auto inserted = utf16Length(change->insert);
        applied.undo.push_back({{"from", start}, {"to", start + inserted}, {"insert", std::string(text.substr(from, to - from))}});
        delta += inserted - (change->to - change->from);
        at = change->to;
        atByte = to;
    }
    applied.text.append(text.substr(atByte));
    return applied;
}

}  // namespace tovra
