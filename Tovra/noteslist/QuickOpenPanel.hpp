// QuickOpenPanel.hpp - Open Quickly as widgets: a field and up to eight rows of results in a
// popover at the top centre of a window, or in a small window of its own when there is none.
#pragma once

#include <memory>

#include "notes/QuickOpen.hpp"
#include "platform/AliveToken.hpp"

namespace Gtk {
class ListItem;
class Popover;
class Widget;
class Window;
}

namespace tovra {

/// The one Open Quickly of the application. Main thread only.
class QuickOpenPanel {
public:
    QuickOpenPanel(QuickOpenServices services, QuickOpenHooks hooks);
    ~QuickOpenPanel();
    QuickOpenPanel(const QuickOpenPanel&) = delete;
    QuickOpenPanel& operator=(const QuickOpenPanel&) = delete;

    /// Shows the panel over `over` (null: in a window of its own) with an empty field that has
    /// the keyboard focus.
    void show(QuickOpenRequest request, Gtk::Window* over);
    /// Hides the panel, stopping the listing and the home search.
    void close();

    bool visible() const;
    QuickOpen& model() noexcept { return *model_; }
    /// The panel's content (the field and the results), wherever it is shown.
    Gtk::Widget& content();

private:
    struct Widgets;

    void build();
    void changed();
    void hidden();
    void resize();
    void move(int by);
    void setupRow(Gtk::ListItem& item);
    void bindRow(Gtk::ListItem& item);

    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<QuickOpen> model_;
    AliveToken alive_;
};

}  // namespace tovra
