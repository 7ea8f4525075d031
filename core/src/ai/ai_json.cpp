// ai_json.cpp - JSON helpers of the AI module.
#include "ai/ai_json.hpp"

namespace tovra::core::ai_util {

Json parse_json(std::string_view text) {
    // The parser would skip a leading byte-order mark; strict JSON has none.
    if (text.starts_with("\xEF\xBB\xBF")) return nullptr;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return nullptr;
    return value;
}

const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const std::string* string_member(const Json& value, const char* key) {
    const Json* m = member(value, key);
    return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

bool member_is(const Json& value, const char* key, std::string_view expected) {
    const std::string* s = string_member(value, key);
    return s && *s == expected;
}

std::optional<std::uint64_t> as_count(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::string dump_compact(const Json& value) {
    // Text reaching here should be UTF-8 already; a stray invalid byte becomes U+FFFD rather
    // than failing the whole request.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tovra::core::ai_util
