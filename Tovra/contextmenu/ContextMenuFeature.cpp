// ContextMenuFeature.cpp - WebKit's context menu rebuilt for what the right click hit, the Look
// Up item that stands in for the look-up gesture, what the page reports of the click, and the
// image renames the window offered.
#include "contextmenu/ContextMenuFeature.hpp"

#include <fcntl.h>
#include <gtkmm.h>
#include <stdio.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "ai/AICommands.hpp"
#include "contextmenu/ContextMenuModel.hpp"
#include "contextmenu/PageDrops.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/QuietFiles.hpp"
#include "editor/ImageMenuSource.hpp"
#include "editor/LinkPreviews.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "platform/CHandle.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/WeakClosure.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra {

namespace {

// Owns one GObject reference and gives it up with g_object_unref, so a borrowed pointer needs a
// g_object_ref before it is put in one.
template <class T> using GObjectPtr = CHandle<T, g_object_unref>;

// A missing field and one that isn't a string both read as empty, so a malformed request ends in
// an ordinary refusal in imageRename.
std::string text(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Only these three stock actions are told apart for the menu model. The rest count as Other but
// can still be put back, because entries refer to WebKit's items by index.
MenuEntry::Stock stockOf(WebKitContextMenuItem* item) {
    switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return MenuEntry::Stock::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return MenuEntry::Stock::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU: return MenuEntry::Stock::FontMenu;
    default: return MenuEntry::Stock::Other;
    }
}

}  // namespace

ContextMenuFeature::ContextMenuFeature(WindowContext& context)
    : WindowFeature(context), drops_(std::make_unique<PageDrops>(context)) {
    context.provide<RenameOffers>(*this);
}

// Defined here, where PageDrops is a complete type, as the unique_ptr needs in order to delete it.
ContextMenuFeature::~ContextMenuFeature() = default;

std::shared_ptr<WindowFeature> makeContextMenu(WindowContext& context) {
    return std::make_shared<ContextMenuFeature>(context);
}

// The handlers hold the feature weakly, so a registration that outlives it does nothing. The lock
// keeps the feature alive for the length of the call.
void ContextMenuFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    const auto weak = weakFrom(this);
    actions.add_action("lookUpLink", [weak] {
        if (const auto self = weak.lock()) self->lookUpLink();
    });
    kinds.on(PageKind::imageRename, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->imageRename(message);
    });
    kinds.on(PageKind::imageContext, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->contextClicked(message);
    });
}

void ContextMenuFeature::viewInstalled() { watchViewInput(); }

// Forgets the last click so that its table, link or image doesn't shape a later menu. Rename
// offers are kept.
void ContextMenuFeature::retargeted() {
    contextImage_.reset();
    contextClick_.reset();
}

// Reports the last click only while it is younger than kContextClickFresh; at exactly that age it
// no longer counts. The alt and embed flags are left out, as they go only to the image menu items.
void ContextMenuFeature::addFacts(CommandFacts& facts) const {
    if (contextClick_ && context().services().clock.now() - contextClick_->at < kContextClickFresh) {
        const auto& click = *contextClick_;
        facts.freshClick = CommandFacts::Click{click.table, click.link, click.inlineLink, click.code, click.selection};
    }
}

// Stores what the page says was hit, for rebuildContextMenu and addFacts to read later. The image
// and the click get the same clock reading, so their times agree.
void ContextMenuFeature::contextClicked(const BridgeMessage& message) {
    const auto& payload = message.payload;
    const auto now = context().services().clock.now();
    const json* src = bridgeField(payload, "src");
    if (src && src->is_string()) {
        contextImage_.emplace(src->get<std::string>(), now);
    } else {
        // A click off any image must clear the previous one, or the next menu would still pass it
        // to the image items.
        contextImage_.reset();
    }
    // Filled by position: the values must stay in the order of ContextClick's fields. Most are
    // flags of the same kind, so a swap would compile and mix up their meanings.
    contextClick_ = ContextClick{now,
                                 bridgeFlag(payload, "table"),
                                 bridgeFlag(payload, "link"),
                                 bridgeFlag(payload, "inlineLink"),
                                 bridgeFlag(payload, "code"),
                                 bridgeFlag(payload, "selection"),
                                 bridgeFlag(payload, "alt"),
                                 bridgeFlag(payload, "embed")};
    message.reply(json::object());
}

