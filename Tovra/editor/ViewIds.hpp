// ViewIds.hpp - the numbers that tell one application's editor views apart.
#pragma once

#include <cstdint>

namespace tovra {

/// Numbers the views made with one set of editor services, from 1, the window built ahead
/// included. The services hold one, so that no two views of the application share a number.
class ViewIds {
public:
    std::int64_t next() noexcept { return next_++; }

private:
    std::int64_t next_ = 1;
};

}  // namespace tovra
