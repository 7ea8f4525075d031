// UserThemes.hpp - the user's Themes folder: its JSON themes and CSS read and watched, pushed
// to every attached editor page, and what the pages accepted kept, so that a half-edited file
// does not make its theme vanish.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AliveToken.hpp"

typedef struct _GMainContext GMainContext;

namespace tovra {

class MainQueue;
class Scheduler;
class ThemeFolderWatch;
class ThemeLibrary;
class ThemeTarget;
struct Theme;

/// A file the user should hear of: its name and what is wrong with it.
struct ThemeFileError {
    std::string file;
    std::string error;
    bool operator==(const ThemeFileError&) const = default;
};

/// Main thread only.
class UserThemes {
public:
    /// The error of a file that cannot be read as a JSON object.
    static constexpr const char* kNotValidJson = "not valid JSON";

    struct Services {
        const MainQueue& mainQueue;
        Scheduler& scheduler;
        ThemeLibrary& library;
        /// The editor pages, front to back; attached or not.
        std::function<std::vector<std::shared_ptr<ThemeTarget>>()> targets;
        /// Where the folder's events arrive; null: the default main context.
        GMainContext* context = nullptr;
    };

    UserThemes(std::filesystem::path folder, Services services);
    ~UserThemes();
    UserThemes(const UserThemes&) = delete;
    UserThemes& operator=(const UserThemes&) = delete;

    /// appDataDir()/Themes.
    static std::filesystem::path standardFolder();
    const std::filesystem::path& folder() const noexcept { return folder_; }

    /// Makes the folder, reads it and starts the watch (once; a second call only reads).
    void start();
    bool watching() const noexcept { return watch_ != nullptr; }
    /// Reads the folder: the JSON objects sorted by file name, each with `$file` and `$rev`;
    /// a file that is no JSON object gives an error and its last good object in its place; the
    /// CSS files joined with a line feed.
    void read();

    /// The `theme.user` payload: {themes, css, lastGood}.
    nlohmann::json payload() const;
    /// Sends `theme.user` to an attached page and takes in its answer, unless a read happened
    /// meanwhile: the files' last good objects, the errors, then the user themes of the library,
    /// the page's settings and `changed`, in that order.
    void send(const std::shared_ptr<ThemeTarget>& target);
    /// send() for every attached page.
    void sendAll();

    /// For each file the last accepted answer named, its last good object.
    std::vector<nlohmann::json> taken() const;
    const std::vector<nlohmann::json>& themes() const noexcept { return themes_; }
    const std::string& css() const noexcept { return css_; }
    const std::vector<ThemeFileError>& errors() const noexcept { return errors_; }
    const std::vector<std::string>& loaded() const noexcept { return loaded_; }
    const std::vector<std::string>& loadedFiles() const noexcept { return loadedFiles_; }
    /// A page accepted the user themes.
    sigc::signal<void()>& changed() { return changed_; }

    /// Writes a new theme file extending `from` (when built in, else "system"), named
    /// "my-<slug of its id>" with "-2", "-3"… from the second on, never over an existing file.
    /// The file's path, or nothing when writing failed.
    std::optional<std::filesystem::path> newTheme(const Theme& from);

private:
    void answered(const std::shared_ptr<ThemeTarget>& target, std::int64_t generation,
                  std::vector<ThemeFileError> readErrors, const std::optional<nlohmann::json>& reply);

    std::filesystem::path folder_;
    Services services_;
    std::vector<nlohmann::json> themes_;
    std::string css_;
    std::vector<ThemeFileError> errors_;
    std::vector<std::string> loaded_;
    std::vector<std::string> loadedFiles_;
    std::map<std::string, nlohmann::json> lastGood_;
    std::int64_t generation_ = 0;
    std::unique_ptr<ThemeFolderWatch> watch_;
    sigc::signal<void()> changed_;
    AliveToken alive_;
};

}  // namespace tovra
