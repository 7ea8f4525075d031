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
/// The characters live in a string of their own or in a larger block that an owner keeps (see
/// TextBlocks), so they are reached as a view.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) {
        auto owned = std::make_shared<const std::string>(std::move(text));
        text_ = *owned;
        owner_ = std::move(owned);
    }
    SharedText(const char* text) : SharedText(std::string(text)) {}
    /// File bytes as they are.
    explicit SharedText(const std::vector<std::uint8_t>& bytes)
        : SharedText(std::string(bytes.begin(), bytes.end())) {}
    /// `text`, whose characters `owner` keeps alive and unchanged.
    SharedText(std::shared_ptr<const void> owner, std::string_view text) : owner_(std::move(owner)), text_(text) {}

    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; }
    /// A copy of the characters.
    std::string str() const { return std::string(text_); }

    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    const char* data() const { return text_.data(); }
    const char* begin() const { return text_.data(); }
    const char* end() const { return text_.data() + text_.size(); }
    /// Whether both hold the very same characters, not merely equal ones.
    bool sameAs(const SharedText& other) const {
        return text_.data() == other.text_.data() && text_.size() == other.text_.size();
    }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.text_ == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.text_ == b; }

private:
    inline static const char empty_[1] = "";
    std::shared_ptr<const void> owner_;
    std::string_view text_{empty_, 0};
};

template <class Json>
void to_json(Json& out, const SharedText& text) {
    out = typename Json::string_t(text.view());
}

}  // namespace tovra
