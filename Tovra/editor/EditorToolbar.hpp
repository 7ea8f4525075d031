// EditorToolbar.hpp - the editor window's toolbar in its header bar, built from the stored item
// list and rebuilt when it changes, with the title and the count line in the middle.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sigc++/connection.h>

namespace Gtk {
class HeaderBar;
class Widget;
}  // namespace Gtk

namespace tovra {

class Defaults;
class EditorController;
struct CommandFacts;
struct EditorServices;

/// Main thread only; one per window. Its items act on the window's current tab.
class EditorToolbar {
public:
    /// The controller of the window's current tab, or null.
    using Current = std::function<std::shared_ptr<EditorController>()>;

    EditorToolbar(Gtk::HeaderBar& bar, const EditorServices& services, Current current);
    ~EditorToolbar();
    EditorToolbar(const EditorToolbar&) = delete;
    EditorToolbar& operator=(const EditorToolbar&) = delete;

    /// The stored item list, repaired (and stored back) when an earlier version wrote it; the
    /// defaults when none is stored or it is not a list of texts.
    static std::vector<std::string> storedItems(Defaults& defaults);
    /// The same without storing the repair back.
    static std::vector<std::string> shownItems(const Defaults& defaults);

    /// How an item a user may place looks: its icon (none for the spaces) and its English label.
    struct Look {
        std::string icon;
        std::string label;
    };
    /// Nothing for the items this toolbar draws nothing for (separators that track columns, the
    /// list edge, sharing) and for unknown ones.
    static std::optional<Look> look(std::string_view id);

    /// The identifiers of the items shown, in order.
    const std::vector<std::string>& items() const noexcept { return ids_; }
    /// The widget of the first item `id`, or null.
    Gtk::Widget* item(std::string_view id) const;
    /// Enables each item by the window's state.
    void validate(const CommandFacts& facts, bool aiAllowed);
    /// The window's title and the line under it (empty: none).
    void setTitle(const std::string& title);
    void setSubtitle(const std::string& subtitle);
    std::string subtitle() const;

private:
    struct Widgets;  // defined in EditorToolbar.cpp
    Gtk::Widget* build(const std::string& id, const EditorServices& services);
    /// Puts the items of `ids` in the header bar in place of those shown.
    void place(std::vector<std::string> ids);
    /// Follows a change of the stored list, made in this window or another.
    void settingsChanged();

    Gtk::HeaderBar& bar_;
    const EditorServices& services_;
    sigc::connection settingsWatch_;
    Current current_;
    std::vector<std::string> ids_;
    std::vector<std::pair<std::string, Gtk::Widget*>> widgets_;
    std::unique_ptr<Widgets> parts_;
};

}  // namespace tovra
