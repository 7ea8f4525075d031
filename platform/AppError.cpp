// AppError.cpp
#include "platform/AppError.hpp"

#include <cstring>

#include "platform/PathNames.hpp"

namespace tovra {

AppError AppError::fromErrno(int error, std::string message, std::filesystem::path path) {
    // strerror's text is the C locale's English unless the process set another.
    return AppError{kPosix, error, std::move(message), validUtf8(std::strerror(error)), std::move(path)};
}

std::string AppError::description() const {
    if (suggestion.empty()) return message;
    if (message.empty()) return suggestion;
    std::string out = message;
    // One sentence after another, however the message ends.
    if (!out.ends_with('.') && !out.ends_with('!') && !out.ends_with('?')) out += '.';
    out += ' ';
    out += suggestion;
    if (!out.ends_with('.')) out += '.';
    return out;
}

}  // namespace tovra
