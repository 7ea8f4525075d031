// ThemeLibrary.hpp - the built-in themes in their fixed order, the user themes an editor page
// accepted, and the lookups of the theme chosen for light, for dark and shown now.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/Prefs.hpp"
#include "themes/Theme.hpp"

namespace tovra {

class Defaults;

/// Main thread only. The built-ins are fixed at construction; the user themes change only
/// through refreshUser().
class ThemeLibrary {
public:
    /// The built-in ids in the order they are offered; other ids follow them by label.
    static constexpr std::array<std::string_view, 11> kOrder{
        "system", "newyork", "classic", "github", "jetbrains", "folio", "linen", "platen", "contrast", "fjord", "lilac"};

    /// `builtInFiles` are the objects of the built-in theme files in listing order.
    ThemeLibrary(const Defaults& defaults, std::vector<nlohmann::json> builtInFiles);

    /// The installed themes folder; in a development build without one, the source folder it
    /// was built with. Empty when there is neither.
    static std::filesystem::path builtInFolder();
    /// The objects of the files in `folder` whose extension is exactly "json", in listing
    /// order; files that cannot be read or hold no JSON object are left out.
    static std::vector<nlohmann::json> readFolder(const std::filesystem::path& folder);

    /// `user` merged over `base`: objects key by key, any other value of `user` replaces the
    /// base's whole (arrays and null included).
    static nlohmann::json merge(const nlohmann::json& base, const nlohmann::json& user);

    const std::vector<nlohmann::json>& builtInFiles() const noexcept { return builtInFiles_; }
    /// Never empty: without any built-in theme, the one fallback "System".
    const std::vector<Theme>& builtIns() const noexcept { return builtIns_; }
    /// Sorted by label.
    const std::vector<Theme>& userThemes() const noexcept { return userThemes_; }
    /// Rebuilds the user themes from what an editor page took: each merged over the built-in
    /// object its `extends` names (none: an empty base).
    void refreshUser(const std::vector<nlohmann::json>& taken);

    /// The first theme with `id`, built-ins before user themes.
    std::optional<Theme> find(std::string_view id) const;
    bool isBuiltIn(std::string_view id) const;
    /// The theme of `theme`, else "system", else the first one.
    Theme current() const;
    /// The theme of `themeDark`, else current() (the empty text means the same theme).
    Theme dark() const;
    Theme showing(bool darkAppearance) const { return darkAppearance ? dark() : current(); }
    /// The concrete page colour in the light or dark appearance.
    Rgba pageColor(bool darkAppearance) const;
    /// The id the editor settings send: current()'s.
    Prefs::ThemeLookup lookup() const;

private:
    const Defaults& defaults_;
    std::vector<nlohmann::json> builtInFiles_;
    std::vector<Theme> builtIns_;
    std::vector<Theme> userThemes_;
};

}  // namespace tovra
