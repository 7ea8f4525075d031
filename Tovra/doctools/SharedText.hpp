// SharedText.hpp - an immutable text (or file bytes) that every copy shares: a snapshot reads a
// note once, and its captured file, the page's input and every copy of the snapshot hold the
// same characters instead of copies of 16 KB to 2 MB each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovra {

/// A value: copying shares the characters, which never change once made. Compares by content.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    /// File bytes as they are.
    explicit SharedText(const std::vector<std::uint8_t>& bytes)
        : SharedText(std::string(bytes.begin(), bytes.end())) {}

    const std::string& str() const { return text_ ? *text_ : empty_; }
    operator const std::string&() const { return str(); }
    std::string_view view() const { return str(); }

    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    const char* data() const { return str().data(); }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    /// Whether both hold the very same characters, not merely equal ones.
    bool sameAs(const SharedText& other) const { return text_ == other.text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    inline static const std::string empty_;
    std::shared_ptr<const std::string> text_;
};

template <class Json>
void to_json(Json& out, const SharedText& text) {
    out = text.str();
}

}  // namespace tovra
