// Functions.cpp - the synchronous functions, each built from the interface definition: the
// parameters as declared in Functions.hpp, lowered as the definition's types, in its order.
#include "TovraCore/Functions.hpp"

#include "Call.hpp"

namespace TovraCore {

// A parameter arrives as a parenthesised pair, and writing the helper's name in front of it turns
// the pair into the helper's arguments. So (path, String) gives
// `detail::Param<detail::types::String> a_path`, and the same pair gives the type and the name for
// the call.
#define TOVRA_APP_PARAM(p) TOVRA_APP_PARAM_ p
#define TOVRA_APP_PARAM_(name, Type) detail::Param<detail::types::Type> a_##name
#define TOVRA_APP_TYPE(p) TOVRA_APP_TYPE_ p
#define TOVRA_APP_TYPE_(name, Type) detail::types::Type
#define TOVRA_APP_NAME(p) TOVRA_APP_NAME_ p
#define TOVRA_APP_NAME_(name, Type) a_##name

// Pastes `kind` into the name of the macro that writes the body. `__VA_OPT__` drops the comma when
// a function has no parameters.
#define TOVRA_APP_FUNC(name, app, kind, R, ...) TOVRA_APP_FUNC_##kind(name, app, R __VA_OPT__(,) __VA_ARGS__)
#define TOVRA_APP_FUNC_plain(name, app, R, ...)                                                  \
    detail::types::R app(TOVRA_FOR_EACH(TOVRA_APP_PARAM, __VA_ARGS__)) {                         \
        return detail::callPlain<detail::types::R __VA_OPT__(,) TOVRA_FOR_EACH(TOVRA_APP_TYPE, __VA_ARGS__)>( \
            detail::coreApi().func_##name __VA_OPT__(,) TOVRA_FOR_EACH(TOVRA_APP_NAME, __VA_ARGS__)); \
    }
#define TOVRA_APP_FUNC_throws(name, app, R, ...)                                                 \
    detail::types::R app(TOVRA_FOR_EACH(TOVRA_APP_PARAM, __VA_ARGS__)) {                         \
        return detail::callThrowing<detail::types::R __VA_OPT__(,) TOVRA_FOR_EACH(TOVRA_APP_TYPE, __VA_ARGS__)>( \
            detail::coreApi().func_##name __VA_OPT__(,) TOVRA_FOR_EACH(TOVRA_APP_NAME, __VA_ARGS__)); \
    }
// Expands to nothing, so the shared list can be used whole while the asynchronous entries get no
// definition here.
#define TOVRA_APP_FUNC_async(...)  // Async.cpp

TOVRA_CORE_FUNCTIONS(TOVRA_APP_FUNC)

}  // namespace TovraCore
