// CHandle.hpp - owners for resources of C libraries: each is released exactly once.
#pragma once

#include <memory>

namespace tovra {

template <auto Release> struct ReleaseWith {
    template <class T> void operator()(T* p) const noexcept { Release(p); }
};

/// A unique owner of a C object that `Release` frees.
template <class T, auto Release> using CHandle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace tovra
