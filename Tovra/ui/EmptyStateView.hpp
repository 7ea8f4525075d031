// EmptyStateView.hpp - the panel a list or column shows over itself when it has nothing to show:
// an icon (or a spinner while it reads), a title, a line under it and a button, centred.
#pragma once

#include <string>

namespace Gtk {
class Box;
class Button;
class Image;
class Label;
class Spinner;
}  // namespace Gtk

namespace tovra {

struct EmptyStateContent {
    /// The icon's name; none when empty.
    std::string icon{};
    std::string title{};
    /// Under the title; none when empty.
    std::string detail{};
    /// A spinner in the icon's place.
    bool busy = false;
    /// Shows the button, when the view has one.
    bool button = false;
};

class EmptyStateView final {
public:
    /// Builds the panel, hidden; `buttonTitle`, when not empty, gives it a button under the texts.
    explicit EmptyStateView(const std::string& buttonTitle = {});
    EmptyStateView(const EmptyStateView&) = delete;
    EmptyStateView& operator=(const EmptyStateView&) = delete;

    /// The panel, to lay over the list; the widget tree owns it.
    Gtk::Box& widget();
    /// Null when the view has no button.
    Gtk::Button* button();

    /// Shows `content`; a screen reader reads the title and the line under it.
    void show(const EmptyStateContent& content);
    void hide();

private:
    Gtk::Box* box_ = nullptr;
    Gtk::Image* icon_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* detail_ = nullptr;
    Gtk::Button* button_ = nullptr;
};

}  // namespace tovra
