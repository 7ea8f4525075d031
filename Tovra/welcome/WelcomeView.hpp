// WelcomeView.hpp - the welcome window's content: the page of the current step and, under it,
// the button bar with which the user moves through the steps.
#pragma once

#include <sigc++/connection.h>

#include <memory>

#include "welcome/WelcomeModel.hpp"

namespace Gtk {
class Box;
class Button;
class CheckButton;
class Stack;
class Widget;
}  // namespace Gtk

namespace tovra {

class AIShowcase;
class MarkdownBecomesType;
class Scheduler;
class WelcomeProvider;
class WelcomeSetup;

/// Holds no state of its own: it shows the model at every change and hands every action to it.
/// Main thread only.
class WelcomeView final {
public:
    static constexpr int kWidth = 640;
    static constexpr int kMinimumHeight = 620;

    /// `animations`: whether the welcome page's lines move (GTK's gtk-enable-animations).
    WelcomeView(std::shared_ptr<WelcomeModel> model, Scheduler& scheduler, bool animations);
    ~WelcomeView();
    WelcomeView(const WelcomeView&) = delete;
    WelcomeView& operator=(const WelcomeView&) = delete;

    /// The widget tree owns it.
    Gtk::Widget& widget();
    /// The window's default button.
    Gtk::Button& mainButton() { return *main_; }
    Gtk::Button& backButton() { return *back_; }
    Gtk::Button& laterButton() { return *later_; }
    Gtk::Box& dots() { return *dots_; }
    /// The step whose page shows.
    WelcomeModel::Step shown() const noexcept { return shown_; }
    /// The welcome page's illustration; null on the other pages.
    MarkdownBecomesType* animation() const noexcept { return animation_.get(); }
    /// The provider page and the set-up page; null on the other pages.
    WelcomeProvider* provider() const noexcept { return provider_.get(); }
    WelcomeSetup* setup() const noexcept { return setup_.get(); }
    /// The AI page's demonstration; null on the other pages.
    AIShowcase* showcase() const noexcept { return showcase_.get(); }
    /// The crash page's checkbox; null on the other pages.
    Gtk::CheckButton* sendReports() const noexcept { return sendReports_; }

private:
    void refresh();
    Gtk::Widget* makePage(WelcomeModel::Step step);
    Gtk::Widget* welcomePage();
    Gtk::Widget* crashPage();

    std::shared_ptr<WelcomeModel> model_;
    Scheduler& scheduler_;
    bool animations_;
    Gtk::Box* root_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    Gtk::Widget* page_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Box* dots_ = nullptr;
    Gtk::Button* later_ = nullptr;
    Gtk::Button* main_ = nullptr;
    Gtk::CheckButton* sendReports_ = nullptr;
    std::unique_ptr<MarkdownBecomesType> animation_;
    std::unique_ptr<WelcomeProvider> provider_;
    std::unique_ptr<WelcomeSetup> setup_;
    std::unique_ptr<AIShowcase> showcase_;
    WelcomeModel::Step shown_ = WelcomeModel::Step::welcome;
    bool built_ = false;
    sigc::connection changes_;
};

}  // namespace tovra
