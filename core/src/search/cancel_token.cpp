#include "search/cancel_token.hpp"

// GCC 12 with the sanitizers warns, wrongly, that the error's variant may be used
// uninitialized when it is built here; nothing else in this file can trigger the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "common/core_error.hpp"

namespace tovra::core {

void throw_if_cancelled(const CancelToken& token) {
    if (token.is_cancelled()) throw CoreError(CoreError::Cancelled{});
}

}  // namespace tovra::core
