// Fatal.cpp - stopping the process.
#include "Fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace TovraCore::detail {

void fatal(std::string_view message) noexcept {
    // The precision bounds the output, because a string_view need not end in a null character.
    std::fprintf(stderr, "TovraCore: fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace TovraCore::detail
