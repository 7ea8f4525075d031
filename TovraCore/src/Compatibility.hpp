// Compatibility.hpp - the check, once per process, that the core was built from the same
// interface definition as this side.
#pragma once

#include <cstdint>
#include <mutex>

#include "CoreApi.hpp"

namespace TovraCore::detail {

enum class InitializationResult { compatible = 0, contractMismatch = 1, checksumMismatch = 2 };

/// Asks `api` for its contract version and then, one at a time in the fixed order, its 69
/// checksums; stops at the first difference.
InitializationResult checkCompatibility(const CoreApi& api) noexcept;

/// Computes the check over `api` exactly once, however many threads ask at the same time.
class CompatibilityGate {
public:
    explicit CompatibilityGate(const CoreApi& api) noexcept : api_(api) {}
    InitializationResult result() noexcept;

private:
    const CoreApi& api_;
    std::once_flag once_;
    InitializationResult result_ = InitializationResult::compatible;
};

/// Returns when the core is compatible; stops the process otherwise. Every call into the core
/// runs it first.
void ensureCoreInitialized() noexcept;

}  // namespace TovraCore::detail
