// ThemeReload.cpp
#include "themes/ThemeReload.hpp"

#include <algorithm>

#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "themes/ThemeFolderWatch.hpp"
#include "themes/ThemeTarget.hpp"

using nlohmann::json;

namespace tovra {

// Pushes a folder of preset themes to the open editor pages as one list. start() settles the
// folder and sets the watch, whose callback is reload(); that reads the whole folder again and
// hands the list to send() for each attached page. A list is remembered in presets_ once a page
// has taken it.
ThemeReload::ThemeReload(std::optional<std::filesystem::path> source, Services services)
    : source_(std::move(source)), services_(std::move(services)) {}

ThemeReload::~ThemeReload() = default;

std::optional<std::filesystem::path> ThemeReload::buildSource() {
#ifdef TOVRA_THEME_SOURCE
    return std::filesystem::path(TOVRA_THEME_SOURCE);
#else
    return std::nullopt;
#endif
}

void ThemeReload::start() {
    // A watch that could not be made leaves watch_ null, so a later call tries again.
    if (watch_ || !source_) return;
    // Only a development build lets the store name another folder.
    dir_ = services_.defaults.get(keys::themeSource).value_or(source_->string());
    watch_ = ThemeFolderWatch::start(*dir_, services_.context, services_.scheduler, [this] { reload(); });
}

void ThemeReload::reload() {
    if (!dir_) return;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(*dir_, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".json") files.push_back(it->path());
    // A listing cut short sends nothing, rather than part of the presets.
    if (error) return;
    // Directory order is unspecified; sorting gives the same list for the same files.
    std::sort(files.begin(), files.end());
    json list = json::array();
    for (const auto& file : files) {
        const auto bytes = readFile(file);
        // An unreadable file becomes null and so stops the whole send, just like broken JSON.
        auto value = bytes ? json::parse(*bytes, nullptr, false) : json();
        if (!value.is_object() && !value.is_array()) return;
        list.push_back(std::move(value));
    }
    if (!services_.targets) return;
    for (const auto& target : services_.targets()) {
        if (!target->attached()) continue;
        // The reply may come after this object is gone, so the token is checked before presets_ is
        // written.
        send(list, target, [this, alive = alive_.watch(), list](bool took) {
            if (took && !alive.expired()) presets_ = list;
        });
    }
}

void ThemeReload::send(const json& list, const std::shared_ptr<ThemeTarget>& target, std::function<void(bool)> taken) {
    target->request(ThemeTarget::Request::presets, json{{"presets", list}},
                    [taken = std::move(taken)](std::optional<json> reply) {
                        if (!reply) return;
                        // Any reply but an object with an "error" key counts as taken.
                        taken(!(reply->is_object() && reply->contains("error")));
                    });
}

}  // namespace tovra