// Records which file is meant at the time of the offer. If it can't be identified, no offer is
// made, and the page's request for it is refused later.
void ContextMenuFeature::offerRename(const fs::path& from, const fs::path& to) {
    if (const auto id = FileIdentity::of(from)) offerRename(from, to, *id);
}

// Offers stay in the list after use, so one entry serves the rename, its undo and a repeat of
// either.
void ContextMenuFeature::offerRename(const fs::path& from, const fs::path& to, const FileIdentity& identity) {
    renameOffers_.push_back({from, to, identity});
}

// Checks the offer, then the file's identity, then whether there is anything to move, and replies
// exactly once on each path. An empty object means success and an "error" field means failure.
void ContextMenuFeature::imageRename(const BridgeMessage& message) {
    const fs::path from = text(message.payload, "from");
    const fs::path to = text(message.payload, "to");
    // Only a rename this window offered, or its undo: a page must not move other files.
    const auto offer = std::find_if(renameOffers_.begin(), renameOffers_.end(), [&](const RenameOffer& o) {
        // An offer of a.png to b.png allows a.png to b.png and b.png to a.png, but not a.png to
        // c.png. Paths aren't normalised here, so img/./a.png doesn't match an offer for
        // img/a.png.
        return (o.from == from && o.to == to) || (o.from == to && o.to == from);
    });
    if (from.empty() || offer == renameOffers_.end()) {
        g_warning("image rename not offered to the page: refused");
        message.reply(json{{"error", "refused"}});
        return;
    }
    const auto fail = [&](const std::string& error) {
        context().presentError(error);
        message.reply(json{{"error", error}});
    };
    // The name may now belong to another file than the one offered. A file that can't be
    // identified any more stops here too. An undo checks the renamed file against the same
    // recorded identity.
    if (FileIdentity::of(from) != offer->identity) {
        return fail(Localization::format("“%@” is now a different file, so it wasn’t renamed.",
                                         {validUtf8(from.filename().string())}));
    }
    // Nothing to move counts as success. Without this, RENAME_NOREPLACE would fail because the
    // target, being the file itself, exists.
    if (from.lexically_normal() == to.lexically_normal()) return message.reply(json::object());
    // Through the file operations where there are some: never while links are rewritten.
    if (auto* files = context().services().offers->find<QuietFiles>()) {
        if (const auto failure = files->moveQuietly(from, to)) return fail(*failure);
        return message.reply(json::object());
    }
    // Never over another file, even one that appears meanwhile.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        return fail(Localization::format("“%@” couldn’t be renamed: %@",
                                         {validUtf8(from.filename().string()), g_strerror(error)}));
    }
    message.reply(json::object());
}

void ContextMenuFeature::takeBackKeyboard() {
    const auto& web = context().web();
    if (!web) return;
    // GTK can leave the window's focus in the closed menu (after an item of a submenu), where
    // keys reach neither the page nor the window's shortcuts: Ctrl+Z did nothing. The page
    // takes it back; focus that a chosen item moved elsewhere stays there.
    GtkWidget* view = GTK_WIDGET(web->webView());
    GtkRoot* root = gtk_widget_get_root(view);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    // Acts only on focus that is inside the view, isn't the view itself and is no longer mapped,
    // as in a closed menu. Focus in another part of the window fails the ancestor test and is left
    // alone.
    if (focus && focus != view && gtk_widget_is_ancestor(focus, view) && !gtk_widget_get_mapped(focus))
        gtk_widget_grab_focus(view);
}

