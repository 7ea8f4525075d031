// EditorController+ContextMenu.cpp - WebKit's context menu rebuilt for what the right click
// hit, the Look Up item that stands in for the look-up gesture, and the window actions of the
// clipboard commands.
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "editor/CommandRules.hpp"
#include "editor/ContextMenuModel.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "platform/CHandle.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"

using nlohmann::json;

namespace tovra {

namespace {

template <class T> using GObjectPtr = CHandle<T, g_object_unref>;

// Reading the application's menu bar, a GMenuModel built by the menus.

std::string attribute(GMenuModel* model, int index, const char* name) {
    char* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out = value;
    g_free(value);
    return out;
}

std::string stringTarget(GMenuModel* model, int index) {
    GVariant* target = g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING);
    if (!target) return {};
    std::string out = g_variant_get_string(target, nullptr);
    g_variant_unref(target);
    return out;
}

std::vector<MenuEntry> entries(GMenuModel* model);

MenuEntry entryAt(GMenuModel* model, int index) {
    const std::string title = attribute(model, index, G_MENU_ATTRIBUTE_LABEL);
    std::string identifier = attribute(model, index, Localization::kIdentifierAttribute);
    if (identifier.empty()) identifier = title;
    if (GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
        auto entry = MenuEntry::submenu(title, identifier, entries(submenu));
        g_object_unref(submenu);
        return entry;
    }
    return MenuEntry::command(title, identifier, attribute(model, index, G_MENU_ATTRIBUTE_ACTION),
                              stringTarget(model, index));
}

/// The items of a menu, its sections parted by separators.
std::vector<MenuEntry> entries(GMenuModel* model) {
    std::vector<MenuEntry> out;
    for (int i = 0, n = g_menu_model_get_n_items(model); i < n; ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            auto items = entries(section);
            g_object_unref(section);
            if (items.empty()) continue;
            if (!out.empty()) out.push_back(MenuEntry::separator());
            out.insert(out.end(), items.begin(), items.end());
        } else {
            out.push_back(entryAt(model, i));
        }
    }
    ContextMenuModel::dropDoubleSeparators(out);
    return out;
}

/// Every item depth-first, each before the items of its submenu.
void walk(const std::vector<MenuEntry>& menu, const std::function<void(const MenuEntry&)>& visit) {
    for (const auto& entry : menu) {
        if (entry.isSeparator()) continue;
        visit(entry);
        walk(entry.children, visit);
    }
}

const MenuEntry* topLevel(const std::vector<MenuEntry>& bar, const char* identifier) {
    for (const auto& entry : bar)
        if (entry.kind == MenuEntry::Kind::Submenu && entry.identifier == identifier) return &entry;
    return nullptr;
}

ContextItems mainMenuItems(GMenuModel* bar, bool aiEnabled) {
    ContextItems items;
    if (!bar) return items;
    const auto menu = entries(bar);
    const auto byTarget = [&](const std::string& id) -> std::optional<MenuEntry> {
        std::optional<MenuEntry> found;
        walk(menu, [&](const MenuEntry& e) {
            if (!found && e.kind == MenuEntry::Kind::Command && e.target == id) found = e;
        });
        return found;
    };
    for (const char* id : kContextFormatIds) {
        if (std::string_view(id) == "-") {
            items.format.push_back(MenuEntry::separator());
        } else if (auto entry = byTarget(id)) {
            items.format.push_back(std::move(*entry));
        }
    }
    if (const auto* insert = topLevel(menu, "Insert")) items.insert = insert->children;
    walk(menu, [&](const MenuEntry& e) {
        if (!items.copyAsMarkdown && e.action == "win.copyAsMarkdown") items.copyAsMarkdown = e;
    });
    if (const auto* format = topLevel(menu, "Format")) {
        const MenuEntry* table = nullptr;
        walk(format->children, [&](const MenuEntry& e) {
            if (!table && e.kind == MenuEntry::Kind::Submenu && e.identifier == "Table") table = &e;
        });
        if (table) {
            for (const auto& group : kContextTableGroups) {
                items.table.emplace_back();
                for (const auto& e : table->children)
                    if (std::find(group.begin(), group.end(), e.target) != group.end()) items.table.back().push_back(e);
            }
        }
    }
    if (const auto* edit = topLevel(menu, "Edit"); edit && aiEnabled) {
        walk(edit->children, [&](const MenuEntry& e) {
            if (!items.ai && e.kind == MenuEntry::Kind::Submenu && e.identifier == "AI Actions") items.ai = e;
        });
    }
    return items;
}

