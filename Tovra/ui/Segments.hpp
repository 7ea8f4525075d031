// Segments.hpp - a row of linked toggle buttons of which at most one is on: a choice among a
// few values, shown side by side.
#pragma once

#include <gtkmm/widget.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class ToggleButton;
}

namespace tovra {

/// One segment: its label and the value it stands for.
struct PrefChoice {
    std::string label;
    nlohmann::json value;
};

/// GTK has no control sizes: small is the smaller font, and segments as wide as their labels.
enum class ControlSize { regular, small };

class Segments final : public Gtk::Widget {
public:
    /// `title` is what a screen reader calls the row. At the small size the row takes the width
    /// it is given and shares it in proportion to the labels; otherwise every segment is as wide
    /// as the widest.
    Segments(const std::string& title, std::vector<PrefChoice> items, ControlSize size);
    ~Segments() override;

    /// Turns on the first segment whose value equals `value` (strict JSON equality), or none.
    void select(const nlohmann::json& value);
    /// The segment on, if any.
    std::optional<std::size_t> selected() const;
    const std::vector<PrefChoice>& items() const noexcept { return items_; }
    /// The segment buttons, in order.
    const std::vector<Gtk::ToggleButton*>& buttons() const noexcept { return buttons_; }

    /// The user turned a segment on: its value.
    sigc::signal<void(const nlohmann::json&)>& signalChosen() { return chosen_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void toggled(std::size_t index);

    std::vector<PrefChoice> items_;
    ControlSize size_;
    std::vector<Gtk::ToggleButton*> buttons_;
    bool updating_ = false;
    sigc::signal<void(const nlohmann::json&)> chosen_;
    sigc::connection disposed_;
};

}  // namespace tovra
