// WindowToolbar.hpp - what the window's toolbar asks of the current tab: the toolbar made in the
// title row, its editor commands, the headings menu, its items' enabled state, the count line
// under the title and the list's edge.
#pragma once

#include <cstdint>
#include <string>

#include <giomm/menu.h>

namespace tovra {

class EditorController;
struct CommandFacts;

/// Main thread only. Owned by its controller, which it refers to for the window, the document
/// and the services. The toolbar widget itself is the window's (one per window); this is the tab's
/// side of it.
class WindowToolbar {
public:
    explicit WindowToolbar(EditorController& controller);
    WindowToolbar(const WindowToolbar&) = delete;
    WindowToolbar& operator=(const WindowToolbar&) = delete;

    /// The target of the headings menu's check mark while no heading holds the caret.
    static constexpr std::uint64_t kNoHeading = UINT64_MAX;

    /// Makes the window's title row and, unless another tab made it, its toolbar.
    void build();
    /// A click on the toolbar item `item` that stands for an editor command.
    void toolbarCommand(const std::string& item);
    /// The headings of the document, indented by nesting, the caret's heading checked; or a
    /// disabled "No Headings".
    Glib::RefPtr<Gio::Menu> headingsMenu();
    /// Sets the count line under the window's title, when this is the current tab; or the
    /// notes list's title and count while the window shows its list and no real document.
    void refreshSubtitle();
    /// Enables the toolbar's items by the menu rules.
    void validate(const CommandFacts& facts);
    /// The seam between the notes list and the text follows the list column: shown while the
    /// list is, and while it slides out. After every change of the columns.
    void updateListEdge();

private:
    EditorController& c_;
};

}  // namespace tovra
