// BridgeValues.hpp - reading members and numbers out of page payloads.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

/// `value` as an unsigned 64-bit number: a non-negative integer, or a float holding one exactly.
/// Nothing for a missing value, another type, a negative or fractional number, or one too large.
std::optional<std::uint64_t> bridgeUInt64(const nlohmann::json* value);
/// The same for an unsigned 32-bit number.
std::optional<std::uint32_t> bridgeUInt32(const nlohmann::json* value);
/// The member `key` of an object payload; null when `payload` is not an object or lacks it.
const nlohmann::json* bridgeField(const nlohmann::json& payload, const char* key);
/// Whether the member `key` of an object payload is the boolean true.
bool bridgeFlag(const nlohmann::json& payload, const char* key);
/// Whether an object payload has the member `key`, of any value.
bool bridgeHas(const nlohmann::json& payload, const char* key);

}  // namespace tovra
