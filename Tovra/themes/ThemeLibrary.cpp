// ThemeLibrary.cpp
#include "themes/ThemeLibrary.hpp"

#include <algorithm>

#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "shell/Resources.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Holds the themes the application can offer and answers which one applies. The constructor parses
// and sorts the built-in objects once; refreshUser() later replaces the user themes, merging each
// over the raw built-in object it extends, which is why those objects are kept beside the parsed
// themes. current() and dark() read the stored choice on each call and pass it through find(), so
// a changed setting needs no notice here.
std::size_t orderOf(const std::string& id) {
    const auto found = std::find(ThemeLibrary::kOrder.begin(), ThemeLibrary::kOrder.end(), id);
    return static_cast<std::size_t>(found - ThemeLibrary::kOrder.begin());
}

// Carries the id "system", so current() finds it by the same lookup as a real theme.
Theme fallbackTheme() {
    Theme theme;
    theme.rawValue = "system";
    theme.label = Localization::title("System");
    theme.families = {"system-ui"};
    return theme;
}

}  // namespace

ThemeLibrary::ThemeLibrary(const Defaults& defaults, std::vector<json> builtInFiles)
    : defaults_(defaults), builtInFiles_(std::move(builtInFiles)) {
    for (const auto& object : builtInFiles_)
        if (auto theme = Theme::parse(object, false)) builtIns_.push_back(std::move(*theme));
    // Ids outside kOrder all rank 11, its size, so they come last and the label decides among
    // them; equal labels keep listing order.
    std::stable_sort(builtIns_.begin(), builtIns_.end(), [](const Theme& a, const Theme& b) {
        const auto left = orderOf(a.rawValue);
        const auto right = orderOf(b.rawValue);
        return left != right ? left < right : a.label < b.label;
    });
    if (builtIns_.empty()) builtIns_.push_back(fallbackTheme());
}

std::filesystem::path ThemeLibrary::builtInFolder() {
    std::error_code error;
    if (auto installed = Resources::path("themes"); std::filesystem::is_directory(installed, error)) return installed;
#ifdef TOVRA_THEME_SOURCE
    return TOVRA_THEME_SOURCE;
#else
    return {};
#endif
}

std::vector<json> ThemeLibrary::readFolder(const std::filesystem::path& folder) {
    std::vector<json> objects;
    std::error_code error;
    if (folder.empty()) return objects;
    // The error_code overloads keep a missing or unreadable folder from throwing; a listing that
    // fails midway returns the objects read so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".json") continue;
        auto bytes = readFile(it->path());
        if (!bytes) continue;
        // With exceptions off, bad JSON yields a discarded value, which is no object and is
        // skipped below.
        auto object = json::parse(*bytes, nullptr, false);
        if (object.is_object()) objects.push_back(std::move(object));
    }
    return objects;
}

// With base {"page": {"a": 1, "b": 2}} and user {"page": {"b": 3}}, the recursion keeps "a" and
// gives "b" the value 3.
json ThemeLibrary::merge(const json& base, const json& user) {
    if (!base.is_object() || !user.is_object()) return user;
    json result = base;
    for (const auto& [key, value] : user.items()) {
        const auto found = result.find(key);
        result[key] = found == result.end() ? value : merge(*found, value);
    }
    return result;
}

void ThemeLibrary::refreshUser(const std::vector<json>& taken) {
    std::vector<Theme> themes;
    for (const auto& object : taken) {
        json base = json::object();
        if (const auto extends = object.find("extends"); extends != object.end() && extends->is_string()) {
            // Only built-in objects are searched, so one user theme cannot extend another; an
            // unknown id leaves the base empty.
            const auto found = std::find_if(builtInFiles_.begin(), builtInFiles_.end(), [&](const json& file) {
                const auto id = file.find("id");
                return id != file.end() && id->is_string() && *id == *extends;
            });
            if (found != builtInFiles_.end()) base = *found;
        }
        if (auto theme = Theme::parse(merge(base, object), true)) themes.push_back(std::move(*theme));
    }
    std::stable_sort(themes.begin(), themes.end(), [](const Theme& a, const Theme& b) { return a.label < b.label; });
    userThemes_ = std::move(themes);
}

std::optional<Theme> ThemeLibrary::find(std::string_view id) const {
    for (const auto* list : {&builtIns_, &userThemes_})
        for (const auto& theme : *list)
            if (theme.rawValue == id) return theme;
    return std::nullopt;
}

bool ThemeLibrary::isBuiltIn(std::string_view id) const {
    return std::any_of(builtIns_.begin(), builtIns_.end(), [&](const Theme& theme) { return theme.rawValue == id; });
}

Theme ThemeLibrary::current() const {
    if (auto theme = find(defaults_.find(keys::theme).value_or(""))) return *theme;
    if (auto theme = find("system")) return *theme;
    // The constructor guarantees at least one built-in, so front() is valid.
    return builtIns_.front();
}

Theme ThemeLibrary::dark() const {
    if (auto theme = find(defaults_.find(keys::themeDark).value_or(""))) return *theme;
    return current();
}

Rgba ThemeLibrary::pageColor(bool darkAppearance) const {
    // The flag counts twice: it picks the theme, then that theme's light or dark value.
    return showing(darkAppearance).background().resolve(darkAppearance);
}

Prefs::ThemeLookup ThemeLibrary::lookup() const {
    // The lambda holds `this`, so the library must outlive it; it reads the library's own
    // defaults, not the argument.
    return [this](const Defaults&) { return current().rawValue; };
}

}  // namespace tovra
