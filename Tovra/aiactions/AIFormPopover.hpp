// AIFormPopover.hpp - the AI form on screen: the instruction field, the list of actions and
// instructions under it, the context choice, the provider line and the note, built in code over
// an AIFormModel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/popover.h>
#include <nlohmann/json_fwd.hpp>

#include "aiactions/AIFormModel.hpp"

namespace Gtk {
class DropDown;
class Entry;
class Label;
class ListBox;
class ScrolledWindow;
}  // namespace Gtk

namespace tovra {

class AIFormPopover final : public Gtk::Popover {
public:
    /// Called once per choice that runs; closing the form is the handler's business.
    using RunHandler = std::function<void(Gtk::Popover& form, const AIFormModel::Run& run)>;

    /// The width of the instruction field, and the height of one row of the list.
    static constexpr int kFieldWidth = 336;
    static constexpr int kRowHeight = 22;
    /// The space between two rows.
    static constexpr int kRowGap = 2;

    /// `footer`: the provider line.
    AIFormPopover(std::unique_ptr<AIFormModel> model, const std::string& footer, RunHandler run);
    ~AIFormPopover() override;

    /// What the page's `ai.form` payload says of the selection; `remote` is the provider's name
    /// when it is not on this computer.
    static AIFormModel::Flags flags(const nlohmann::json& payload, std::optional<std::string> remote);

    AIFormModel& model() noexcept { return *model_; }
    Gtk::Entry& field() const noexcept { return *field_; }
    Gtk::ListBox& list() const noexcept { return *list_; }
    Gtk::ScrolledWindow& scroll() const noexcept { return *scroll_; }
    Gtk::DropDown& context() const noexcept { return *context_; }
    Gtk::Label& footer() const noexcept { return *footer_; }
    Gtk::Label& note() const noexcept { return *note_; }

    /// Return, or a double click on a row.
    void choose();

protected:
    void on_show() override;

private:
    void showRows();
    void showSelection();
    void showContext();
    void scrollTo(int row);
    bool keyPressed(unsigned keyval);

    std::unique_ptr<AIFormModel> model_;
    RunHandler run_;
    Gtk::Entry* field_ = nullptr;
    Gtk::ListBox* list_ = nullptr;
    Gtk::ScrolledWindow* scroll_ = nullptr;
    Gtk::DropDown* context_ = nullptr;
    Gtk::Label* footer_ = nullptr;
    Gtk::Label* note_ = nullptr;
    std::vector<std::string> contextValues_;
    /// The widgets are being set from the model: their signals are not the user's.
    bool syncing_ = false;
};

}  // namespace tovra
