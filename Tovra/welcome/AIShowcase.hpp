// AIShowcase.hpp - the AI page's demonstration: on a sheet of paper, four AI actions one after
// the other, each a selected sample and then its suggestion, to take or to discard. Nothing here
// touches a document, a setting or the welcome flow.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"

namespace Gtk {
class Box;
class Button;
class Label;
class Widget;
}  // namespace Gtk

namespace tovra {

class FitRow;

/// Main thread only. Its timers end with it: the page that is left discards it.
class AIShowcase final {
public:
    enum class Demo { proofread, translate, diagram, review };
    static constexpr std::array<Demo, 4> kDemos{Demo::proofread, Demo::translate, Demo::diagram, Demo::review};

    /// A demonstration's suggestion comes this long after its sample.
    static constexpr Clock::Duration kAnswer = std::chrono::milliseconds(700);
    /// Left alone, the next demonstration follows this long after the suggestion.
    static constexpr Clock::Duration kStay = std::chrono::milliseconds(4500);
    static constexpr int kPageWidth = 520;
    static constexpr int kPageHeight = 200;

    /// Without `animations` each suggestion is there at once and nothing advances by itself.
    AIShowcase(Scheduler& scheduler, bool animations);
    ~AIShowcase();
    AIShowcase(const AIShowcase&) = delete;
    AIShowcase& operator=(const AIShowcase&) = delete;

    /// The widget tree owns it.
    Gtk::Widget& widget();

    /// A chip: that demonstration, and no more advancing.
    void choose(Demo demo);
    /// The card's or the review's buttons: taken or discarded, and no more advancing.
    void decide(bool take);

    Demo shown() const noexcept { return shown_; }
    bool answered() const noexcept { return answered_; }
    std::optional<bool> taken() const noexcept { return taken_; }
    bool chosen() const noexcept { return chosen_; }

    /// The chip label and the card's heading of a demonstration.
    static std::string name(Demo demo);
    /// Pango markup of a text with "[-deleted-]" and "{+inserted+}" marks: before the change,
    /// after it, and the change marked. Everything else is kept, escaped.
    static std::string plain(std::string_view text);
    static std::string after(std::string_view text);
    static std::string marked(std::string_view text);

    /// The texts the paper shows now, in order; the selection's texts within "[" and "]".
    std::vector<std::string> pageTexts() const;
    /// The buttons on the paper now (the card's or the review's), by title; null when absent.
    Gtk::Button* pageButton(const std::string& title) const;
    Gtk::Button& chip(Demo demo) const;
    /// Whether the chips show in the smaller font, as last laid out.
    bool tightChips() const;
    Gtk::Label& count() { return *count_; }

private:
    void play();
    void render(bool entering);
    Gtk::Widget& proposal(Gtk::Widget& content, const std::string& take);
    Gtk::Button& makePageButton(const std::string& title, bool prominent, bool take);
    Gtk::Widget& selected(const std::string& markup);
    Gtk::Widget& diagram();
    Gtk::Widget& review();
    void showCaption();

    Scheduler& scheduler_;
    bool animations_;
    Demo shown_ = Demo::proofread;
    bool answered_ = false;
    std::optional<bool> taken_;
    bool chosen_ = false;
    Gtk::Box* root_ = nullptr;
    Gtk::Box* page_ = nullptr;
    FitRow* chips_ = nullptr;
    std::array<Gtk::Button*, 4> roomy_{};
    std::array<Gtk::Button*, 4> tight_{};
    Gtk::Label* count_ = nullptr;
    ScopedTimer answer_;
    ScopedTimer advance_;
};

}  // namespace tovra
