// workspace_test_support.hpp - what a refused workspace call said.
#pragma once

#include <string>

#include "common/core_error.hpp"

namespace tovra::core::workspace_test {

/// The InvalidWorkspace message of a call, or "" when it succeeds.
template <class F>
std::string failure(F&& call) {
    try {
        call();
    } catch (const CoreError& e) {
        if (e.is<CoreError::InvalidWorkspace>()) return e.as<CoreError::InvalidWorkspace>().message;
        return std::string("other CoreError: ") + e.what();
    }
    return "";
}

}  // namespace tovra::core::workspace_test
