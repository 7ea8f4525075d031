// DocumentIds.hpp - the numbers that tell one application's documents apart.
#pragma once

#include <cstdint>

namespace tovra {

/// Numbers the documents made with one set of services, from 1. The application owns one, so
/// that no two of its documents share a number.
class DocumentIds {
public:
    std::int64_t next() noexcept { return next_++; }

private:
    std::int64_t next_ = 1;
};

}  // namespace tovra
