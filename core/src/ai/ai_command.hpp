// ai_command.hpp - what to run for a command-line assistant.
#pragma once

#include <string>
#include <vector>

namespace tovra::core {

struct AiCommand {
    std::vector<std::string> args;  // after the executable path; an element may be empty
    std::string input;              // the whole standard input

    bool operator==(const AiCommand&) const = default;
};

}  // namespace tovra::core
