// SaveFailure.hpp - why a save did not happen: cancelled, refused by the document, or a write
// error of the file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "document/DocumentError.hpp"

namespace tovra {

struct AtomicWriteError;

class SaveFailure {
public:
    enum class Kind {
        cancelled,  // stopped on purpose; nothing to tell the user
        document,   // a DocumentError: refused, conflict, missing, locked...
        write,      // the file system refused the write
    };

    static SaveFailure cancelled();
    static SaveFailure from(DocumentError error);
    /// A write to `file` that failed: the message names the file, the detail is the system's
    /// reason in the interface language. Neither names the step that failed.
    static SaveFailure from(const AtomicWriteError& error, const std::filesystem::path& file);

    Kind kind() const noexcept { return kind_; }
    bool isCancelled() const noexcept { return kind_ == Kind::cancelled; }
    /// The document error of a `document` failure.
    const std::optional<DocumentError>& documentError() const noexcept { return document_; }
    /// True for a document failure of that case.
    bool is(DocumentError::Case which) const noexcept { return document_ && document_->kind() == which; }
    /// The system error of a `write` failure; empty otherwise.
    std::error_code code() const noexcept { return code_; }
    /// What the user is told, valid UTF-8; empty for a cancelled save.
    const std::string& message() const noexcept { return message_; }
    /// The text under the message: the system's reason of a write failure; empty otherwise.
    const std::string& detail() const noexcept { return detail_; }
    /// Why the save failed, in one line for a question about it: the detail of a write failure,
    /// the message of the others.
    const std::string& reason() const noexcept { return detail_.empty() ? message_ : detail_; }

private:
    SaveFailure(Kind kind, std::optional<DocumentError> document, std::error_code code, std::string message,
                std::string detail);

    Kind kind_;
    std::optional<DocumentError> document_;
    std::error_code code_;
    std::string message_;
    std::string detail_;
};

}  // namespace tovra
