// Localization.cpp - gettext catalogues, GMenuModel walks and the page's string files.
#include "shell/Localization.hpp"

#include <gio/gio.h>
#include <libintl.h>

#include <giomm/init.h>
#include <giomm/menuitem.h>
#include <giomm/menumodel.h>
#include <nlohmann/json.hpp>

#include "platform/ReadFile.hpp"
#include "shell/Resources.hpp"

using nlohmann::json;

namespace tovra::Localization {

namespace {

std::string attribute(GMenuModel* model, int index, const char* name) {
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out(value);
    g_free(value);
    return out;
}

std::optional<MenuItemRef> find(std::string_view identifier, const Glib::RefPtr<Gio::MenuModel>& menu) {
    GMenuModel* model = menu->gobj();
    const int count = g_menu_model_get_n_items(model);
    for (int i = 0; i < count; ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            const auto inner = Glib::wrap(section);  // takes the reference
            if (auto found = find(identifier, inner)) return found;
            continue;
        }
        MenuItemRef ref{menu, i};
        if (ref.identifier() == identifier || ref.label() == identifier) return ref;
    }
    return std::nullopt;
}

bool offered(const std::filesystem::path& localeDir, std::string_view name) {
    if (name == "en") return true;
    std::error_code error;
    return std::filesystem::exists(localeDir / std::string(name) / "LC_MESSAGES" / (std::string(kDomain) + ".mo"),
                                   error);
}

}  // namespace

void init() { init(Resources::localeDir()); }

void init(const std::filesystem::path& localeDir) {
    bindtextdomain(kDomain, localeDir.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
}

std::string title(const char* english) { return dgettext(kDomain, english); }

std::string format(const char* english, std::initializer_list<std::string_view> values) {
    std::string text = title(english);
    std::size_t from = 0;
    for (const auto value : values) {
        const auto at = text.find("%@", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();  // a value holding "%@" stays as it is
    }
    return text;
}

std::string formatCount(const char* singular, const char* plural, std::int64_t n) {
    // ngettext picks by an unsigned long; counts here are never negative.
    std::string text = dngettext(kDomain, singular, plural, static_cast<unsigned long>(n < 0 ? 0 : n));
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
    return text;
}

Glib::RefPtr<Gio::MenuItem> makeItem(const char* english, std::string_view detailedAction) {
    Gio::init();
    const std::string action(detailedAction);
    GMenuItem* item = g_menu_item_new(title(english).c_str(), action.empty() ? nullptr : action.c_str());
    g_menu_item_set_attribute(item, kIdentifierAttribute, "s", english);
    return Glib::wrap(item);  // takes the reference
}

std::string MenuItemRef::label() const { return model ? attribute(model->gobj(), index, G_MENU_ATTRIBUTE_LABEL) : ""; }

std::string MenuItemRef::identifier() const {
    return model ? attribute(model->gobj(), index, kIdentifierAttribute) : "";
}

Glib::RefPtr<Gio::MenuModel> MenuItemRef::submenu() const {
    if (!model) return {};
    return Glib::wrap(g_menu_model_get_item_link(model->gobj(), index, G_MENU_LINK_SUBMENU));
}

std::optional<MenuItemRef> item(std::string_view identifier, const Glib::RefPtr<Gio::MenuModel>& menu) {
    if (!menu) return std::nullopt;
    return find(identifier, menu);
}

std::string language() { return language(Resources::localeDir()); }

std::string language(const std::filesystem::path& localeDir) {
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string_view candidate(*name);
        if (candidate == "C" || candidate == "POSIX") break;
        if (offered(localeDir, candidate)) return std::string(candidate);
    }
    return "en";
}

json loadEditorStrings(const std::filesystem::path& stringsDir, std::string_view language) {
    const auto bytes = readFile(stringsDir / (std::string(language) + ".json"));
    if (!bytes) return json::object();
    json parsed = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    return parsed.is_object() ? parsed : json::object();
}

const json& editorStrings() {
    static const json strings = loadEditorStrings(Resources::webDir() / "strings", language());
    return strings;
}

}  // namespace tovra::Localization
