/*
 * Turns a set cancel flag into a CoreError exception; otherwise does nothing.
 */
#include "search/cancel_token.hpp"

#include "common/core_error.hpp"

namespace tovra::core {

void throw_if_cancelled(const CancelToken& token) {
    if (token.is_cancelled()) throw CoreError(CoreError::Cancelled{});
}

}  // namespace tovra::core
