// BridgeValues.cpp
#include "web/BridgeValues.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace tovra {

std::optional<std::uint64_t> bridgeUInt64(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    // Unsigned is tested first because is_number_integer also holds for unsigned numbers: read as
    // int64, a value above 9223372036854775807 would come out negative and be refused.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        return n < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(n));
    }
    if (value->is_number_float()) {
        // Pages are JavaScript: a revision may arrive as 12.0.
        const double d = value->get<double>();
        // The bound is 2^64, which a double holds exactly. The largest uint64 would round up to
        // it, so >= is needed to keep the cast below in range. 12.0 passes, 12.5 and -1.0 do not.
        if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 18446744073709551616.0) return std::nullopt;
        return static_cast<std::uint64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> bridgeUInt32(const nlohmann::json* value) {
    const auto n = bridgeUInt64(value);
    // Refused rather than cut down: 4294967296 would otherwise become 0.
    if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

const nlohmann::json* bridgeField(const nlohmann::json& payload, const char* key) {
    if (!payload.is_object()) return nullptr;
    const auto it = payload.find(key);
    // Points into `payload`, so it is valid only while that object lives unchanged.
    return it == payload.end() ? nullptr : &*it;
}

bool bridgeFlag(const nlohmann::json& payload, const char* key) {
    const nlohmann::json* value = bridgeField(payload, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool bridgeHas(const nlohmann::json& payload, const char* key) { return bridgeField(payload, key) != nullptr; }

}  // namespace tovra