MenuEntry::Stock stockOf(WebKitContextMenuItem* item) {
    switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return MenuEntry::Stock::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return MenuEntry::Stock::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU: return MenuEntry::Stock::FontMenu;
    default: return MenuEntry::Stock::Other;
    }
}

/// What one added item does when chosen.
struct Activation {
    std::weak_ptr<EditorController> controller;
    std::string action;  // "win.…"
    std::string target;
};

void activate(GSimpleAction*, GVariant*, gpointer data) {
    const auto& what = *static_cast<const Activation*>(data);
    const auto controller = what.controller.lock();
    if (!controller || !controller->window()) return;
    GtkWidget* window = GTK_WIDGET(controller->window()->gtkWindow().gobj());
    GVariant* target = what.target.empty() ? nullptr : g_variant_new_string(what.target.c_str());
    gtk_widget_activate_action_variant(window, what.action.c_str(), target);
}

}  // namespace

void EditorController::watchViewInput() {
    if (!web_) return;
    struct Watch {
        std::weak_ptr<EditorController> controller;
        GObjectPtr<WebKitWebView> view;
        gulong menu = 0, dismissed = 0;
        ~Watch() {
            g_signal_handler_disconnect(view.get(), menu);
            g_signal_handler_disconnect(view.get(), dismissed);
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->controller = weak_from_this();
    watch->view.reset(WEBKIT_WEB_VIEW(g_object_ref(web_->webView())));
    const auto onMenu = +[](WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer data) -> gboolean {
        const auto self = static_cast<Watch*>(data)->controller.lock();
        if (!self || !self->web_ || self->web_->webView() != view) return false;
        runGuarded([&] { self->rebuildContextMenu(menu); }, "context menu");
        return false;
    };
    const auto onDismissed = +[](WebKitWebView*, gpointer data) {
        // After the chosen item ran: it may still read what the click hit.
        if (const auto self = static_cast<Watch*>(data)->controller.lock()) {
            self->services_->mainQueue.post([weak = std::weak_ptr(self)] {
                if (const auto self = weak.lock()) {
                    self->contextImage_.reset();
                    self->contextClick_.reset();
                }
            });
        }
    };
    watch->menu = g_signal_connect(web_->webView(), "context-menu", G_CALLBACK(onMenu), watch.get());
    watch->dismissed = g_signal_connect(web_->webView(), "context-menu-dismissed", G_CALLBACK(onDismissed), watch.get());
    menuWatch_ = watch;
    watchDrops();
}

void EditorController::rebuildContextMenu(WebKitContextMenu* menu) {
    // Where the click was, in view coordinates, for Look Up.
    menuPoint_.reset();
    if (GdkEvent* event = webkit_context_menu_get_event(menu)) {
        double x = 0, y = 0;
        GtkNative* native = gtk_widget_get_native(web_->widget());
        if (native && gdk_event_get_position(event, &x, &y)) {
            double nx = 0, ny = 0;
            gtk_native_get_surface_transform(native, &nx, &ny);
            double vx = 0, vy = 0;
            if (gtk_widget_translate_coordinates(GTK_WIDGET(native), web_->widget(), x - nx, y - ny, &vx, &vy))
                menuPoint_.emplace(vx, vy);
        }
    }

    // WebKit's items, kept alive while the menu is rebuilt.
    std::vector<GObjectPtr<WebKitContextMenuItem>> original;
    std::vector<MenuEntry> webkit;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        const std::size_t index = original.size();
        original.emplace_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
        if (webkit_context_menu_item_is_separator(item)) {
            webkit.push_back(MenuEntry::separator());
        } else {
            webkit.push_back(MenuEntry::webkit(index, stockOf(item), webkit_context_menu_item_get_submenu(item) != nullptr));
        }
    }

    ContextFacts facts;
    facts.hasController = true;
    facts.attached = attached_;
    facts.now = services_->clock.now();
    if (contextClick_) {
        const auto& c = *contextClick_;
        facts.report = ContextReport{c.at, c.table, c.link, c.code, c.selection};
    }
    const auto enabled = [&](const char* id) {
        const auto found = commands_.find(id);
        if (found == commands_.end()) return false;
        const auto flag = found->second.find("enabled");
        return flag != found->second.end() && flag->second;
    };
    facts.tableCommands = enabled("tableAddRowBelow");
    facts.codeCommands = enabled("copyCode");
    facts.linkCommands = enabled("openLink");
    facts.selection = selection_.anchor != selection_.head;

    const auto menubar = services_->application ? services_->application->get_menubar() : Glib::RefPtr<Gio::MenuModel>();
    GMenuModel* bar = menubar ? menubar->gobj() : nullptr;
    auto items = mainMenuItems(bar, services_->defaults.get(keys::aiEnabled));
    if (services_->hooks.imageMenuItems) items.image = services_->hooks.imageMenuItems(*this);
    // Without a preview Look Up would do nothing.
    items.lookUp = static_cast<bool>(services_->hooks.previewLink);
    const auto composed = ContextMenuModel::compose(std::move(webkit), facts, items);

    // Each added item gets an action of its own whose enabled state is decided now.
    GActionGroup* windowActions = window_ ? G_ACTION_GROUP(window_->gtkWindow().gobj()) : nullptr;
    const auto rules = commandFacts();
    const auto isEnabled = [&](const MenuEntry& e) {
        const std::string name = e.action.rfind("win.", 0) == 0 ? e.action.substr(4) : e.action;
        if (services_->hooks.itemEnabled) return services_->hooks.itemEnabled(*this, name, e.target);
        if (!windowActions || !g_action_group_has_action(windowActions, name.c_str()) ||
            !g_action_group_get_action_enabled(windowActions, name.c_str()))
            return false;
        // Editor commands follow the menu rules, as their menu items do.
        if (name == "tovraCommand") return CommandRules::command(e.target, rules).enabled;
        return true;
    };
    int serial = 0;
    std::function<WebKitContextMenuItem*(const MenuEntry&)> build = [&](const MenuEntry& e) -> WebKitContextMenuItem* {
        switch (e.kind) {
        case MenuEntry::Kind::Separator: return webkit_context_menu_item_new_separator();
        case MenuEntry::Kind::WebKit: return original[e.index].get();
        case MenuEntry::Kind::Submenu: {
            WebKitContextMenu* sub = webkit_context_menu_new();
            for (const auto& child : e.children) webkit_context_menu_append(sub, build(child));
            return webkit_context_menu_item_new_with_submenu(e.title.c_str(), sub);
        }
        case MenuEntry::Kind::Command: break;
        }
        const std::string name = "tovra-context-" + std::to_string(serial++);
        GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
        g_simple_action_set_enabled(action, isEnabled(e));
        g_signal_connect_data(action, "activate", G_CALLBACK(activate), new Activation{weak_from_this(), e.action, e.target},
                              [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
        WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), e.title.c_str(), nullptr);
        g_object_unref(action);
        return item;
    };
    webkit_context_menu_remove_all(menu);
    for (const auto& entry : composed) webkit_context_menu_append(menu, build(entry));
}

void EditorController::lookUpLink() {
    if (!attached_ || !menuPoint_) return;
    const double zoom = pageZoom();
    const auto [x, y] = *menuPoint_;
    call("link.at", {{"x", x / zoom}, {"y", y / zoom}}, [weak = weak_from_this(), zoom](const BridgeResult& result) {
        const auto self = weak.lock();
        if (!self || !result.ok() || !result.value().is_object() || !self->services_->hooks.previewLink) return;
        const json* href = bridgeField(result.value(), "href");
        const json* rect = bridgeField(result.value(), "rect");
        if (!href || !href->is_string() || !rect || !rect->is_object()) return;
        std::array<double, 4> box{};
        const char* keys[] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i) {
            const json* value = bridgeField(*rect, keys[i]);
            if (!value || !value->is_number()) return;
            box[i] = value->get<double>() * zoom;
        }
        box[2] = std::max(box[2], 1.0);
        self->services_->hooks.previewLink(self, href->get<std::string>(), box);
    });
}

void EditorController::installViewActions(EditorWindow& window) {
    auto& gtk = window.gtkWindow();
    if (gtk.lookup_action("lookUpLink")) return;
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    struct Command {
        const char* name;
        void (EditorController::*run)();
    };
    static constexpr Command kCommands[] = {
        {"lookUpLink", &EditorController::lookUpLink},
    };
    for (const auto& command : kCommands) {
        gtk.add_action(command.name, [weak, run = command.run] {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) ((*controller).*run)();
        });
    }
}

}  // namespace tovra
