// Published.hpp - a value that tells its observers each time it is assigned.
#pragma once

#include <sigc++/signal.h>

#include <utility>

namespace tovra {

/// Every assignment emits `changed`, whether or not the value differs: the pages redraw on it.
template <class T>
class Published {
public:
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const noexcept { return value_; }
    const T& operator*() const noexcept { return value_; }
    const T* operator->() const noexcept { return &value_; }
    /// After every assignment, on the main thread.
    sigc::signal<void()>& changed() const { return changed_; }

    void set(T value) {
        value_ = std::move(value);
        changed_.emit();
    }

private:
    T value_;
    mutable sigc::signal<void()> changed_;
};

}  // namespace tovra
