// AppearanceFeature.cpp - state pushed to an attached page outside its attachment: the editor
// settings with the theme's page colour, the user themes, and whether a screen reader runs.
#include "appearance/AppearanceFeature.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <webkit/webkit.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/DocumentSettings.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "platform/MainQueue.hpp"
#include "platform/WeakClosure.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/ThemeReload.hpp"
#include "themes/ThemeServices.hpp"
#include "themes/UserThemes.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

constexpr const char* kA11ySchema = "org.gnome.desktop.a11y.applications";
constexpr const char* kScreenReaderKey = "screen-reader-enabled";

/// Keeps `object` and ends its connections `handlers` with the last holder.
std::shared_ptr<void> connections(gpointer object, std::initializer_list<gulong> handlers) {
    g_object_ref(object);
    return std::shared_ptr<void>(object, [handlers = std::vector<gulong>(handlers)](void* object) {
        for (const gulong handler : handlers) g_signal_handler_disconnect(object, handler);
        g_object_unref(object);
    });
}

/// The style class of the editor panes, whose background is the page colour.
constexpr const char* kPageColorClass = "tovra-page-color";

/// Paints every editor pane's background in `color`: one provider for the display, since all
/// windows show the same theme. Only the pane behind the page takes it: the menu bar, the
/// sidebar and the other chrome draw on the window's background and keep the desktop's light or
/// dark style, in which their labels are drawn.
void paintPageBackgrounds(const Rgba& color) {
    static GtkCssProvider* provider = nullptr;
    static std::string shown;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = std::string(".") + kPageColorClass + " { background-color: " + color.hex() + "; }";
    if (css == shown) return;
    shown = css;
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
}

/// The desktop's screen-reader switch; null where its schema is not installed.
GSettings* screenReaderSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kA11ySchema, TRUE) : nullptr;
    if (!schema) return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, kScreenReaderKey);
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(kA11ySchema) : nullptr;
}

}  // namespace

AppearanceFeature::AppearanceFeature(WindowContext& context) : WindowFeature(context) {
    context.provide<ThemeTarget>(*this);
}

AppearanceFeature::~AppearanceFeature() = default;

std::shared_ptr<WindowFeature> makeAppearance(WindowContext& context) {
    return std::make_shared<AppearanceFeature>(context);
}

void AppearanceFeature::install(WindowKinds&, Gio::ActionMap&) {}

void AppearanceFeature::pageAttached() {
    applyPageColor();
    sendAssistive();
    const ThemeServices* themes = context().services().themes;
    if (!themes) return;
    // Owned as the feature is: the themes hold the page weakly.
    const std::shared_ptr<ThemeTarget> self(shared_from_this(), this);
    themes->user.send(self);
    if (const auto& presets = themes->reload.presets(); presets && attached()) themes->reload.send(*presets, self);
}

bool AppearanceFeature::attached() const { return context().facts().attached(); }

void AppearanceFeature::request(Request request, nlohmann::json payload, Answered answered) {
    context().call(request == Request::user ? PageKind::themeUser : PageKind::themePresets, std::move(payload),
                   [answered = std::move(answered)](BridgeResult result) {
                       answered(result.ok() ? std::optional(result.value()) : std::nullopt);
                   });
}

void AppearanceFeature::applySettings() {
    applyPageColor();
    if (!context().facts().attached()) return;
    const auto document = context().document();
    const ThemeServices* themes = context().services().themes;
    context().call(PageKind::settingsApply,
                   {{"settings", documentSettings(context().services().defaults, document.get(),
                                                  themes ? themes->library.lookup() : Prefs::ThemeLookup())}},
                   [](BridgeResult) {});
}

void AppearanceFeature::applyPageColor() {
    GtkSettings* settings = gtk_settings_get_default();
    const auto& web = context().web();
    if (!web || !settings) return;
    if (!appearanceWatch_) {
        auto changed = [](AppearanceFeature& self, GObject*, GParamSpec*) {
            self.context().services().mainQueue.post([weak = self.weakFrom(&self)] {
                if (const auto self = weak.lock()) self->appearanceChanged();
            });
        };
        appearanceWatch_ = connections(
            settings, {connectWeak(settings, "notify::gtk-application-prefer-dark-theme", weakFrom(this), changed),
                       connectWeak(settings, "notify::gtk-theme-name", weakFrom(this), changed)});
    }
    gboolean preferDark = false;
    gchar* themeName = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &themeName, nullptr);
    bool dark = preferDark || (themeName && g_str_has_suffix(themeName, "-dark"));
    g_free(themeName);
    // The window backgrounds of GTK's own light and dark styles, without themes.
    Rgba page = dark ? Rgba{0x24 / 255.0, 0x24 / 255.0, 0x24 / 255.0, 1} : Rgba{0xfa / 255.0, 0xfa / 255.0, 0xfa / 255.0, 1};
    if (const ThemeServices* themes = context().services().themes) {
        dark = themes->appearance.dark();
        page = themes->library.pageColor(dark);
        paintPageBackgrounds(page);
        if (auto* pane = context().editorPane()) pane->widget().add_css_class(kPageColorClass);
    }
    const GdkRGBA color{static_cast<float>(page.red), static_cast<float>(page.green), static_cast<float>(page.blue),
                        static_cast<float>(page.alpha)};
    webkit_web_view_set_background_color(web->webView(), &color);
}

void AppearanceFeature::appearanceChanged() {
    applyPageColor();
    context().find<EditorTab>()->changeColumns(true, nullptr, nullptr);
}

void AppearanceFeature::sendAssistive() {
    GSettings* settings = screenReaderSettings();
    if (!settings) return;
    if (!assistiveWatch_) {
        assistiveWatch_ = connections(
            settings, {connectWeak(settings, "changed::screen-reader-enabled", weakFrom(this),
                                   [](AppearanceFeature& self, GSettings*, const char*) {
                                       self.context().services().mainQueue.post([weak = self.weakFrom(&self)] {
                                           if (const auto self = weak.lock()) self->sendAssistive();
                                       });
                                   })});
    }
    const bool on = g_settings_get_boolean(settings, kScreenReaderKey);
    g_object_unref(settings);
    if (context().facts().attached()) context().call(PageKind::viewAssistive, {{"on", on}}, [](BridgeResult) {});
}

}  // namespace tovra
