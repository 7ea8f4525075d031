// ImageForm.hpp - the image form: an address, a description and a size in percent, with
// Choose File…, Insert Clipboard Image (when the clipboard held a picture) and Insert or
// Replace. The popover it shows in, built in code.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtkmm/popover.h>

namespace Gtk {
class Button;
class Entry;
}  // namespace Gtk

namespace tovra {

class ImageForm final : public Gtk::Popover {
public:
    enum class Action { insert, choose, clipboard };
    /// A button was used: its kind, the address as typed, the description and the size.
    using Act = std::function<void(Action, const std::string& address, const std::string& description, std::optional<int> size)>;

    ImageForm(const std::string& address, const std::string& description, bool picture, bool replacing, Act act);

    Gtk::Entry& addressField() const noexcept { return *address_; }
    Gtk::Entry& descriptionField() const noexcept { return *description_; }
    Gtk::Entry& sizeField() const noexcept { return *size_; }
    Gtk::Button& insertButton() const noexcept { return *insert_; }
    /// Null without a clipboard picture.
    Gtk::Button* pasteButton() const noexcept { return paste_; }
    /// The button Return presses now.
    Gtk::Button* defaultButton() const noexcept { return default_; }

    /// Runs the button's action, then closes.
    void press(Action action);

private:
    /// Enables Insert while there is an address; Return goes to Insert Clipboard Image while there is none.
    void update();

    Gtk::Entry* address_;
    Gtk::Entry* description_;
    Gtk::Entry* size_;
    Gtk::Button* insert_;
    Gtk::Button* paste_ = nullptr;
    Gtk::Button* default_ = nullptr;
    Act act_;
};

}  // namespace tovra
