// CheckFailure.hpp - why a document tool, or one document of it, failed, with the message the
// user sees.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tovra {

class CheckFailure : public std::exception {
public:
    enum class Case {
        readOnly,
        linksLeftChanged,
        limit,
        large,
        largeResource,
        unreadable,
        encoding,
        symbolicLink,
        changed,
        editorChanged,
        invalidOutput,
        destinationExists,
    };

    /// `name`, a file's name, cannot be rewritten.
    static CheckFailure readOnly(std::string name);
    /// `message` of a failed edit, after which links in `count` documents stayed changed.
    static CheckFailure linksLeftChanged(std::int64_t count, std::string message);
    /// One of the cases without a payload.
    explicit CheckFailure(Case kind);

    Case kind() const noexcept { return kind_; }
    /// The file name of readOnly, or the message of linksLeftChanged; empty otherwise.
    const std::string& text() const noexcept { return text_; }
    /// The count of linksLeftChanged; 0 otherwise.
    std::int64_t count() const noexcept { return count_; }
    /// The message in the interface language, looked up when the failure is made.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    CheckFailure(Case kind, std::string text, std::int64_t count);

    Case kind_;
    std::string text_;
    std::int64_t count_ = 0;
    std::string message_;
};

}  // namespace tovra
