// impl.hpp - the core operation behind each synchronous export, declared from the interface
// definition so that every definition must take exactly the lifted arguments.
#pragma once

#include "ffi/types.hpp"

namespace tovra::core::ffi {

template <class T> using Lifted = decltype(std::declval<Arg<T>&>().lift());
template <class T> using Owned = decltype(std::declval<Arg<T>&>().lift_owned());
template <class T> struct ResultOf { using type = T; };
template <class V> struct ResultOf<Obj<V>> { using type = Ref<V>; };
// A stream's change is written by its export straight into the buffer that crosses.
template <> struct ResultOf<core::AiTextTail> { using type = CoreBuffer; };
/// What a core operation returns for interface type T (a new reference for an object).
template <class T> using Result = typename ResultOf<T>::type;

}  // namespace tovra::core::ffi

// A parameter in its C form, and its Arg made from it (the name as the core spells it).
#define TOVRA_FFI_C_PARAM(p) TOVRA_FFI_C_PARAM_ p
#define TOVRA_FFI_C_PARAM_(name, Type) ::tovra::core::ffi::C<types::Type> a_##name
#define TOVRA_FFI_ARG(p) TOVRA_FFI_ARG_ p
#define TOVRA_FFI_ARG_(name, Type) ::tovra::core::ffi::Arg<types::Type>(#name, a_##name)
#define TOVRA_FFI_LIFTED_PARAM(p) TOVRA_FFI_LIFTED_PARAM_ p
#define TOVRA_FFI_LIFTED_PARAM_(name, Type) ::tovra::core::ffi::Lifted<types::Type> a_##name
#define TOVRA_FFI_OWNED_PARAM(p) TOVRA_FFI_OWNED_PARAM_ p
#define TOVRA_FFI_OWNED_PARAM_(name, Type) ::tovra::core::ffi::Owned<types::Type> a_##name

namespace tovra::core::ffi::impl {

#define TOVRA_FFI_DECL_FUNC(name, app, kind, R, ...) TOVRA_FFI_DECL_FUNC_##kind(name, R __VA_OPT__(,) __VA_ARGS__)
#define TOVRA_FFI_DECL_FUNC_plain(name, R, ...) \
    Result<types::R> name(TOVRA_FOR_EACH(TOVRA_FFI_LIFTED_PARAM, __VA_ARGS__));
#define TOVRA_FFI_DECL_FUNC_throws TOVRA_FFI_DECL_FUNC_plain
// The work of an asynchronous call owns its arguments: it outlives the export.
#define TOVRA_FFI_DECL_FUNC_async(name, R, ...) \
    Result<types::R> name(TOVRA_FOR_EACH(TOVRA_FFI_OWNED_PARAM, __VA_ARGS__));
#define TOVRA_FFI_DECL_METHOD(obj, Obj, name, app, kind, R, ...) \
    Result<types::R> obj##_##name(Lifted<types::Obj> self __VA_OPT__(,) TOVRA_FOR_EACH(TOVRA_FFI_LIFTED_PARAM, __VA_ARGS__));
#define TOVRA_FFI_DECL_CTOR(obj, Obj, name, ...) \
    Result<types::Obj> obj##_##name(TOVRA_FOR_EACH(TOVRA_FFI_LIFTED_PARAM, __VA_ARGS__));

TOVRA_CORE_FUNCTIONS(TOVRA_FFI_DECL_FUNC)
TOVRA_CORE_METHODS(TOVRA_FFI_DECL_METHOD)
TOVRA_CORE_CONSTRUCTORS(TOVRA_FFI_DECL_CTOR)

#undef TOVRA_FFI_DECL_FUNC
#undef TOVRA_FFI_DECL_FUNC_plain
#undef TOVRA_FFI_DECL_FUNC_throws
#undef TOVRA_FFI_DECL_FUNC_async
#undef TOVRA_FFI_DECL_METHOD
#undef TOVRA_FFI_DECL_CTOR

}  // namespace tovra::core::ffi::impl
