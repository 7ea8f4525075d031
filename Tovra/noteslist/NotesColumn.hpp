// NotesColumn.hpp - the notes-list column of an editor window: one list view showing the
// window's NoteList (its owner's), its header and note cells, the empty-state panel over it, the keys and clicks that
// open notes, and the note menu with its rename dialog.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "notes/NoteList.hpp"
#include "notes/NoteListPort.hpp"
#include "platform/AliveToken.hpp"

typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class ListItem;
class Widget;
}

namespace tovra {

class Defaults;
class NoteLists;

/// What the note menu hands to the sidebar of the same window; each may be left empty (the item
/// then does nothing). Failures are thrown as exceptions whose text is shown in an alert.
struct NoteMenuHooks {
    /// Renames a note to `name` (already trimmed), with the sidebar's checks and undo.
    std::function<void(const std::filesystem::path&, const std::string& name)> commitRename;
    /// Duplicates a note next to itself.
    std::function<void(const std::filesystem::path&)> duplicate;
    /// Files changed through the menu: the sidebar looks again.
    std::function<void()> filesChanged;
    /// Shows the note in the file manager.
    std::function<void(const std::filesystem::path&)> showInFileManager;
};

/// One window's column. Main thread only; the widget belongs to whatever the caller puts it in,
/// and the column must outlive it or remove it. The list it shows is its owner's, made over
/// port() and let go, after show(nullptr), before the column.
class NotesColumn : private NoteListPort {
public:
    NotesColumn(NoteLists& lists, Defaults& defaults, NoteListHooks listHooks, NoteMenuHooks menuHooks = {});
    ~NotesColumn() override;
    NotesColumn(const NotesColumn&) = delete;
    NotesColumn& operator=(const NotesColumn&) = delete;

    /// The column's content: the list with its panel over it.
    Gtk::Widget& widget();
    /// The table as the shown list drives it.
    NoteListPort& port() noexcept { return *this; }
    /// Shows `list`, made over port(); none, before the list goes: the rows are let go for good.
    void show(NoteList* list);
    /// The list shown.
    NoteList& list() noexcept { return *list_; }

    /// Opens the note menu for a row, as a right click on it does; an empty menu for a header.
    void openMenu(std::size_t row);
    /// The menu's actions on the note it was opened for.
    void pinClicked();
    void openInTab();
    void openInWindow();
    void renameClicked();
    void duplicateClicked();
    void trashClicked();
    void showInFileManager();

private:
    struct Widgets;
    struct Cell;

    // NoteListPort: the table as the model sees it.
    void replaceRows(std::size_t first, std::size_t removed, std::size_t added) override;
    void reloadRow(std::size_t row) override;
    std::optional<std::size_t> selectedRow() const override;
    void select(std::size_t row) override;
    void deselectAll() override;
    void scrollTo(std::size_t row) override;
    bool hasFocus() const override;
    double scrollOffset() const override;
    void setScrollOffset(double offset) override;
    double visibleHeight() const override;
    void showEmpty(NoteList::EmptyState state) override;

    void build();
    /// The top of every row, from their heights.
    void measureRows();
    void installKeys();
    void installClicks();
    /// The cell of a row widget.
    static Cell* cellOf(GtkWidget* view);
    void setupCell(Gtk::ListItem& item);
    void bindCell(Gtk::ListItem& item);
    void unbindCell(Gtk::ListItem& item);
    void buildMenu();
    void fill(Cell& cell, std::size_t row);
    void separate(Cell& cell, std::size_t row);
    void updateSeparators();
    /// The rows whose previews are read: those in view and a page either side.
    std::pair<std::size_t, std::size_t> readRange() const;
    void readRowsInView();
    void presentError(const std::string& message);

    NoteLists& lists_;
    Defaults& defaults_;
    NoteListHooks listHooks_;
    NoteMenuHooks menuHooks_;
    std::unique_ptr<Widgets> widgets_;
    NoteList* list_ = nullptr;
    /// The note the menu was last opened for.
    std::optional<std::filesystem::path> menuNote_;
    AliveToken alive_;
};

}  // namespace tovra
