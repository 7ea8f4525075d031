// WindowToolbar.hpp - what the window's toolbar asks of the current tab: the toolbar made in the
// title row, its editor commands, the headings menu, its items' enabled state, the count line
// under the title and the list's edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <giomm/menu.h>

namespace tovra {

class EditorPane;
class EditorWindow;
class MarkdownDocument;
class WindowColumns;
struct CommandFacts;
struct EditorServices;
struct PageSelection;

/// Main thread only. What the toolbar's side of a tab reads and runs of it; the tab's
/// controller answers.
class WindowToolbarHost {
public:
    virtual ~WindowToolbarHost() = default;
    /// Null before the window is built.
    virtual EditorWindow* window() const = 0;
    virtual bool isCurrentTab() const = 0;
    virtual const EditorServices& services() const = 0;
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    virtual PageSelection selection() const = 0;
    /// Null before the split is built.
    virtual EditorPane* editorPane() const = 0;
    virtual WindowColumns& windowColumns() const = 0;
    virtual const std::string& title() const = 0;
    virtual std::string countLine() const = 0;
    virtual void runCommand(const std::string& commandId) = 0;
};

/// Main thread only. Owned by its tab's controller, its host. The toolbar widget itself is the
/// window's (one per window); this is the tab's side of it.
class WindowToolbar {
public:
    explicit WindowToolbar(WindowToolbarHost& host);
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
    WindowToolbarHost& host_;
};

}  // namespace tovra
