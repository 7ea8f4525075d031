// LinkForm.hpp - the link form: a Text and a Link field, Add Link or Done, and for an existing
// link Open, Copy and Remove Link; the wiki form: a note name offered from the notes folder and
// for a link an optional text; the table size form: columns and rows. Each is the popover it
// shows in, built in code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtkmm/popover.h>

namespace Gtk {
class Button;
class ComboBoxText;
class Entry;
class SpinButton;
}  // namespace Gtk

namespace tovra {

class LinkForm final : public Gtk::Popover {
public:
    /// The form's result: the Text and Link fields as typed (an empty address removes the link).
    using Apply = std::function<void(Gtk::Popover& form, const std::string& text, const std::string& url)>;
    /// Open: the Link field without blanks at either end.
    using Open = std::function<void(Gtk::Popover& form, const std::string& address)>;

    LinkForm(const std::string& text, const std::string& url, bool editing, Apply apply, Open open);

    Gtk::Entry& textField() const noexcept { return *text_; }
    Gtk::Entry& linkField() const noexcept { return *url_; }
    /// The buttons left to right.
    const std::vector<Gtk::Button*>& buttons() const noexcept { return buttons_; }

    void add();
    void remove();
    void openAddress();
    void copyAddress();

private:
    Gtk::Entry* text_;
    Gtk::Entry* url_;
    std::vector<Gtk::Button*> buttons_;
    Apply apply_;
    Open open_;
};

class WikiForm final : public Gtk::Popover {
public:
    /// The form's result: the note name (not trimmed) and the text as typed.
    using Apply = std::function<void(Gtk::Popover& form, const std::string& name, const std::string& text)>;

    WikiForm(const std::string& name, bool embed, Apply apply);

    /// Offers `names` in their order, in place of those offered before; typed text stays.
    void setNames(const std::vector<std::string>& names);
    const std::vector<std::string>& names() const noexcept { return names_; }

    Gtk::ComboBoxText& noteField() const noexcept { return *note_; }
    Gtk::Entry& noteEntry() const;
    /// The text field; null for an embed.
    Gtk::Entry* textField() const noexcept { return text_; }
    Gtk::Button& doneButton() const noexcept { return *done_; }

    void add();

private:
    void update();

    Gtk::ComboBoxText* note_;
    Gtk::Entry* text_ = nullptr;
    Gtk::Button* done_;
    bool embed_;
    Apply apply_;
    std::vector<std::string> names_;
};

class TableSizeForm final : public Gtk::Popover {
public:
    static constexpr int kMaxColumns = 64;
    static constexpr int kMaxRows = 100000;

    using Apply = std::function<void(Gtk::Popover& form, int cols, int rows)>;

    TableSizeForm(int cols, int rows, Apply apply);

    Gtk::SpinButton& columnsField() const noexcept { return *cols_; }
    Gtk::SpinButton& rowsField() const noexcept { return *rows_; }
    Gtk::Button& resizeButton() const noexcept { return *resize_; }

    void resize();

private:
    Gtk::SpinButton* cols_;
    Gtk::SpinButton* rows_;
    Gtk::Button* resize_;
    Apply apply_;
};

}  // namespace tovra
