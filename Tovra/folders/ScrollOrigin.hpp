// ScrollOrigin.hpp - where a list is scrolled to, kept across a reload.
#pragma once

namespace tovra {

/// The origin of the visible part of a scrolled list, in the list's own coordinates.
struct ScrollOrigin {
    double x = 0;
    double y = 0;
    bool operator==(const ScrollOrigin&) const = default;
};

}  // namespace tovra
