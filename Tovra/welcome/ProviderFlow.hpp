// ProviderFlow.hpp - the small diagram of the text's way on the provider and set-up pages: a
// document, a bar, and this computer or a cloud with where the text goes.
#pragma once

#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <string_view>

namespace Gtk {
class Box;
class Image;
class Label;
class Stack;
class Widget;
}  // namespace Gtk

namespace tovra {

class WelcomeModel;

/// Follows the model until it goes. Main thread only.
class ProviderFlow final {
public:
    explicit ProviderFlow(std::shared_ptr<WelcomeModel> model);
    ~ProviderFlow();
    ProviderFlow(const ProviderFlow&) = delete;
    ProviderFlow& operator=(const ProviderFlow&) = delete;

    /// The widget tree owns it.
    Gtk::Widget& widget();

    /// The text stays on this computer with this choice.
    static bool local(std::string_view choice);
    /// Where the text goes: "Stays on this computer", or "Goes to …".
    static std::string caption(std::string_view choice, const std::string& base);

    /// What it shows now: the caption, the far end's symbol, and whether it is drawn at all.
    std::string shownCaption() const;
    std::string shownSymbol() const;
    bool drawn() const;

private:
    void update();

    std::shared_ptr<WelcomeModel> model_;
    Gtk::Box* row_ = nullptr;
    Gtk::Box* bar_ = nullptr;
    Gtk::Stack* end_ = nullptr;
    Gtk::Label* caption_ = nullptr;
    sigc::connection changes_;
};

}  // namespace tovra
