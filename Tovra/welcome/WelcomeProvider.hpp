// WelcomeProvider.hpp - the provider page: the AI tools found on this computer as rows, and the
// services set up with an API key as cards; one click chooses.
#pragma once

#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/AILocal.hpp"
#include "ai/AIProvider.hpp"

namespace Gtk {
class Box;
class Button;
class Grid;
class Image;
class Label;
class Widget;
}  // namespace Gtk

namespace tovra {

class ProviderFlow;
class WelcomeModel;

/// Holds no state of its own: it shows the model and writes its choice. Main thread only.
class WelcomeProvider final {
public:
    explicit WelcomeProvider(std::shared_ptr<WelcomeModel> model);
    ~WelcomeProvider();
    WelcomeProvider(const WelcomeProvider&) = delete;
    WelcomeProvider& operator=(const WelcomeProvider&) = delete;

    /// The widget tree owns it.
    Gtk::Widget& widget();
    ProviderFlow& flow() { return *flow_; }

    /// Chooses the provider `id` and stops any check.
    void choose(const std::string& id);

    /// The sentence under a found entry's name: where its text goes.
    static std::string sends(std::string_view id);
    /// The name on a preset's card and in its set-up title.
    static std::string shortName(const AIProvider::Preset& preset);

    struct Choice {
        std::string id;
        Gtk::Button* button = nullptr;
        Gtk::Image* check = nullptr;  // rows only
    };
    /// The rows of the found entries, in the list's order; empty before the search answers.
    const std::vector<Choice>& rows() const { return rows_; }
    /// The cards of the services, in their order.
    const std::vector<Choice>& cards() const { return cards_; }
    /// The row shown while the search has not answered.
    Gtk::Widget& waiting() { return *waiting_; }
    /// The line shown when the search found nothing.
    Gtk::Label& nothing() { return *nothing_; }

private:
    void update();
    void fill(const std::vector<AIFound>& found);
    Gtk::Button& row(const std::string& id, Gtk::Image*& check);
    Gtk::Button& card(const AIProvider::Preset& preset);

    std::shared_ptr<WelcomeModel> model_;
    std::unique_ptr<ProviderFlow> flow_;
    Gtk::Box* page_ = nullptr;
    Gtk::Widget* waiting_ = nullptr;
    Gtk::Box* list_ = nullptr;
    Gtk::Box* found_ = nullptr;
    Gtk::Label* nothing_ = nullptr;
    std::vector<Choice> rows_;
    std::vector<Choice> cards_;
    std::optional<std::vector<AIFound>> shownFound_;
    sigc::connection changes_;
};

}  // namespace tovra
