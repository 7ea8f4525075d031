// CoreApi.cpp - the table of the real exports.
#include "CoreApi.hpp"

#include <atomic>

namespace TovraCore::detail {

namespace {
// Fills a table with the addresses of the linked library's exports and hands out the table that
// calls should use. The interface lists that declare the members of CoreApi also drive the
// assignments here, so a new list entry gets both its member and its address. coreApi prefers a
// table installed by setCoreApi and otherwise falls back to the real one.
CoreApi makeReal() {
    CoreApi api{};
#define TOVRA_API_FUNC(name, ...)                           \
    api.func_##name = &::tovra_core_fn_func_##name;         \
    api.checksum_func_##name = &::tovra_core_checksum_func_##name;
#define TOVRA_API_METHOD(obj, Obj, name, ...)                                   \
    api.method_##obj##_##name = &::tovra_core_fn_method_##obj##_##name;         \
    api.checksum_method_##obj##_##name = &::tovra_core_checksum_method_##obj##_##name;
#define TOVRA_API_CTOR(obj, Obj, name, ...)                                               \
    api.constructor_##obj##_##name = &::tovra_core_fn_constructor_##obj##_##name;         \
    api.checksum_constructor_##obj##_##name = &::tovra_core_checksum_constructor_##obj##_##name;
#define TOVRA_API_OBJECT(obj, Obj)                  \
    api.clone_##obj = &::tovra_core_fn_clone_##obj; \
    api.free_##obj = &::tovra_core_fn_free_##obj;
    TOVRA_CORE_FUNCTIONS(TOVRA_API_FUNC)
    TOVRA_CORE_METHODS(TOVRA_API_METHOD)
    TOVRA_CORE_CONSTRUCTORS(TOVRA_API_CTOR)
    TOVRA_CORE_OBJECTS(TOVRA_API_OBJECT)
    api.contract_version = &::ffi_tovra_core_contract_version;
    api.buffer_from_bytes = &::ffi_tovra_core_buffer_from_bytes;
    api.buffer_alloc = &::ffi_tovra_core_buffer_alloc;
    api.buffer_free = &::ffi_tovra_core_buffer_free;
    // The buffer variants of the future functions fit AsyncCall, which lifts its results from a
    // CoreBuffer.
    api.future_poll = &::ffi_tovra_core_future_poll_buffer;
    api.future_complete = &::ffi_tovra_core_future_complete_buffer;
    api.future_free = &::ffi_tovra_core_future_free_buffer;
    return api;
}

// Null means that no replacement is installed.
std::atomic<const CoreApi*> current{nullptr};
}  // namespace

const CoreApi& realCoreApi() noexcept {
    // Built on first use; the language makes this initialisation run once even when threads race,
    // and the reference stays valid afterwards.
    static const CoreApi api = makeReal();
    return api;
}

const CoreApi& coreApi() noexcept {
    const CoreApi* api = current.load(std::memory_order_acquire);
    return api ? *api : realCoreApi();
}

// Only the pointer is stored, so the table must outlive its use. The release pairs with the
// acquire in coreApi: a thread that sees the pointer also sees the entries written before this
// call.
void setCoreApi(const CoreApi* api) noexcept { current.store(api, std::memory_order_release); }

}  // namespace TovraCore::detail
