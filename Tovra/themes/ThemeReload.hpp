// ThemeReload.hpp - theme development: a development build watches a folder of preset themes
// and pushes all of them to the attached editor pages whenever one changes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AliveToken.hpp"

typedef struct _GMainContext GMainContext;

namespace tovra {

class Defaults;
class Scheduler;
class ThemeFolderWatch;
class ThemeTarget;

/// Main thread only.
class ThemeReload {
public:
    struct Services {
        const Defaults& defaults;
        Scheduler& scheduler;
        std::function<std::vector<std::shared_ptr<ThemeTarget>>()> targets;
        GMainContext* context = nullptr;
    };

    /// `source` is the presets folder the build was made with; none in a release build, which
    /// then never watches and never sends.
    ThemeReload(std::optional<std::filesystem::path> source, Services services);
    ~ThemeReload();
    ThemeReload(const ThemeReload&) = delete;
    ThemeReload& operator=(const ThemeReload&) = delete;

    /// The build's presets folder, if it was made with one.
    static std::optional<std::filesystem::path> buildSource();

    /// Starts the watch (once); the first presets go out after the first change.
    void start();
    bool watching() const noexcept { return watch_ != nullptr; }
    const std::optional<std::filesystem::path>& dir() const noexcept { return dir_; }
    /// Reads every preset (sorted by path) and sends the list to each attached page; one file
    /// that is no JSON object or array sends nothing.
    void reload();
    /// Sends `theme.presets`; `taken` learns whether the page took them (not called when the
    /// request failed).
    void send(const nlohmann::json& list, const std::shared_ptr<ThemeTarget>& target,
              std::function<void(bool)> taken = [](bool) {});
    /// The last list a page took: sent again after every attach.
    const std::optional<nlohmann::json>& presets() const noexcept { return presets_; }

private:
    std::optional<std::filesystem::path> source_;
    Services services_;
    std::optional<std::filesystem::path> dir_;
    std::optional<nlohmann::json> presets_;
    std::unique_ptr<ThemeFolderWatch> watch_;
    AliveToken alive_;
};

}  // namespace tovra
