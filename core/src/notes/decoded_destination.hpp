// decoded_destination.hpp - the record a decoded Markdown link destination is returned as.
#pragma once

#include <string>

namespace tovra::core {

/// A link destination as a file path, and the "#" or "?" suffix split off it on request.
struct DecodedDestination {
    std::string path;    // brackets, escapes and character references decoded
    std::string suffix;  // from the first unescaped "#" or "?", as written; empty when not split
    bool operator==(const DecodedDestination&) const = default;
};

}  // namespace tovra::core
