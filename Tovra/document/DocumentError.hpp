// DocumentError.hpp - why a document operation failed, with the message the user sees.
#pragma once

#include <exception>
#include <string>

namespace tovra {

class DocumentError : public std::exception {
public:
    enum class Case { flushFailed, readOnly, unencodable, conflict, missing, locked };

    /// The editor could not hand over its text; `reason` (for example "timeout") is for logs only.
    static DocumentError flushFailed(std::string reason);
    /// Editing or saving refused in an encoding the user has not confirmed.
    static DocumentError readOnly(std::string encodingName);
    /// `character` cannot be written in the encoding named `encodingName`.
    static DocumentError unencodable(std::string character, std::string encodingName);
    static DocumentError conflict();
    static DocumentError missing();
    static DocumentError locked();

    Case kind() const noexcept { return kind_; }
    /// The reason of flushFailed or the character of unencodable; empty for the other cases.
    const std::string& detail() const noexcept { return detail_; }
    /// The encoding's display name of readOnly and unencodable; empty for the other cases.
    const std::string& encodingName() const noexcept { return encodingName_; }
    /// The message shown to the user; also what() returns.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    DocumentError(Case kind, std::string detail, std::string encodingName, std::string message);

    Case kind_;
    std::string detail_;
    std::string encodingName_;
    std::string message_;
};

}  // namespace tovra
