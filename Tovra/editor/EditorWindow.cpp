// EditorWindow.cpp - a GTK application window with a header bar and a notebook of tabs.
#include "editor/EditorWindow.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <map>

#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/InputWatch.hpp"
#include "editor/MenuItems.hpp"
#include "editor/WindowActions.hpp"
#include "editor/WindowOrder.hpp"
#include "editor/WindowTabs.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/WeakClosure.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "shell/Announce.hpp"
#include "shell/Localization.hpp"
#include "ui/KeyboardFocus.hpp"
#include "ui/WindowPlacement.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

struct EditorWindow::Tab {
    std::weak_ptr<EditorController> controller;
    Gtk::Label* title = nullptr;
    sigc::connection visibility;
};

struct EditorWindow::Widgets {
    Gtk::ApplicationWindow window;
    Gtk::Overlay overlay;
    Gtk::Box content{Gtk::Orientation::VERTICAL};
    // Out of sight but not hidden: a hidden widget is not offered to assistive technologies.
    GtkLabel* announcer = nullptr;  // owned by the overlay
    Gtk::Popover* allTabs = nullptr;
    Gtk::Notebook notebook;
    Gtk::Button newTab;
    Gtk::HeaderBar* titleRow = nullptr;
    std::unique_ptr<EditorToolbar> toolbar;
    std::unique_ptr<WindowActions> featureActions;
    std::map<const Gtk::Widget*, Tab> tabs;
    bool closing = false;
    // Disconnected before the widgets go: tearing the notebook down emits its signals.
    std::vector<sigc::connection> connections;
    ScopedTimer resized;
};

