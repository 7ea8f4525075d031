// AIActionItem.hpp - the AI actions: Markdown files with front matter, the built-in ones among
// the resources and the user's own in the data folder, merged and put in menu order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

class Defaults;

/// One AI action. Every list is read from the files afresh: a file the user adds, edits or
/// removes counts at the next use. Main thread only.
struct AIActionItem {
    /// The name: a menu row's target, the key of the built-in tables, and what a user file
    /// replaces a built-in action by.
    std::string name;
    /// The instruction the page turns into the prompt; never empty.
    std::string prompt;
    /// The kind of change ("rewrite", "mermaid", …), lower case.
    std::string change;
    /// The parameter the user gives before the action runs ("language"); none: no question.
    std::optional<std::string> param;
    /// A model to use in place of the configured one.
    std::optional<std::string> model;
    /// Suggested values of the parameter.
    std::vector<std::string> options;
    /// "nearby", "document" or "selection".
    std::string context;
    /// "replace", "below" or "above".
    std::string place;

    bool operator==(const AIActionItem&) const = default;

    /// The largest action file read; a longer one is skipped.
    static constexpr std::size_t kFileLimit = 256 * 1024;
    /// The menu position of a name that is not a built-in one.
    static constexpr int kOtherPosition = 99;

    /// The user's folder, appDataDir()/"AI Actions", and the installed built-in one.
    static std::filesystem::path folder();
    static std::filesystem::path builtInFolder();

    /// Every action, built-in and the user's, merged and ordered: a user action replaces the
    /// built-in one of its name; built-in names keep their fixed places, other names follow
    /// by Unicode scalars after canonical composition.
    static std::vector<AIActionItem> all();
    static std::vector<AIActionItem> all(const std::filesystem::path& user, const std::filesystem::path& builtIn);
    /// The actions of one folder: its ".md" files (no others, no subfolders) that are regular,
    /// UTF-8 and have a prompt; nothing when the folder cannot be listed.
    static std::vector<AIActionItem> read(const std::filesystem::path& folder);

    /// The built-in names in menu order (18).
    static const std::vector<std::string_view>& builtInNames();
    /// Name → title in the interface language, for the built-in names.
    static std::map<std::string, std::string> shownNames();
    /// Name → themed icon name, for the built-in names.
    static const std::map<std::string, std::string>& symbols();
    /// The title of `name` in menus: its shown name, or the name itself when it is not built in.
    static std::string shownName(const std::string& name);
    /// The place 1–18 of a built-in name, kOtherPosition for any other.
    static int position(std::string_view name);

    /// Makes the user's folder (a failure is ignored) and shows it in the file manager.
    static void showFolder();

    /// The kind of target the action needs: 1 table, 2 image, 3 diagram, 4 metadata, else 0.
    int tag() const;
    /// The values offered for the parameter: the one last chosen (`aiParam.<param>`), the
    /// English names of the user's languages when the parameter is a language, then the
    /// options; empty ones and repeats (in any letter case) left out. Empty without `param`.
    std::vector<std::string> choices(const Defaults& defaults) const;
};

}  // namespace tovra
