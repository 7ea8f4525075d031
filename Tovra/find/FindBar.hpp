// FindBar.hpp - the find bar at the top of the editor pane: the search field with its options
// and recent searches, navigation, the status of the page's search, and the replace row. The
// page finds, highlights and replaces; the bar sends it the query and the user's steps.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/PageKindTypes.hpp"

namespace Gtk {
class Box;
class Widget;
}  // namespace Gtk

namespace tovra {

class Defaults;

/// Main thread only. Its widgets live in the slot it is given.
class FindBar {
public:
    struct Hooks {
        /// Sends find.set, find.step or find.replace; the reply's find state comes back
        /// through update().
        std::function<void(ToPageKind kind, nlohmann::json payload)> find;
        /// The bar closed: the page is told and takes the keyboard back.
        std::function<void()> closed;
        /// Whether the document may be changed (replacing is offered only then).
        std::function<bool()> mayChange;
        /// Runs a change of the bar's rows as a change of the window's columns, so that the
        /// window shows the page only once it has drawn at its new height; without it the
        /// change is made at once.
        std::function<void(std::function<void()> change)> changeColumns;
    };

    /// The bar's height with the search row only, and with the replace row too.
    static constexpr int kHeight = 44;
    static constexpr int kHeightWithReplace = 80;

    FindBar(Gtk::Box& slot, Defaults& defaults, Hooks hooks);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    /// Opens the bar; `replace` adds the replace row, which an open bar keeps. The search
    /// field takes the keyboard with its text selected, and a text in it is searched again.
    void show(bool replace);
    /// Closes the bar and forgets the last find state.
    void close();
    bool shown() const noexcept { return shown_; }
    bool showsReplace() const noexcept { return showsReplace_; }

    /// Shows a find state ({"total", "current", "capped", "invalid"}).
    void update(const nlohmann::json& state);
    /// {"search", "caseSensitive", "wholeWord", "regexp", "replace"}.
    nlohmann::json query() const;
    /// Sends the query ("find.set").
    void sendQuery();

    std::string search() const;
    /// Sets the search field's text, which sends the query as typing does.
    void setSearch(const std::string& text);
    void setReplace(const std::string& text);
    /// Return in the search field: remembers the search and steps "next" or "previous".
    void navigate(bool backwards);
    /// Remembers the search, sends the query and then "find.replace" with `scope` ("one",
    /// "oneAndFind", "all"); nothing while the document may not change.
    void replace(const std::string& scope);
    /// Options by their menu tags: 1 match case, 2 whole words, 3 regular expression.
    void toggleOption(int tag);

    /// The status text now shown ("3 of 12").
    const std::string& statusText() const noexcept { return statusText_; }
    std::vector<std::string> recents() const;
    Gtk::Widget& searchField() const;
    /// The navigation buttons and the replace row's buttons are enabled.
    bool canNavigate() const;
    bool canReplace() const;

private:
    struct Widgets;  // defined in FindBar.cpp

    void build();
    void remember();
    void updateMenu();
    void layOut();
    /// layOut() through the window's column change.
    void applyLayout();

    Gtk::Box& slot_;
    Defaults& defaults_;
    Hooks hooks_;
    std::unique_ptr<Widgets> widgets_;
    bool caseSensitive_ = false, wholeWord_ = false, regexp_ = false;
    bool shown_ = false, showsReplace_ = false;
    std::string statusText_;
};

}  // namespace tovra
