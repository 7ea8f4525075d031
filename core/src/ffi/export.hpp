// export.hpp - the frame every export follows: lift the arguments in order, run the core
// function, lower its result or its CoreError, and catch every fault into the call status.
// Nothing unwinds out of an export: the frames are noexcept, so a fault while recovering from
// a fault ends the process.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/bytes.hpp"
#include "common/core_error.hpp"
#include "ffi/buffer.hpp"
#include "ffi/handles.hpp"
#include "ffi/status.hpp"
#include "tovra_core.h"
#include "tovra_wire.hpp"
#include "tovra_wire_strict.hpp"

#define TOVRA_EXPORT __attribute__((visibility("default")))

namespace tovra::core::ffi {

/// The interface type of an object whose core value is V.
template <class V> struct Obj {};
template <class T> struct ObjValueOf;
template <class V> struct ObjValueOf<Obj<V>> { using type = V; };
/// The core value held by objects of interface type T.
template <class T> using ObjValue = typename ObjValueOf<T>::type;
template <class T> inline constexpr bool kIsObj = false;
template <class V> inline constexpr bool kIsObj<Obj<V>> = true;

template <class T> struct CForm { using type = CoreBuffer; };
template <> struct CForm<void> { using type = void; };
template <> struct CForm<bool> { using type = std::int8_t; };
template <> struct CForm<std::uint16_t> { using type = std::uint16_t; };
template <> struct CForm<std::uint32_t> { using type = std::uint32_t; };
template <> struct CForm<std::int32_t> { using type = std::int32_t; };
template <> struct CForm<std::uint64_t> { using type = std::uint64_t; };
template <class V> struct CForm<Obj<V>> { using type = std::uint64_t; };
/// The C form of interface type T, as an argument and as a result.
template <class T> using C = typename CForm<T>::type;

/// One argument of interface type T as it arrived, owned by the export until it returns.
template <class T> class Arg {
public:
    Arg(const char* name, CoreBuffer buf) noexcept : name_(name), buf_(buf) {}
    const char* name() const noexcept { return name_; }
    T lift() const {
        const auto bytes = buf_.bytes();
        return wire::decode<T, StrictPolicy>(bytes.data(), bytes.size());
    }
    T lift_owned() const { return lift(); }

private:
    const char* name_;
    OwnedBuffer buf_;
};

// A top-level text is its buffer's bytes, taken without a copy and without a check.
template <> class Arg<std::string> {
public:
    Arg(const char* name, CoreBuffer buf) noexcept : name_(name), buf_(buf) {}
    const char* name() const noexcept { return name_; }
    std::string_view lift() const { return as_chars(buf_.bytes()); }
    std::string lift_owned() const { return std::string(lift()); }

private:
    const char* name_;
    OwnedBuffer buf_;
};

// A byte string is viewed in place inside its buffer.
template <> class Arg<Bytes> {
public:
    Arg(const char* name, CoreBuffer buf) noexcept : name_(name), buf_(buf) {}
    const char* name() const noexcept { return name_; }
    ByteView lift() const {
        const auto bytes = buf_.bytes();
        StrictReader r(bytes.data(), bytes.size());
        const auto out = r.byteString();
        if (r.hasRemaining()) StrictPolicy::junk(r.remaining());
        return out;
    }
    Bytes lift_owned() const {
        const auto v = lift();
        return Bytes(v.begin(), v.end());
    }

private:
    const char* name_;
    OwnedBuffer buf_;
};

template <> class Arg<bool> {
public:
    Arg(const char* name, std::int8_t raw) noexcept : name_(name), raw_(raw) {}
    const char* name() const noexcept { return name_; }
    bool lift() const {
        if (raw_ != 0 && raw_ != 1) throw WireError("unexpected byte for Boolean");
        return raw_ == 1;
    }
    bool lift_owned() const { return lift(); }

private:
    const char* name_;
    std::int8_t raw_;
};

template <class T>
    requires std::is_integral_v<T>
class Arg<T> {
public:
    Arg(const char* name, T raw) noexcept : name_(name), raw_(raw) {}
    const char* name() const noexcept { return name_; }
    T lift() const noexcept { return raw_; }
    T lift_owned() const noexcept { return raw_; }

private:
    const char* name_;
    T raw_;
};

// An object argument: the reference it stands for is taken over at once.
template <class V> class Arg<Obj<V>> {
public:
    Arg(const char* name, std::uint64_t handle) noexcept : name_(name), ref_(Ref<V>::adopt(handle)) {}
    const char* name() const noexcept { return name_; }
    V& lift() const noexcept { return *ref_; }
    Ref<V> lift_owned() noexcept { return std::move(ref_); }

private:
    const char* name_;
    Ref<V> ref_;
};

/// A lift failure, with the message naming the argument.
class ArgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class A> decltype(auto) lift_named(A& arg) {
    try {
        return arg.lift();
    } catch (const WireError& e) {
        throw ArgError(std::string("Failed to convert arg '") + arg.name() + "':\n" + e.what());
    }
}

template <class A> auto lift_owned_named(A& arg) {
    try {
        return arg.lift_owned();
    } catch (const WireError& e) {
        throw ArgError(std::string("Failed to convert arg '") + arg.name() + "':\n" + e.what());
    }
}

/// A new buffer of what `write` writes to the writer it is given: measured first, then written
/// straight into the buffer, so that a long text is copied once. `make` gives the buffer.
template <class F> CoreBuffer written_buffer(F&& write, CoreBuffer (*make)(std::size_t) = new_buffer) {
    wire::Writer counter = wire::Writer::counting();
    write(counter);
    CoreBuffer out = make(counter.size());
    try {
        wire::Writer writer = wire::Writer::into(out.data);
        write(writer);
    } catch (...) {
        release_buffer(out);
        throw;
    }
    return out;
}

/// The nested form of a value as a new buffer.
template <class T> CoreBuffer lower_buffer(const T& value) {
    return written_buffer([&](wire::Writer& writer) { wire::write(writer, value); });
}

/// The C form of a result of interface type R.
template <class R, class V> C<R> lower(V&& value) {
    if constexpr (std::is_same_v<R, bool>) return value ? 1 : 0;
    else if constexpr (std::is_integral_v<R>) return value;
    else if constexpr (std::is_same_v<R, std::string>) return make_buffer(std::string_view(value));
    else if constexpr (kIsObj<R>) return value.release();
    // A result its export already wrote in its nested form.
    else if constexpr (std::is_same_v<std::decay_t<V>, CoreBuffer>) return value;
    else return lower_buffer<R>(value);
}

/// Runs `body` and turns every failure into the status: a CoreError into code 1, anything else
/// into code 2 with its text ("Unknown panic!" when it has none). Returns the zero form then.
template <class R, class F> R guarded(CoreCallStatus* status, F&& body) noexcept {
    try {
        return body();
    } catch (const CoreError& e) {
        set_core_error(status, e);
    } catch (const std::exception& e) {
        set_fault(status, e.what());
    } catch (...) {
        set_fault(status, "Unknown panic!");
    }
    if constexpr (!std::is_void_v<R>) return R{};
}

/// A synchronous export: lifts `args` in order (stopping at the first failure), calls `fn` with
/// the values, and lowers its result as interface type R.
template <class R, class F, class... A>
C<R> sync_call(CoreCallStatus* status, F&& fn, A... args) noexcept {
    return guarded<C<R>>(status, [&]() -> C<R> {
        // Braced initialisation lifts strictly left to right.
        std::tuple<decltype(lift_named(args))...> lifted{lift_named(args)...};
        if constexpr (std::is_void_v<R>) std::apply(fn, std::move(lifted));
        else return lower<R>(std::apply(fn, std::move(lifted)));
    });
}

}  // namespace tovra::core::ffi
