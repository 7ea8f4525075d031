// Localization.hpp - interface titles through gettext, English identifiers that never change
// with the interface language, item lookup in menu models, and the editor page's strings.
#pragma once

#include <glibmm/refptr.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Gio {
class MenuItem;
class MenuModel;
}  // namespace Gio

namespace tovra::Localization {

/// The gettext domain of the application's interface texts.
inline constexpr const char* kDomain = "tovra";
/// The menu-item attribute that holds the item's English identifier.
inline constexpr const char* kIdentifierAttribute = "tovra-id";

/// Binds the domain to `Resources::localeDir()` with UTF-8 output; harmless to repeat.
void init();
void init(const std::filesystem::path& localeDir);

/// The title of `english` in the interface language (the English text itself when there is no
/// translation). The English text is the message id, so it is also the item's identifier.
std::string title(const char* english);
/// The title of `english` with each "%@" in it replaced by the next of `values`, in order.
std::string format(const char* english, std::initializer_list<std::string_view> values);
/// The title for the count `n`, `singular` or `plural` by the interface language's plural
/// rule, with its first "%lld" (or, without one, its "%@") replaced by `n`.
std::string formatCount(const char* singular, const char* plural, std::int64_t n);

/// A menu item titled in the interface language whose identifier is the English title.
Glib::RefPtr<Gio::MenuItem> makeItem(const char* english, std::string_view detailedAction = {});

/// One item of a menu model: the model that holds it (the menu or one of its sections) and
/// its index there.
struct MenuItemRef {
    Glib::RefPtr<Gio::MenuModel> model;
    int index = -1;

    std::string label() const;
    /// The English identifier, or the empty string for an item made without one.
    std::string identifier() const;
    /// The item's submenu, or null.
    Glib::RefPtr<Gio::MenuModel> submenu() const;
};

/// The first item of `menu` whose identifier, or else whose title, equals `identifier`,
/// in menu order. Sections count as the menu's own level; submenus are not searched.
std::optional<MenuItemRef> item(std::string_view identifier, const Glib::RefPtr<Gio::MenuModel>& menu);

/// The interface language: the first of the user's languages (LANGUAGE, LC_ALL, LC_MESSAGES,
/// LANG) that the application offers, that is "en" or one with a catalogue; "en" when none is.
/// Read afresh on every call.
std::string language();
std::string language(const std::filesystem::path& localeDir);

/// The editor page's strings for a language: the JSON object in `<stringsDir>/<language>.json`;
/// an empty object when that file is missing, unreadable or not an object. No other language's
/// file stands in.
nlohmann::json loadEditorStrings(const std::filesystem::path& stringsDir, std::string_view language);

/// The page's strings for `language()` from the web folder's "strings", read on first use and
/// kept for the life of the process.
const nlohmann::json& editorStrings();

}  // namespace tovra::Localization
