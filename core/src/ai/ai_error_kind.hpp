// ai_error_kind.hpp - what went wrong with an AI answer, as far as the application acts on it.
#pragma once

#include <cstdint>

namespace tovra::core {

/// Cases in wire order.
enum class AiErrorKind : std::int32_t {
    key = 1,     // the service refused the API key
    credit = 2,  // no credit or quota left
    busy = 3,    // overloaded, rate-limited or failing for the moment; a retry may succeed
    empty = 4,   // the answer held no text
    signIn = 5,  // a command-line assistant is not signed in
    limit = 6,   // a command-line assistant reached its usage limit
    other = 7,
};

}  // namespace tovra::core
