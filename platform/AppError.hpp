// AppError.hpp - one error value for work that reports back to the user or to the page: what
// failed, in words, and where.
#pragma once

#include <filesystem>
#include <string>

namespace tovra {

struct AppError {
    /// Where the code comes from: kPosix for an errno value, else the reporter's own name.
    std::string domain;
    int code = 0;
    /// The sentence the user reads, in their language: what failed.
    std::string message;
    /// Why, or what to do about it; may be empty.
    std::string suggestion;
    /// The file or folder concerned; may be empty.
    std::filesystem::path path;

    static constexpr const char* kPosix = "posix";

    /// An errno value with the sentence that says what failed; the system's reason becomes
    /// the suggestion.
    static AppError fromErrno(int error, std::string message, std::filesystem::path path = {});

    /// The full text: the message, then the suggestion. What replies carry and alerts show.
    std::string description() const;
};

}  // namespace tovra
