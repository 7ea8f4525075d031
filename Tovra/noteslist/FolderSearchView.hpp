// FolderSearchView.hpp - the sidebar's search over its root folder as widgets: the search field
// with its options button, and the results list with file rows, line snippets and their bold
// matches under two group rows.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "notes/FolderSearch.hpp"
#include "notes/SearchPort.hpp"

namespace Gtk {
class ListItem;
class Widget;
}

namespace tovra {

/// One window's folder search. Main thread only; the caller places the two widgets and keeps
/// the view alive while they are shown.
class FolderSearchView : private SearchPort {
public:
    FolderSearchView(FolderSearchServices services, FolderSearchHooks hooks);
    ~FolderSearchView() override;
    FolderSearchView(const FolderSearchView&) = delete;
    FolderSearchView& operator=(const FolderSearchView&) = delete;

    /// The search field with the options button beside it.
    Gtk::Widget& field();
    /// The results list in its scroller.
    Gtk::Widget& results();
    FolderSearch& search() noexcept { return *search_; }

    /// Focuses the field with its whole text selected.
    void focusField();
    /// Shows the options' states and the button's icon for `query`.
    void showQuery(const FolderSearch::Query& query);

private:
    struct Widgets;
    struct Cell;

    // SearchPort: the results list as the search sees it.
    void reload() override;
    bool isExpanded(const FolderSearch::Item& item) const override;
    void expand(const FolderSearch::Item& item) override;
    std::optional<std::size_t> rowOf(const FolderSearch::Item& item) const override;
    const FolderSearch::Item* itemAt(std::size_t row) const override;
    const FolderSearch::Item* selectedItem() const override;
    void select(std::size_t row) override;
    void scrollTo(std::size_t row) override;
    std::optional<ScrollOrigin> scrollOrigin() const override;
    void setScrollOrigin(ScrollOrigin origin) override;

    void buildField();
    void buildResults();
    void setupCell(Gtk::ListItem& item);
    void bindCell(Gtk::ListItem& item);
    bool fieldKey(unsigned int keyval);

    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<FolderSearch> search_;
    bool showingQuery_ = false;
};

}  // namespace tovra
