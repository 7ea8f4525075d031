// Hash.hpp - one hash over any interface value, visiting what equality visits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Lenient.hpp"

namespace TovraCore::detail {

class Hasher {
public:
    // The current state is shifted into each step, so the same values fed in another order
    // generally give another hash.
    void mix(std::size_t v) noexcept { h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2); }
    std::size_t value() const noexcept { return h_; }

private:
    std::size_t h_ = 0xcbf29ce484222325ull;
};

// Walks a value recursively, choosing the branch by its type. The order of the branches matters:
// double comes before the other arithmetic types, and CoreError before the last branch, because
// its variant is reached through `value()` and not through a member.
template <class T> void feed(Hasher& h, const T& v) {
    using namespace tovra::wire;
    // 0.0 and -0.0 compare equal, so both must be hashed as the same number.
    if constexpr (std::is_same_v<T, double>) h.mix(std::hash<double>{}(v == 0.0 ? 0.0 : v));
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>)
        h.mix(std::hash<T>{}(v));
    else if constexpr (IsOptional<T>::value) {
        h.mix(v ? 1 : 0);
        if (v) feed(h, *v);
    } else if constexpr (IsVector<T>::value || IsStringMap<T>::value) {
        // Without the length, the neighbouring lists {a}, {} and {}, {a} would feed the same
        // sequence.
        h.mix(v.size());
        for (const auto& item : v) feed(h, item);
    } else if constexpr (requires { v.first; v.second; }) {
        feed(h, v.first);
        feed(h, v.second);
    } else if constexpr (IsRecord<T>::value) {
        std::apply([&](auto... member) { (feed(h, v.*member), ...); }, RecordFields<T>::members);
    } else if constexpr (std::is_same_v<T, CoreError>) {
        h.mix(v.value().index());
        std::visit([&](const auto& c) { feed(h, c); }, v.value());
    } else {
        // The index keeps apart cases whose payloads are alike.
        h.mix(v.value.index());
        std::visit([&](const auto& c) { feed(h, c); }, v.value);
    }
}

template <class T> std::size_t hashOf(const T& v) noexcept {
    Hasher h;
    feed(h, v);
    return h.value();
}

}  // namespace TovraCore::detail
