// ai_json.hpp - JSON helpers of the AI module and the answer rules that read JSON values.
// Internal to the module: it brings in nlohmann-json, which stays out of the public headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_failure.hpp"
#include "ai/ai_usage.hpp"

namespace tovra::core {

namespace ai_util {

// std::map-based, so every object is written with its keys in ascending byte order.
using Json = nlohmann::json;

/// Parses one strict JSON document (white space may surround it); null when it does not parse.
Json parse_json(std::string_view text);

/// The member `key` of an object, or null when `value` is no object or lacks it.
const Json* member(const Json& value, const char* key);

/// The member `key` when it is a string.
const std::string* string_member(const Json& value, const char* key);

/// True when the member `key` is the string `expected`.
bool member_is(const Json& value, const char* key, std::string_view expected);

/// The value when it is a non-negative JSON integer.
std::optional<std::uint64_t> as_count(const Json& value);

/// Compact JSON with sorted keys; strings escaped only where JSON requires it.
std::string dump_compact(const Json& value);

}  // namespace ai_util

/// The failure that a status and an answer document describe, or none for a successful status
/// without an "error" member. `document` is null when the body is not JSON; `raw` is the body.
std::optional<AiFailure> failure(std::uint16_t status, const ai_util::Json& document,
                                 std::string_view raw);

/// Token counts and cost of a usage object of either protocol; none when no token was counted.
std::optional<AiUsage> usage_of(const ai_util::Json& value);

}  // namespace tovra::core
