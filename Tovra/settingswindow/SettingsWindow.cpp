// SettingsWindow.cpp - the window, its row of tabs and its stack of panes, and the pane width.
#include "settingswindow/SettingsWindow.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "shell/Localization.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/ScreenHeight.hpp"
#include "ui/WindowPlacement.hpp"

namespace tovra {

namespace {

// The pane width's parts: the floor, the margin, and each tab's least width and padding.
constexpr int kMinPaneWidth = 680;
constexpr int kTabsMargin = 48;
constexpr int kTabMinTitle = 32;
constexpr int kTabPadding = 34;

// A pane whose feature has not come yet: an empty form as wide as the others.
class EmptyPane final : public SettingsPaneView {
public:
    EmptyPane() : form_(SettingsWindow::paneWidth()) {}
    Gtk::Widget& widget() override { return form_.widget(); }

private:
    GroupedForm form_;
};

std::string nameOf(SettingsPane pane) { return std::to_string(static_cast<int>(pane)); }

}  // namespace

const std::array<SettingsWindow::Tab, kSettingsPaneCount>& SettingsWindow::tabs() {
    static const std::array<Tab, kSettingsPaneCount> all = {{
        {"General", "preferences-system-symbolic"},
        {"Appearance", "preferences-desktop-appearance-symbolic"},
        {"Editor", "accessories-text-editor-symbolic"},
        {"Markdown", "insert-text-symbolic"},
        {"Code", "utilities-terminal-symbolic"},
        {"Math", "accessories-calculator-symbolic"},
        {"Images", "image-x-generic-symbolic"},
        {"Files", "folder-symbolic"},
        {"Export", "document-send-symbolic"},
        {"PDF", "x-office-document-symbolic"},
        {"AI", "starred-symbolic"},
    }};
    return all;
}

int SettingsWindow::paneWidthFor(const std::vector<double>& titleWidths) {
    int width = kTabsMargin;
    for (const double title : titleWidths)
        width += std::max(static_cast<int>(std::ceil(title)), kTabMinTitle) + kTabPadding;
    return std::max(width, kMinPaneWidth);
}

int SettingsWindow::paneWidth() {
    static const int width = [] {
        // The interface font at GTK's small size, as a label would draw it.
        Gtk::Label probe;
        auto context = probe.get_pango_context();
        auto font = context->get_font_description();
        font.set_size(static_cast<int>(font.get_size() * PANGO_SCALE_SMALL));
        auto layout = Pango::Layout::create(context);
        layout->set_font_description(font);
        std::vector<double> widths;
        for (const auto& tab : tabs()) {
            layout->set_text(Localization::title(tab.title));
            int w = 0, h = 0;
            layout->get_size(w, h);
            widths.push_back(static_cast<double>(w) / PANGO_SCALE);
        }
        return paneWidthFor(widths);
    }();
    return width;
}

SettingsWindow::SettingsWindow(Config config) : config_(std::move(config)) {}

SettingsWindow::~SettingsWindow() {
    if (!window_) return;
    // The panes' widgets go with the window, before the objects that bind them.
    window_->unset_child();
    window_.reset();
    panes_.clear();
}

Gtk::Window* SettingsWindow::window() const noexcept { return window_.get(); }

void SettingsWindow::build() {
    GroupedForm::installStyle();
    window_ = std::make_unique<Gtk::Window>();
    auto& window = *window_;
    // The name by which a pane's height cap finds this window.
    window.set_name(kSettingsWindowName);
    window.set_resizable(false);
    window.set_hide_on_close(true);
    // Centred each time it shows from off screen; the saved position is never used for that.
    WindowPlacement::centreOnScreen(window);
    if (config_.application) config_.application->add_window(window);

    auto* header = Gtk::make_managed<Gtk::HeaderBar>();
    // Closable only: no minimise or maximise button.
    header->set_decoration_layout(":close");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    header->set_title_widget(*row);
    window.set_titlebar(*header);

    stack_ = Gtk::make_managed<Gtk::Stack>();
    // Each pane as high as its own content, so the window fits the tab shown.
    stack_->set_hhomogeneous(false);
    stack_->set_vhomogeneous(false);
    stack_->set_transition_type(Gtk::StackTransitionType::NONE);
    window.set_child(*stack_);

    Gtk::ToggleButton* first = nullptr;
    for (int i = 0; i < kSettingsPaneCount; ++i) {
        const auto pane = static_cast<SettingsPane>(i);
        const auto& tab = tabs()[static_cast<std::size_t>(i)];
        const auto title = Localization::title(tab.title);

        auto* button = Gtk::make_managed<Gtk::ToggleButton>();
        button->add_css_class("flat");
        auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(tab.icon);
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->add_css_class("tovra-small");
        face->append(*icon);
        face->append(*label);
        button->set_child(*face);
        button->set_tooltip_text(title);
        if (first) button->set_group(*first);
        else first = button;
        button->signal_toggled().connect([this, button, pane] {
            if (button->get_active()) select(pane);
        });
        row->append(*button);
        buttons_.push_back(button);

        const auto factory = config_.panes.find(pane);
        auto view = factory != config_.panes.end() && factory->second ? factory->second(*this) : nullptr;
        if (!view) view = std::make_unique<EmptyPane>();
        stack_->add(ScreenHeight::wrap(view->widget()), nameOf(pane), title);
        panes_.push_back(std::move(view));
    }
}

void SettingsWindow::select(SettingsPane pane) {
    if (selecting_) return;
    selecting_ = true;
    selected_ = pane;
    const auto index = static_cast<std::size_t>(pane);
    if (index < buttons_.size() && !buttons_[index]->get_active()) buttons_[index]->set_active(true);
    if (stack_) stack_->set_visible_child(nameOf(pane));
    // The window is titled after its tab.
    if (window_) window_->set_title(Localization::title(tabs()[index].title));
    selecting_ = false;
}

void SettingsWindow::show(std::optional<SettingsPane> pane) {
    if (!window_) build();
    select(pane.value_or(selected_));
    // A window shown anew takes the selected pane's size, as its content asks, capped to the
    // screen, and is centred there once the window manager has put it.
    window_->present();
}

}  // namespace tovra
