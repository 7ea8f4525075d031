// gitignore.hpp - one ignore file (".ignore", ".gitignore", an exclude file) compiled for matching.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovra::core {

class FileStamps;

/// What an ignore file says about a path.
enum class IgnoreMatch { None, Ignore, Whitelist };

/// The rules of one ignore file in Git's syntax: "#" comments, "!" negation, a trailing "/" for
/// folders only, a "/" at the start or in the middle anchoring the pattern to the file's folder,
/// "*", "?", "[...]" and "**". Letter case is significant. A line that does not compile (an
/// unclosed "[") is dropped; nothing in the text can make parsing fail.
class IgnoreFile {
public:
    IgnoreFile() = default;

    /// Compiles the text of an ignore file.
    static IgnoreFile parse(std::string_view text);

    /// Matches `path`, relative to the ignore file's folder with "/" separators. The last rule
    /// that matches decides; None when no rule matches.
    IgnoreMatch match(std::string_view path, bool is_dir) const;

    bool empty() const noexcept { return rules_.empty(); }

private:
    enum class Kind : unsigned char { Exact, Suffix, Prefix, Glob };
    struct Rule {
        std::string glob;     // the pattern without "!", leading and trailing "/"
        std::string literal;  // for Exact, Suffix and Prefix: the fixed part
        Kind kind = Kind::Glob;
        bool negate = false;
        bool dir_only = false;
        bool anchored = false;  // matched against the whole path, not the last component
    };
    std::vector<Rule> rules_;
};

/// Git's wildcard match of `text` against `glob`: "*" and "?" stop at "/", "**" between
/// slashes crosses folders, "[...]" classes never match "/".
bool glob_match(std::string_view glob, std::string_view text);

/// The user's global Git excludes file: core.excludesFile from the user's Git configuration
/// ($XDG_CONFIG_HOME/git/config, then ~/.gitconfig, the later winning), else
/// $XDG_CONFIG_HOME/git/ignore (XDG_CONFIG_HOME defaulting to ~/.config). Found without
/// running git. Empty when no home folder is known. The settings files read, and the file
/// named, are noted in `inputs` when given.
std::string global_excludes_path(FileStamps* inputs = nullptr);

}  // namespace tovra::core
