// ai_var.hpp - one environment variable.
#pragma once

#include <string>

namespace tovra::core {

struct AiVar {
    std::string name;  // never empty
    std::string value;

    bool operator==(const AiVar&) const = default;
};

}  // namespace tovra::core
