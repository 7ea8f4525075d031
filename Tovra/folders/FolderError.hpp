// FolderError.hpp - why reading or saving folder settings, or making a daily or quick note,
// failed, with the text the user sees.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace tovra {

class FolderError : public std::exception {
public:
    enum class Case {
        unavailable,  // the folder is gone, replaced, in a Trash or unreadable
        unreadable,   // a settings file or template too large or not UTF-8
        changed,      // the settings file changed on disk since it was read
        system,       // the file system refused; code() says why
    };

    /// "The project folder isn’t available."
    static FolderError unavailable();
    /// "Couldn’t read the folder settings."
    static FolderError unreadableSettings();
    /// "Couldn’t read the daily note template."
    static FolderError unreadableTemplate();
    /// "Folder settings changed. Reload them before saving."
    static FolderError settingsChanged();
    /// `sentence` says what failed, the system's text for `code` (an errno value) why.
    static FolderError system(std::string sentence, int code, const std::filesystem::path& path);

    Case kind() const noexcept { return kind_; }
    /// The errno value of a system error; 0 for the others.
    int code() const noexcept { return code_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    /// The message shown to the user; also what() returns.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    FolderError(Case kind, int code, std::filesystem::path path, std::string message);

    Case kind_;
    int code_;
    std::filesystem::path path_;
    std::string message_;
};

/// The text under an alert or in a form for `error`: the core's own message for settings it
/// refuses, else the error's message.
std::string errorDetail(const std::exception& error);

}  // namespace tovra
