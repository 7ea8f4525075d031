// WeakClosure.hpp - a weak reference as the user data of a GLib callback, so that a signal,
// a D-Bus registration or an idle source never calls into an object that is gone.
#pragma once

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace tovra {

/// The user data of a C callback that holds `T` weakly: make() hands one over with its
/// destroy notify (free, or freeClosure for a signal), lock() reads it in the callback.
template <typename T>
struct WeakClosure {
    static gpointer make(std::weak_ptr<T> weak) { return new std::weak_ptr<T>(std::move(weak)); }
    static std::shared_ptr<T> lock(gpointer data) { return static_cast<std::weak_ptr<T>*>(data)->lock(); }
    static void free(gpointer data) { delete static_cast<std::weak_ptr<T>*>(data); }
    static void freeClosure(gpointer data, GClosure*) { free(data); }
};

namespace detail {

template <typename T, typename Handler, typename Signature>
struct WeakSignal;

template <typename T, typename Handler, typename R, typename... Args>
struct WeakSignal<T, Handler, R (Handler::*)(T&, Args...) const> {
    struct Data {
        std::weak_ptr<T> owner;
        Handler handler;
    };
    static R call(Args... args, gpointer data) {
        auto* held = static_cast<Data*>(data);
        if (const auto owner = held->owner.lock()) return held->handler(*owner, args...);
        if constexpr (!std::is_void_v<R>) return R{};
    }
    static void free(gpointer data, GClosure*) { delete static_cast<Data*>(data); }
};

}  // namespace detail

/// Connects `handler` to the GObject `signal` of `instance`. The handler takes the owner
/// first, then the signal's arguments (the emitter first), and runs only while the owner
/// lives; once it is gone the signal gets a zero value back.
template <typename T, typename Handler>
gulong connectWeak(gpointer instance, const char* signal, std::weak_ptr<T> owner, Handler handler) {
    using Signal = detail::WeakSignal<T, Handler, decltype(&Handler::operator())>;
    return g_signal_connect_data(instance, signal, G_CALLBACK(&Signal::call),
                                 new typename Signal::Data{std::move(owner), std::move(handler)}, &Signal::free,
                                 GConnectFlags{});
}

}  // namespace tovra
