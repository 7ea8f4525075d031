// handles.hpp - reference-counted core objects named by handles.
//
// An object is one allocation: an atomic count followed by the value. Its handle is the value's
// address, the same for every reference. Each reference is owned by exactly one holder (the
// application, a running export, a future or a worker) and given back exactly once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace tovra::core::ffi {

/// Core objects alive now, across all kinds; tests watch it return to where it was.
std::atomic<std::int64_t>& live_objects() noexcept;

template <class T> class Object {
public:
    using Count = std::atomic<std::uint64_t>;
    static constexpr std::size_t kAlign = alignof(T) > alignof(Count) ? alignof(T) : alignof(Count);
    static constexpr std::size_t kOffset = (sizeof(Count) + alignof(T) - 1) / alignof(T) * alignof(T);

    /// A new object holding `make()`, with one reference.
    template <class F> static T* create(F&& make) {
        void* block = ::operator new(kOffset + sizeof(T), std::align_val_t(kAlign));
        auto* count = new (block) Count(1);
        try {
            T* value = new (static_cast<char*>(block) + kOffset) T(std::forward<F>(make)());
            live_objects().fetch_add(1, std::memory_order_relaxed);
            return value;
        } catch (...) {
            count->~Count();
            ::operator delete(block, std::align_val_t(kAlign));
            throw;
        }
    }

    static void retain(T* value) noexcept {
        const auto before = count_of(value).fetch_add(1, std::memory_order_relaxed);
        if (before > static_cast<std::uint64_t>(INT64_MAX)) std::abort();
    }

    static void release(T* value) noexcept {
        // Acquire-release on the decrement rather than release plus a fence: the same ordering
        // for the last holder, and one that ThreadSanitizer can follow.
        if (count_of(value).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        char* block = reinterpret_cast<char*>(value) - kOffset;
        value->~T();
        reinterpret_cast<Count*>(block)->~Count();
        ::operator delete(block, std::align_val_t(kAlign));
        live_objects().fetch_sub(1, std::memory_order_relaxed);
    }

    static std::uint64_t count(T* value) noexcept {
        return count_of(value).load(std::memory_order_relaxed);
    }

private:
    static Count& count_of(T* value) noexcept {
        return *std::launder(reinterpret_cast<Count*>(reinterpret_cast<char*>(value) - kOffset));
    }
};

/// One owned reference to an object; gives it back when it goes.
template <class T> class Ref {
public:
    Ref() noexcept = default;
    /// Takes over the reference that `handle` stands for.
    static Ref adopt(std::uint64_t handle) noexcept {
        Ref r;
        r.value_ = reinterpret_cast<T*>(static_cast<std::uintptr_t>(handle));
        return r;
    }
    /// A new reference to the object that `handle` names; the caller's stays the caller's.
    static Ref retain(std::uint64_t handle) noexcept {
        Ref r = adopt(handle);
        Object<T>::retain(r.value_);
        return r;
    }
    template <class F> static Ref make(F&& make) {
        Ref r;
        r.value_ = Object<T>::create(std::forward<F>(make));
        return r;
    }

    Ref(Ref&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    /// A second reference to the same object.
    Ref clone() const noexcept {
        Object<T>::retain(value_);
        Ref r;
        r.value_ = value_;
        return r;
    }
    /// Hands the reference over as a handle; this no longer owns it.
    std::uint64_t release() noexcept {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(std::exchange(value_, nullptr)));
    }
    void reset() noexcept {
        if (value_) Object<T>::release(std::exchange(value_, nullptr));
    }

    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }
    T* get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }

private:
    T* value_ = nullptr;
};

}  // namespace tovra::core::ffi
