// AsciiJson.hpp - JSON text with every character beyond ASCII escaped, as the bridge sends it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tovra {

/// Appends `value` to `out` as compact JSON whose strings escape every character beyond ASCII
/// (astral ones as surrogate pairs): the same text as nlohmann's dump with ensure_ascii and the
/// replacing error handler, a string that is not UTF-8 included.
void appendAsciiJson(std::string& out, const nlohmann::json& value);

}  // namespace tovra
