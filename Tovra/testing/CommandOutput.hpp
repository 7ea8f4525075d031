// CommandOutput.hpp - what a command-line tool a test checks its files with prints.
#pragma once

#include <string>
#include <vector>

#include "platform/ProcessRunner.hpp"

namespace tovra::test {

/// The standard output of `argv`; throws, naming the tool, when it fails.
inline std::string commandOutput(std::vector<std::string> argv) {
    ProcessRunner::Options options;
    options.failure = argv[0] + " failed";
    return ProcessRunner::run(argv, options).output;
}

}  // namespace tovra::test
