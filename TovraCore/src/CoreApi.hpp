// CoreApi.hpp - the table through which every export of the core is reached, so that tests can
// put a core of their own (a mismatching one, a counting one) in place of the real library.
#pragma once

#include "tovra_core.h"
#include "tovra_core_interface.hpp"

namespace TovraCore::detail {

struct CoreApi {
#define TOVRA_API_FUNC(name, ...)                                     \
    decltype(&::tovra_core_fn_func_##name) func_##name;               \
    decltype(&::tovra_core_checksum_func_##name) checksum_func_##name;
#define TOVRA_API_METHOD(obj, Obj, name, ...)                                       \
    decltype(&::tovra_core_fn_method_##obj##_##name) method_##obj##_##name;         \
    decltype(&::tovra_core_checksum_method_##obj##_##name) checksum_method_##obj##_##name;
#define TOVRA_API_CTOR(obj, Obj, name, ...)                                                   \
    decltype(&::tovra_core_fn_constructor_##obj##_##name) constructor_##obj##_##name;         \
    decltype(&::tovra_core_checksum_constructor_##obj##_##name) checksum_constructor_##obj##_##name;
#define TOVRA_API_OBJECT(obj, Obj)                          \
    decltype(&::tovra_core_fn_clone_##obj) clone_##obj;     \
    decltype(&::tovra_core_fn_free_##obj) free_##obj;
    TOVRA_CORE_FUNCTIONS(TOVRA_API_FUNC)
    TOVRA_CORE_METHODS(TOVRA_API_METHOD)
    TOVRA_CORE_CONSTRUCTORS(TOVRA_API_CTOR)
    TOVRA_CORE_OBJECTS(TOVRA_API_OBJECT)
#undef TOVRA_API_FUNC
#undef TOVRA_API_METHOD
#undef TOVRA_API_CTOR
#undef TOVRA_API_OBJECT
    decltype(&::ffi_tovra_core_contract_version) contract_version;
    decltype(&::ffi_tovra_core_buffer_from_bytes) buffer_from_bytes;
    decltype(&::ffi_tovra_core_buffer_alloc) buffer_alloc;
    decltype(&::ffi_tovra_core_buffer_free) buffer_free;
    decltype(&::ffi_tovra_core_future_poll_buffer) future_poll;
    decltype(&::ffi_tovra_core_future_complete_buffer) future_complete;
    decltype(&::ffi_tovra_core_future_free_buffer) future_free;
};

/// The exports of the linked core library.
const CoreApi& realCoreApi() noexcept;
/// The table in use: the real one unless a test replaced it.
const CoreApi& coreApi() noexcept;
/// Replaces the table for the rest of the process (tests only; before the first call).
void setCoreApi(const CoreApi* api) noexcept;

}  // namespace TovraCore::detail