void ContextMenuFeature::watchViewInput() {
    const auto& web = context().web();
    if (!web) return;
    // Keeps the view alive until both handlers are disconnected, even if the window has moved on
    // to another view. The destructor's body runs before the view member lets go of its reference.
    struct Watch {
        GObjectPtr<WebKitWebView> view;
        gulong menu = 0, dismissed = 0;
        ~Watch() {
            g_signal_handler_disconnect(view.get(), menu);
            g_signal_handler_disconnect(view.get(), dismissed);
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->view.reset(WEBKIT_WEB_VIEW(g_object_ref(web->webView())));
    watch->menu = connectWeak(web->webView(), "context-menu", weakFrom(this),
        [](ContextMenuFeature& self, WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult*) -> gboolean {
            const auto& web = self.context().web();
            // A signal from a view that is no longer this window's leaves that menu as it is.
            // Returning false lets WebKit show the menu; true would suppress it.
            if (!web || web->webView() != view) return false;
            runGuarded([&] { self.rebuildContextMenu(menu); }, "context menu");
            return false;
        });
    watch->dismissed = connectWeak(web->webView(), "context-menu-dismissed", weakFrom(this),
        [](ContextMenuFeature& self, WebKitWebView*) {
            // After the chosen item ran: it may still read what the click hit.
            self.context().services().mainQueue.post([weak = self.weakFrom(&self)] {
                if (const auto self = weak.lock()) {
                    self->contextImage_.reset();
                    self->contextClick_.reset();
                    self->takeBackKeyboard();
                }
            });
        });
    // Replacing the stored watch destroys the previous one and disconnects its handlers, so a
    // second call doesn't leave the feature listening twice.
    menuWatch_ = watch;
    drops_->watchDrops();
}

// Turns WebKit's items into plain entries, gathers the facts and the extra items, lets
// ContextMenuModel arrange them, then empties the menu and refills it from the result.
void ContextMenuFeature::rebuildContextMenu(WebKitContextMenu* menu) {
    const auto& web = context().web();
    const auto& services = context().services();
    // Where the click was, in view coordinates, for Look Up.
    menuPoint_.reset();
    // The point was cleared first, so without an event, a position or a translation it stays empty
    // and lookUpLink does nothing.
    if (GdkEvent* event = webkit_context_menu_get_event(menu)) {
        double x = 0, y = 0;
        GtkNative* native = gtk_widget_get_native(web->widget());
        if (native && gdk_event_get_position(event, &x, &y)) {
            double nx = 0, ny = 0;
            // The event's position is relative to the surface, the widget's to its own origin.
            // With a transform of (12, 10), an event at (212, 110) is at (200, 100) in the native
            // widget, which is then translated to the view.
            gtk_native_get_surface_transform(native, &nx, &ny);
            double vx = 0, vy = 0;
            if (gtk_widget_translate_coordinates(GTK_WIDGET(native), web->widget(), x - nx, y - ny, &vx, &vy))
                menuPoint_.emplace(vx, vy);
        }
    }

    // WebKit's items, kept alive while the menu is rebuilt.
    std::vector<GObjectPtr<WebKitContextMenuItem>> original;
    std::vector<MenuEntry> webkit;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        const std::size_t index = original.size();
        // The extra reference keeps the item alive through webkit_context_menu_remove_all.
        // Separators take an index too: in Copy, separator, Paste, the index of Paste is 2.
        original.emplace_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
        if (webkit_context_menu_item_is_separator(item)) {
            webkit.push_back(MenuEntry::separator());
        } else {
            webkit.push_back(MenuEntry::webkit(index, stockOf(item), webkit_context_menu_item_get_submenu(item) != nullptr));
        }
    }

    const auto rules = context().facts().commandFacts();
    ContextFacts facts;
    facts.hasController = true;
    facts.attached = context().facts().attached();
    facts.now = services.clock.now();
    // The click is passed on whatever its age, with its time beside facts.now, unlike in addFacts,
    // which drops an old one itself.
    if (contextClick_) {
        const auto& c = *contextClick_;
        facts.report = ContextReport{c.at, c.table, c.link, c.code, c.selection};
    }
    // A missing command table, command or "enabled" flag counts as disabled.
    const auto enabled = [&](const char* id) {
        if (!rules.commands) return false;
        const auto found = rules.commands->find(id);
        if (found == rules.commands->end()) return false;
        const auto flag = found->second.find("enabled");
        return flag != found->second.end() && flag->second;
    };
    facts.tableCommands = enabled("tableAddRowBelow");
    facts.codeCommands = enabled("copyCode");
    facts.linkCommands = enabled("openLink");
    facts.selection = rules.selection;

    // The menus themselves: the application's menu bar may show their titles alone for a while.
    const auto menubar = services.menus         ? services.menus
                         : services.application ? services.application->get_menubar()
                                                : Glib::RefPtr<Gio::MenuModel>();
    // Borrowed from menubar, which must stay in scope while bar is used. It is null when there is
    // no menu to read.
    GMenuModel* bar = menubar ? menubar->gobj() : nullptr;
    // The AI rows follow the action files, which may have changed since the menus were filled.
    if (auto* ai = services.offers->find<AICommands>()) ai->refreshAiActions();
    auto items = mainMenuItems(bar, services.defaults.get(keys::aiEnabled));
    if (auto* images = context().find<ImageMenuSource>()) {
        std::optional<ImageMenuSource::Click> click;
        if (contextClick_) click = ImageMenuSource::Click{contextClick_->at, contextClick_->alt, contextClick_->embed};
        items.image = images->contextImageItems(contextImage_, click);
    }
    // Without a preview Look Up would do nothing.
    items.lookUp = context().find<LinkPreviews>() != nullptr;
    const auto composed = ContextMenuModel::compose(std::move(webkit), facts, items);

    // Each added item gets an action of its own whose enabled state is decided now.
    Gtk::ApplicationWindow* window = context().gtkWindow();
    GActionGroup* windowActions = window ? G_ACTION_GROUP(window->gobj()) : nullptr;
    // "win.tovraCommand" is looked up as "tovraCommand", since the window's action group holds
    // names without the prefix. With no window, or no such action, the item is disabled.
    const auto isEnabled = [&](const MenuEntry& e) {
        const std::string name = e.action.rfind("win.", 0) == 0 ? e.action.substr(4) : e.action;
        if (!windowActions || !g_action_group_has_action(windowActions, name.c_str()) ||
            !g_action_group_get_action_enabled(windowActions, name.c_str()))
            return false;
        // Editor commands follow the menu rules, as their menu items do.
        if (name == "tovraCommand") return CommandRules::command(e.target, rules).enabled;
        return true;
    };
    // Gives each added item's action a distinct name within this menu: tovra-context-0,
    // tovra-context-1 and so on, submenus included.
    int serial = 0;
    // A std::function because it calls itself for the children of a submenu.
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
        // What the item does when chosen: the window action, with its target.
        connectWeak(action, "activate", weakFrom(this),
                    [action = e.action, target = e.target](ContextMenuFeature& self, GSimpleAction*, GVariant*) {
                        // The window is fetched again when the item is chosen, as it may have gone
                        // since the menu was built.
                        Gtk::ApplicationWindow* window = self.context().gtkWindow();
                        if (!window) return;
                        GtkWidget* widget = GTK_WIDGET(window->gobj());
                        // An empty target means the action is activated without a parameter.
                        GVariant* value = target.empty() ? nullptr : g_variant_new_string(target.c_str());
                        gtk_widget_activate_action_variant(widget, action.c_str(), value);
                    });
        WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), e.title.c_str(), nullptr);
        // The menu item holds its own reference to the action, so the one from its creation is
        // dropped here.
        g_object_unref(action);
        return item;
    };
    // The old items are removed only after the new order is known. Those the model left out are
    // let go when original goes out of scope.
    webkit_context_menu_remove_all(menu);
    for (const auto& entry : composed) webkit_context_menu_append(menu, build(entry));
}

// Asks the page which link lies at the remembered click and shows its preview when the answer
// comes. It needs an attached page and a point from the last rebuild.
void ContextMenuFeature::lookUpLink() {
    if (!context().facts().attached() || !menuPoint_) return;
    const double zoom = context().facts().pageZoom();
    const auto [x, y] = *menuPoint_;
    // The view's coordinates are divided by the zoom to get the page's: at zoom 2, (300, 120) is
    // asked for as (150, 60).
    context().call(PageKind::linkAt, {{"x", x / zoom}, {"y", y / zoom}}, [weak = weakFrom(this)](const BridgeResult& result) {
        const auto self = weak.lock();
        auto* previews = self ? self->context().find<LinkPreviews>() : nullptr;
        // The answer comes later, when the feature or the previews may be gone. A failed call, or
        // an answer without both a link and its rectangle, shows nothing.
        if (!previews || !result.ok() || !result.value().is_object()) return;
        const json* href = bridgeField(result.value(), "href");
        const json* rect = bridgeField(result.value(), "rect");
        if (!href || !href->is_string() || !rect || !rect->is_object()) return;
        previews->previewLink(href->get<std::string>(), self->context().popovers().viewRect(*rect, 1));
    });
}

}  // namespace tovra
