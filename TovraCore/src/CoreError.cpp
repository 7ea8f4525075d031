// CoreError.cpp - the debug rendering of the core's error.
#include "TovraCore/CoreError.hpp"

#include <cstdio>

namespace TovraCore {

namespace {
// Text in double quotes with debug escapes: quotes, backslashes and control characters.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // The bytes are read as unsigned, since with a signed char the bytes of a multi-byte UTF-8
    // character would be negative and so count as less than 0x20. As it is, they reach the last
    // branch and are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%X}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Picks the text by the type of the active case. The final branch takes whatever the tests above
// it did not name, so a new case needs its own branch, or it would be rendered as
// InvalidWorkspace.
std::string describe(const CoreError::Case& value) {
    const std::string prefix = "TovraCore.CoreError.";
    return std::visit(
        [&](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, CoreError::RevisionMismatch>)
                return prefix + "RevisionMismatch(base: " + std::to_string(c.base) +
                       ", mirror: " + std::to_string(c.mirror) + ")";
            else if constexpr (std::is_same_v<C, CoreError::InvalidRange>) return prefix + "InvalidRange";
            else if constexpr (std::is_same_v<C, CoreError::HashMismatch>) return prefix + "HashMismatch";
            else if constexpr (std::is_same_v<C, CoreError::Cancelled>) return prefix + "Cancelled";
            else if constexpr (std::is_same_v<C, CoreError::InvalidQuery>)
                return prefix + "InvalidQuery(message: " + quoted(c.message) + ")";
            else return prefix + "InvalidWorkspace(message: " + quoted(c.message) + ")";
        },
        value);
}
}  // namespace

// `describe` reads the member, because the parameter has already been moved from. This relies on
// `value_` being declared before `description_`, since members are initialised in the order of
// their declaration.
CoreError::CoreError(Case value) : value_(std::move(value)), description_(describe(value_)) {}

}  // namespace TovraCore
