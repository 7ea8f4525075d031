// Compatibility.cpp - the contract version and the checksums, compared once.
#include "Compatibility.hpp"

#include "Fatal.hpp"

namespace TovraCore::detail {

// Decides once whether the loaded core matches this side's interface definition, and ends the
// process if it does not. ensureCoreInitialized owns the single gate, the gate runs
// checkCompatibility on its first use, and later calls reuse the stored result. The check calls
// the table directly: going through makeCoreCall would enter the same gate again while its
// call_once is still running.
InitializationResult checkCompatibility(const CoreApi& api) noexcept {
    if (api.contract_version() != tovra::interface::kContractVersion)
        return InitializationResult::contractMismatch;
    namespace ck = tovra::interface::checksums;
// Each list entry expands to one comparison with an early return; search_folder, for example,
// compares checksum_func_search_folder() with ck::func_search_folder.
#define TOVRA_CK_FUNC(name, ...) \
    if (api.checksum_func_##name() != ck::func_##name) return InitializationResult::checksumMismatch;
#define TOVRA_CK_METHOD(obj, Obj, name, ...)                                  \
    if (api.checksum_method_##obj##_##name() != ck::method_##obj##_##name)    \
        return InitializationResult::checksumMismatch;
#define TOVRA_CK_CTOR(obj, Obj, name, ...)                                              \
    if (api.checksum_constructor_##obj##_##name() != ck::constructor_##obj##_##name)    \
        return InitializationResult::checksumMismatch;
    TOVRA_CORE_FUNCTIONS(TOVRA_CK_FUNC)
    TOVRA_CORE_METHODS(TOVRA_CK_METHOD)
    TOVRA_CORE_CONSTRUCTORS(TOVRA_CK_CTOR)
#undef TOVRA_CK_FUNC
#undef TOVRA_CK_METHOD
#undef TOVRA_CK_CTOR
    return InitializationResult::compatible;
}

InitializationResult CompatibilityGate::result() noexcept {
    // Threads arriving during the check wait here until it ends, so result_ can be read afterwards
    // without a lock.
    std::call_once(once_, [this] { result_ = checkCompatibility(api_); });
    return result_;
}

void ensureCoreInitialized() noexcept {
    // The table is fixed by the first call: a test replaces it before calling anything.
    static CompatibilityGate gate(coreApi());
    switch (gate.result()) {
        case InitializationResult::compatible:
            return;
        case InitializationResult::contractMismatch:
            fatal("TovraCore bindings (tovra_core_interface): the core's contract version does not "
                  "match; try cleaning and rebuilding the project");
        case InitializationResult::checksumMismatch:
            fatal("TovraCore bindings (tovra_core_interface): an API checksum does not match the "
                  "core; try cleaning and rebuilding the project");
    }
}

}  // namespace TovraCore::detail
