// exports.cpp - the synchronous exports, the handle exports and the compatibility check, each a
// shell built from the interface definition around the frame of export.hpp.
#include "ffi/export.hpp"
#include "ffi/impl.hpp"
#include "ffi/types.hpp"
#include "tovra_core_interface.hpp"

using namespace tovra::core::ffi;

// Builds the synchronous C entry points by handing shell macros to the interface's list macros,
// which yields a call shell for each function, method and constructor, a clone and free pair for
// each object, and checksum getters. A call shell wraps its raw C parameters in Arg values and
// passes them with an impl function to sync_call, which lifts them, runs the function and lowers
// the result or the failure. The kind word of a function entry is pasted into a macro name to pick
// its shell. Asynchronous functions expand to nothing here, because future.cpp walks the same list
// for them.
#define TOVRA_FFI_FUNC(name, app, kind, R, ...) TOVRA_FFI_FUNC_##kind(name, R __VA_OPT__(,) __VA_ARGS__)
// The __VA_OPT__ commas vanish when the argument list is empty, so a function f without parameters
// becomes tovra_core_fn_func_f(CoreCallStatus* status).
#define TOVRA_FFI_FUNC_plain(name, R, ...)                                                       \
    extern "C" TOVRA_EXPORT C<types::R> tovra_core_fn_func_##name(                              \
        TOVRA_FOR_EACH(TOVRA_FFI_C_PARAM, __VA_ARGS__) __VA_OPT__(,) CoreCallStatus* status) {  \
        return sync_call<types::R>(status, &impl::name __VA_OPT__(,)                             \
                                       TOVRA_FOR_EACH(TOVRA_FFI_ARG, __VA_ARGS__));             \
    }
// Both kinds share one shell because sync_call catches a CoreError whether or not the function is
// declared to throw.
#define TOVRA_FFI_FUNC_throws TOVRA_FFI_FUNC_plain
#define TOVRA_FFI_FUNC_async(name, R, ...)  // futures.cpp

// The handle becomes the first Arg, which adopts it, so each call uses up one reference to the
// object, even when the call fails. A caller that wants to keep the object must clone the handle
// first.
#define TOVRA_FFI_METHOD(obj, Obj, name, app, kind, R, ...)                                      \
    extern "C" TOVRA_EXPORT C<types::R> tovra_core_fn_method_##obj##_##name(                     \
        std::uint64_t handle __VA_OPT__(,) TOVRA_FOR_EACH(TOVRA_FFI_C_PARAM, __VA_ARGS__),       \
        CoreCallStatus* status) {                                                                \
        return sync_call<types::R>(status, &impl::obj##_##name,                                 \
                                   Arg<types::Obj>("self", handle) __VA_OPT__(,)                 \
                                       TOVRA_FOR_EACH(TOVRA_FFI_ARG, __VA_ARGS__));             \
    }

// The impl function must return an owning Ref, since lower calls release() on it and the new
// reference travels out as the handle. On failure the result is handle 0 and the status holds the
// reason.
#define TOVRA_FFI_CTOR(obj, Obj, name, ...)                                                      \
    extern "C" TOVRA_EXPORT std::uint64_t tovra_core_fn_constructor_##obj##_##name(              \
        TOVRA_FOR_EACH(TOVRA_FFI_C_PARAM, __VA_ARGS__) __VA_OPT__(,) CoreCallStatus* status) {  \
        return sync_call<types::Obj>(status, &impl::obj##_##name __VA_OPT__(,)                   \
                                         TOVRA_FOR_EACH(TOVRA_FFI_ARG, __VA_ARGS__));           \
    }

// Clone cannot fail and never writes the status; free catches a fault of the destructor.
#define TOVRA_FFI_OBJECT(obj, Obj)                                                               \
    extern "C" TOVRA_EXPORT std::uint64_t tovra_core_fn_clone_##obj(std::uint64_t handle,        \
                                                                    CoreCallStatus*) {           \
        using V = ObjValue<types::Obj>;                                                          \
        Object<V>::retain(reinterpret_cast<V*>(static_cast<std::uintptr_t>(handle)));            \
        return handle;                                                                            \
    }                                                                                             \
    extern "C" TOVRA_EXPORT void tovra_core_fn_free_##obj(std::uint64_t handle,                  \
                                                          CoreCallStatus* status) {              \
        guarded<void>(status, [&] { Ref<ObjValue<types::Obj>>::adopt(handle).reset(); });        \
    }

// The variadic tail swallows the kind and the signature, so asynchronous functions get a checksum
// export here too.
#define TOVRA_FFI_CK_FUNC(name, ...)                                                              \
    extern "C" TOVRA_EXPORT std::uint16_t tovra_core_checksum_func_##name() {                    \
        return tovra::interface::checksums::func_##name;                                          \
    }
#define TOVRA_FFI_CK_METHOD(obj, Obj, name, ...)                                                  \
    extern "C" TOVRA_EXPORT std::uint16_t tovra_core_checksum_method_##obj##_##name() {          \
        return tovra::interface::checksums::method_##obj##_##name;                                \
    }
#define TOVRA_FFI_CK_CTOR(obj, Obj, name, ...)                                                    \
    extern "C" TOVRA_EXPORT std::uint16_t tovra_core_checksum_constructor_##obj##_##name() {     \
        return tovra::interface::checksums::constructor_##obj##_##name;                           \
    }

// Each list is walked once for the calls and once for the checksums, so a new entry gains both
// exports but also needs its impl function and its checksum constant.
TOVRA_CORE_FUNCTIONS(TOVRA_FFI_FUNC)
TOVRA_CORE_METHODS(TOVRA_FFI_METHOD)
TOVRA_CORE_CONSTRUCTORS(TOVRA_FFI_CTOR)
TOVRA_CORE_OBJECTS(TOVRA_FFI_OBJECT)
TOVRA_CORE_FUNCTIONS(TOVRA_FFI_CK_FUNC)
TOVRA_CORE_METHODS(TOVRA_FFI_CK_METHOD)
TOVRA_CORE_CONSTRUCTORS(TOVRA_FFI_CK_CTOR)

extern "C" TOVRA_EXPORT std::uint32_t ffi_tovra_core_contract_version() {
    return tovra::interface::kContractVersion;
}
