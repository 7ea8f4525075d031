// EditorWindow.hpp - the window editor controllers show in: GTK's own title row (its drag and
// double click included) over one tab per controller, the tab bar hidden while there is one
// unless the user asked for it. A controller's tab is built in the window it will show in: a
// web view is never moved to another window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/WindowFrame.hpp"

typedef struct _GtkLabel GtkLabel;

namespace Gtk {
class ApplicationWindow;
class HeaderBar;
class Popover;
class Widget;
}  // namespace Gtk

namespace tovra {

class WindowActions;

class EditorController;
class EditorToolbar;
struct EditorServices;

/// Main thread only. The controllers of its tabs hold it; it goes with the last of them.
class EditorWindow : public std::enable_shared_from_this<EditorWindow> {
    struct Passkey {};

public:
    /// A new window, not shown, of the application when the services name one.
    static std::shared_ptr<EditorWindow> create(std::shared_ptr<const EditorServices> services);

    EditorWindow(Passkey, std::shared_ptr<const EditorServices> services);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    Gtk::ApplicationWindow& gtkWindow() const;

    /// Puts GTK's header bar in the title row; once.
    void makeTitleRow();
    bool hasTitleRow() const;
    /// The window's toolbar in the title row, which shows the window's title; once.
    void setToolbar(std::unique_ptr<EditorToolbar> toolbar);
    Gtk::HeaderBar* titleRow() const;
    EditorToolbar* toolbar() const;
    /// The features' "win." actions, which act on the current tab's.
    WindowActions& featureActions() const;

    /// Adds `page` as the last tab, the tab of `controller`. In a window on screen the tab
    /// stays hidden until showTab.
    void addTab(Gtk::Widget& page, std::weak_ptr<EditorController> controller);
    /// Takes `page` out; the widget goes unless the caller holds a reference to it.
    void removeTab(Gtk::Widget& page);
    /// Shows the tab and makes it the current one.
    void showTab(Gtk::Widget& page);
    /// Hides the tab; the window too when no tab is left shown.
    void hideTab(Gtk::Widget& page);
    bool tabShown(const Gtk::Widget& page) const;
    void setTabTitle(Gtk::Widget& page, const std::string& title);

    /// The controllers of the shown tabs, in the tab bar's order.
    std::vector<std::shared_ptr<EditorController>> tabs() const;
    /// The controller of the current tab, or null.
    std::shared_ptr<EditorController> current() const;
    bool tabBarShown() const;
    /// Show Tab Bar / Hide Tab Bar, offered while the window has one tab: switches the tab bar
    /// of single-tab windows, every window's, and keeps the choice.
    void toggleTabBar();
    /// Show All Tabs, offered while the window has more than one: a popover listing the tabs,
    /// in which choosing one makes it the current tab.
    void showAllTabs();
    /// The popover of Show All Tabs while it is open, or null.
    Gtk::Popover* allTabs() const;
    /// The window's live region: a status label, out of sight, that holds the last
    /// announcement made from the window (or, with no element given, while it is active).
    GtkLabel* announcer() const;

    /// Whether the window is on screen.
    bool visible() const;
    /// Shows the window and makes it the active one. A window that was not on screen opens at
    /// its opening frame, else at the frame of the note window closed last, else at the size
    /// it was built with; never larger than the screen's work area.
    void present();

    /// The window's size and whether it is maximised, as it would be saved now.
    WindowFrame frame() const;
    /// The frame the window opens at the next time it shows: a restored one.
    void setOpeningFrame(const WindowFrame& frame);
    /// Keeps the window's frame as the one the next new window opens at; done on its own when
    /// the window closes.
    void rememberFrame() const;

    /// Closes `tabs` of this window together, as the user asked: they stay on screen while
    /// their documents decide, each asking about unsaved changes in turn, and go once all
    /// agreed. When one refuses, every one stays and the tab that was in front comes back to
    /// the front. A request while another is decided changes nothing.
    void closeTabs(std::vector<std::shared_ptr<EditorController>> tabs);
    /// Whether a close of tabs of this window is being decided.
    bool closing() const;

private:
    struct Widgets;  // defined in EditorWindow.cpp
    struct Tab;

    void build();
    const Tab* tabOf(const Gtk::Widget& page) const;
    void tabsChanged();
    /// Enables and titles the tab items by the shown tabs.
    void validateTabItems();
    void announce(const std::string& text);
    void placeTitleRow();
    void raiseCurrent();
    void closeAnswered(const std::vector<std::shared_ptr<EditorController>>& tabs,
                       const std::weak_ptr<EditorController>& front, bool closed);
    void applyOpeningFrame();

    std::shared_ptr<const EditorServices> services_;
    std::unique_ptr<Widgets> widgets_;
    std::optional<WindowFrame> openingFrame_;
};

}  // namespace tovra
