// SkipStatus.hpp - the exit status of a test that could not run here, which ctest reports as
// skipped (SKIP_RETURN_CODE); the shell tests exit with the same.
#pragma once

namespace tovra::test {

inline constexpr int kSkipStatus = 77;

}  // namespace tovra::test