namespace {

bool isInput(GdkEventType type) {
    switch (type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE:
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_MOTION_NOTIFY:
        case GDK_SCROLL:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
        case GDK_TOUCH_END:
        case GDK_TOUCHPAD_SWIPE:
        case GDK_TOUCHPAD_PINCH:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::shared_ptr<EditorWindow> EditorWindow::create(std::shared_ptr<const EditorServices> services) {
    auto window = std::make_shared<EditorWindow>(Passkey{}, std::move(services));
    window->build();
    return window;
}

EditorWindow::EditorWindow(Passkey, std::shared_ptr<const EditorServices> services)
    : services_(std::move(services)), widgets_(std::make_unique<Widgets>()) {}

EditorWindow::~EditorWindow() {
    for (auto& connection : widgets_->connections) connection.disconnect();
    if (auto* popover = std::exchange(widgets_->allTabs, nullptr)) popover->unparent();
    for (auto& [page, tab] : widgets_->tabs) tab.visibility.disconnect();
    widgets_->tabs.clear();
}

Gtk::ApplicationWindow& EditorWindow::gtkWindow() const { return widgets_->window; }

void EditorWindow::build() {
    auto& w = *widgets_;
    w.window.set_default_size(kWindowWidth, kWindowHeight);
    // GTK leaves the application's menu bar out of its windows by default. The desktop's own
    // menu bar still wins: GTK drops ours while gtk-shell-shows-menubar is set.
    w.window.set_show_menubar(true);
    w.notebook.set_show_tabs(false);
    w.notebook.set_show_border(false);
    w.notebook.set_scrollable(true);
    w.newTab.set_icon_name("tab-new-symbolic");
    w.newTab.set_has_frame(false);
    w.newTab.set_tooltip_text(Localization::title("New Tab"));
    w.newTab.signal_clicked().connect([this] {
        if (const auto controller = current()) controller->windowTabs().newWindowForTab();
    });
    w.notebook.set_action_widget(&w.newTab, Gtk::PackType::END);
    w.notebook.set_vexpand(true);
    w.content.append(w.notebook);
    w.overlay.set_child(w.content);
    // GTK 4.8 has no announcement request: a status label is the nearest thing to a live
    // region, and a screen reader hears its text change. Made in C, as its role can only be
    // given when the label is made.
    auto* announcer = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
    w.announcer = GTK_LABEL(announcer);
    gtk_widget_set_opacity(announcer, 0);
    gtk_widget_set_can_target(announcer, false);
    gtk_widget_set_can_focus(announcer, false);
    gtk_widget_set_halign(announcer, GTK_ALIGN_START);
    gtk_widget_set_valign(announcer, GTK_ALIGN_END);
    gtk_label_set_ellipsize(w.announcer, PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(w.announcer, 1);
    gtk_overlay_add_overlay(w.overlay.gobj(), announcer);
    w.window.set_child(w.overlay);
    w.connections.push_back(Announce::signalSaid().connect([this](const Announce::Announcement& said) {
        auto& window = widgets_->window;
        const bool ours =
            said.from ? gtk_widget_get_root(said.from->gobj()) == GTK_ROOT(window.gobj()) : window.is_active();
        if (ours) announce(said.text);
    }));
    // The tab bar of single-tab windows follows the setting.
    w.connections.push_back(services_->defaults.signalChanged().connect([this] { tabsChanged(); }));

    w.connections.push_back(w.notebook.signal_switch_page().connect([this](Gtk::Widget*, guint) {
        const auto controller = current();
        if (controller) gtkWindow().set_title(controller->title());
        if (!visible()) return;
        // GTK gives the keyboard of the tab brought to the front to the first widget in it that
        // takes one (a search field, a part inside the web view), where typed keys go astray:
        // the tab's page takes them.
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow().gobj()));
        if (controller && controller->web() &&
            (!focus || gtk_widget_is_ancestor(focus, GTK_WIDGET(widgets_->notebook.gobj()))))
            gtk_widget_grab_focus(controller->web()->widget());
        raiseCurrent();
    }));
    w.connections.push_back(w.window.property_is_active().signal_changed().connect([this] {
        if (!widgets_->window.is_active()) return;
        validateTabItems();
        raiseCurrent();
        // The menus are shared: another window titled them last, and Undo must name what this
        // window's Ctrl+Z undoes.
        if (const auto controller = current()) controller->validateActions();
    }));
    w.connections.push_back(w.window.property_fullscreened().signal_changed().connect([this] { placeTitleRow(); }));
    // A text field taking or leaving the keyboard changes which commands may run; the menus
    // taking it leave the commands to the widget that had it.
    KeyboardFocus::follow(GTK_WINDOW(w.window.gobj()));
    w.connections.push_back(w.window.property_focus_widget().signal_changed().connect([this] {
        if (const auto controller = current()) controller->validateActions();
    }));
    // A window that closes leaves its size to the next one that opens.
    w.connections.push_back(w.window.property_visible().signal_changed().connect([this] {
        if (!widgets_->window.get_visible()) rememberFrame();
    }));
    // The size is kept with the window's restorable state: a drag of its edge, once it rests.
    const auto resized = [this] {
        widgets_->resized = ScopedTimer(services_->scheduler.after(services_->limits.resizeRest, [this] {
            if (const auto controller = current()) controller->invalidateRestorableState();
        }));
    };
    w.connections.push_back(w.window.property_default_width().signal_changed().connect(resized));
    w.connections.push_back(w.window.property_default_height().signal_changed().connect(resized));
    w.connections.push_back(w.window.property_maximized().signal_changed().connect(resized));
    // The window's close button closes every tab, each document deciding first; the window goes
    // with its last tab.
    w.connections.push_back(w.window.signal_close_request().connect(
        [this] {
            closeTabs(tabs());
            return true;
        },
        false));

    // Any key, pointer or touch input in the window, seen before the widgets handle it.
    if (const auto input = services_->input) {
        GtkEventController* watch = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(watch, GTK_PHASE_CAPTURE);
        connectWeak(watch, "event", std::weak_ptr<InputWatch>(input),
                    [](InputWatch& input, GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
                        if (isInput(gdk_event_get_event_type(event))) input.note();
                        return GDK_EVENT_PROPAGATE;
                    });
        gtk_widget_add_controller(GTK_WIDGET(w.window.gobj()), watch);
    }
    if (services_->application) services_->application->add_window(w.window);
}

void EditorWindow::makeTitleRow() {
    auto& w = *widgets_;
    if (w.titleRow) return;
    w.titleRow = Gtk::make_managed<Gtk::HeaderBar>();
    w.window.set_titlebar(*w.titleRow);
}

bool EditorWindow::hasTitleRow() const { return widgets_->titleRow != nullptr; }

void EditorWindow::setToolbar(std::unique_ptr<EditorToolbar> toolbar) {
    auto& w = *widgets_;
    if (w.toolbar || !toolbar) return;
    w.toolbar = std::move(toolbar);
    w.toolbar->setTitle(w.window.get_title());
    w.connections.push_back(w.window.property_title().signal_changed().connect([this] {
        if (widgets_->toolbar) widgets_->toolbar->setTitle(widgets_->window.get_title());
    }));
}

Gtk::HeaderBar* EditorWindow::titleRow() const { return widgets_->titleRow; }

EditorToolbar* EditorWindow::toolbar() const { return widgets_->toolbar.get(); }

WindowActions& EditorWindow::featureActions() const {
    auto& w = *widgets_;
    if (!w.featureActions) w.featureActions = std::make_unique<WindowActions>(G_ACTION_MAP(w.window.gobj()));
    return *w.featureActions;
}

void EditorWindow::placeTitleRow() {
    auto& w = *widgets_;
    if (!w.titleRow) return;
    // GTK hides the title row of a full-screen window; only focus mode asks for that. Otherwise
    // the row stays, at the top of the content.
    const bool inContent = w.window.is_fullscreen() && !services_->defaults.get(keys::focusMode);
    if (inContent == (w.titleRow->get_parent() == &w.content)) return;
    w.titleRow->reference();
    if (inContent) {
        w.window.unset_titlebar();
        w.content.prepend(*w.titleRow);
    } else {
        w.content.remove(*w.titleRow);
        w.window.set_titlebar(*w.titleRow);
    }
    w.titleRow->unreference();
}

void EditorWindow::addTab(Gtk::Widget& page, std::weak_ptr<EditorController> controller) {
    auto& w = *widgets_;
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_hexpand(true);
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_icon_name("window-close-symbolic");
    close->set_has_frame(false);
    close->set_tooltip_text(Localization::title("Close Tab"));
    close->signal_clicked().connect([controller] {
        if (const auto tab = controller.lock()) tab->windowTabs().userClosed();
    });
    label->append(*title);
    label->append(*close);
    // A tab joins a window on screen only when it is presented.
    if (visible()) page.set_visible(false);
    auto visibility = page.property_visible().signal_changed().connect([this] { tabsChanged(); });
    w.tabs[&page] = Tab{std::move(controller), title, visibility};
    w.notebook.append_page(page, *label);
    w.notebook.set_tab_reorderable(page, true);
    tabsChanged();
}

void EditorWindow::removeTab(Gtk::Widget& page) {
    auto& w = *widgets_;
    const auto found = w.tabs.find(&page);
    if (found == w.tabs.end()) return;
    found->second.visibility.disconnect();
    w.tabs.erase(found);
    w.notebook.remove_page(page);
    tabsChanged();
}

void EditorWindow::showTab(Gtk::Widget& page) {
    auto& w = *widgets_;
    page.set_visible(true);
    const int index = w.notebook.page_num(page);
    if (index >= 0) w.notebook.set_current_page(index);
    if (const auto* tab = tabOf(page)) {
        if (const auto controller = tab->controller.lock()) w.window.set_title(controller->title());
    }
}

void EditorWindow::hideTab(Gtk::Widget& page) { page.set_visible(false); }

bool EditorWindow::tabShown(const Gtk::Widget& page) const { return page.get_visible(); }

void EditorWindow::setTabTitle(Gtk::Widget& page, const std::string& title) {
    auto& w = *widgets_;
    const auto found = w.tabs.find(&page);
    if (found == w.tabs.end()) return;
    found->second.title->set_text(title);
    if (w.notebook.get_nth_page(w.notebook.get_current_page()) == &page) w.window.set_title(title);
}

const EditorWindow::Tab* EditorWindow::tabOf(const Gtk::Widget& page) const {
    const auto found = widgets_->tabs.find(&page);
    return found == widgets_->tabs.end() ? nullptr : &found->second;
}

std::vector<std::shared_ptr<EditorController>> EditorWindow::tabs() const {
    std::vector<std::shared_ptr<EditorController>> controllers;
    auto& notebook = widgets_->notebook;
    for (int i = 0; i < notebook.get_n_pages(); ++i) {
        const auto* page = notebook.get_nth_page(i);
        const auto* tab = page ? tabOf(*page) : nullptr;
        if (!tab || !page->get_visible()) continue;
        if (auto controller = tab->controller.lock()) controllers.push_back(std::move(controller));
    }
    return controllers;
}

std::shared_ptr<EditorController> EditorWindow::current() const {
    auto& notebook = widgets_->notebook;
    const auto* page = notebook.get_nth_page(notebook.get_current_page());
    const auto* tab = page ? tabOf(*page) : nullptr;
    return tab ? tab->controller.lock() : nullptr;
}

bool EditorWindow::tabBarShown() const { return widgets_->notebook.get_show_tabs(); }

void EditorWindow::toggleTabBar() {
    if (tabs().size() != 1) return;
    services_->defaults.set(keys::showTabBar, !tabBarShown());
}

void EditorWindow::showAllTabs() {
    auto& w = *widgets_;
    const auto shown = tabs();
    if (shown.size() < 2) return;
    if (w.allTabs) w.allTabs->popdown();
    auto* list = Gtk::make_managed<Gtk::ListBox>();
    list->set_selection_mode(Gtk::SelectionMode::SINGLE);
    list->set_activate_on_single_click(true);
    const auto front = current();
    std::vector<std::weak_ptr<EditorController>> rows;
    for (const auto& controller : shown) {
        auto* label = Gtk::make_managed<Gtk::Label>(controller->title());
        label->set_halign(Gtk::Align::START);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_max_width_chars(48);
        label->set_margin(6);
        list->append(*label);
        if (controller == front) list->select_row(*list->get_row_at_index(static_cast<int>(rows.size())));
        rows.push_back(controller);
    }
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*list);
    popover->set_parent(w.notebook);
    popover->set_position(Gtk::PositionType::BOTTOM);
    // Under the middle of the tab bar.
    const Gdk::Rectangle top(w.notebook.get_width() / 2, 0, 1, 1);
    popover->set_pointing_to(top);
    list->signal_row_activated().connect([popover, rows](Gtk::ListBoxRow* row) {
        const auto at = row ? row->get_index() : -1;
        popover->popdown();
        if (at < 0 || static_cast<std::size_t>(at) >= rows.size()) return;
        if (const auto controller = rows[at].lock()) controller->present();
    });
    popover->signal_closed().connect([this, popover] {
        // Ended already, or going with the window.
        if (widgets_->allTabs != popover) return;
        widgets_->allTabs = nullptr;
        // Unparented on a later turn: the popover is still inside its own signal here.
        Glib::signal_idle().connect_once([popover] { popover->unparent(); });
    });
    w.allTabs = popover;
    popover->popup();
    list->grab_focus();
}

Gtk::Popover* EditorWindow::allTabs() const { return widgets_->allTabs; }

GtkLabel* EditorWindow::announcer() const { return widgets_->announcer; }

void EditorWindow::announce(const std::string& text) {
    auto* label = widgets_->announcer;
    // The same text again is still news: clearing it first makes the change heard.
    if (text == gtk_label_get_text(label)) gtk_label_set_text(label, "");
    gtk_label_set_text(label, text.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
}

bool EditorWindow::visible() const { return widgets_->window.get_visible(); }

void EditorWindow::present() {
    auto& window = widgets_->window;
    // gtkmm takes a window that hides out of its application; shown again without it, the window
    // would have no menus, keys or title-bar buttons that work.
    if (services_->application && !window.get_application()) services_->application->add_window(window);
    services_->mark("window front");
    if (!visible()) applyOpeningFrame();
    window.present();
    services_->mark("window front done");
    raiseCurrent();
}

WindowFrame EditorWindow::frame() const {
    auto& window = widgets_->window;
    // GTK keeps the size the window has when not maximised as its default size.
    int width = 0, height = 0;
    window.get_default_size(width, height);
    return {width, height, window.is_maximized()};
}

void EditorWindow::setOpeningFrame(const WindowFrame& frame) { openingFrame_ = frame; }

void EditorWindow::rememberFrame() const {
    tovra::rememberFrame(services_->defaults, frame());
}

void EditorWindow::applyOpeningFrame() {
    auto& window = widgets_->window;
    auto frame = std::exchange(openingFrame_, std::nullopt);
    if (!frame) frame = rememberedFrame(services_->defaults);
    int width = 0, height = 0;
    window.get_default_size(width, height);
    if (frame) {
        width = frame->width;
        height = frame->height;
    }
    WindowPlacement::setDefaultSize(window, width, height);
    if (frame && frame->maximized)
        window.maximize();
    else
        window.unmaximize();
}

void EditorWindow::tabsChanged() {
    auto& w = *widgets_;
    int shown = 0;
    for (int i = 0; i < w.notebook.get_n_pages(); ++i) {
        const auto* page = w.notebook.get_nth_page(i);
        shown += page && page->get_visible();
    }
    w.notebook.set_show_tabs(shown > 1 || (shown == 1 && services_->defaults.get(keys::showTabBar)));
    validateTabItems();
    if (shown == 0 && visible()) w.window.set_visible(false);
}

void EditorWindow::validateTabItems() {
    auto& w = *widgets_;
    const auto count = tabs().size();
    const auto enable = [&](const char* name, bool on) {
        if (const auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(w.window.lookup_action(name)))
            action->set_enabled(on);
    };
    enable("toggleTabBar", count == 1);
    enable("toggleTabOverview", count > 1);
    // The menus are the application's: the window in front titles them.
    if (!services_->application || w.window.is_active())
        MenuItems::retitle(services_->menus, "win.toggleTabBar",
                           Localization::title(tabBarShown() ? "Hide Tab Bar" : "Show Tab Bar"));
}

void EditorWindow::raiseCurrent() {
    if (const auto controller = current()) controller->tabRaised();
}

void EditorWindow::closeTabs(std::vector<std::shared_ptr<EditorController>> tabs) {
    auto& w = *widgets_;
    if (tabs.empty() || w.closing) return;
    std::weak_ptr<EditorController> front = current();
    if (!services_->offers->find<WindowOrder>()) return closeAnswered(tabs, front, true);
    w.closing = true;
    // Heard on a later turn, not inside the window's own signal; the tabs stay when the
    // application's windows went meanwhile.
    services_->mainQueue.post([weak = weak_from_this(), offers = services_->offers, tabs = std::move(tabs), front] {
        auto answer = [weak, tabs, front](bool closed) {
            if (const auto self = weak.lock()) self->closeAnswered(tabs, front, closed);
        };
        if (auto* order = offers->find<WindowOrder>())
            order->close(tabs, std::move(answer));
        else
            answer(false);
    });
}

bool EditorWindow::closing() const { return widgets_->closing; }

void EditorWindow::closeAnswered(const std::vector<std::shared_ptr<EditorController>>& tabs,
                                 const std::weak_ptr<EditorController>& front, bool closed) {
    widgets_->closing = false;
    if (closed) {
        for (const auto& tab : tabs) tab->windowTabs().tabClosed();
        return;
    }
    // The questions brought each unsaved tab to the front in turn.
    if (const auto tab = front.lock(); tab && tab->visible()) tab->present();
}

}  // namespace tovra
