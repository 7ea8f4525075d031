// SheetWindow.hpp - the window of the Rename Heading and Extract Section sheets: modal on its
// editor window, a field, a summary with a spinner, the table of changes and the buttons, a thin
// view over the sheet's model.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "doctools/DocumentTaskUI.hpp"
#include "editor/DocumentTools.hpp"
#include "links/PlanSheet.hpp"

namespace Gtk {
class Button;
class Entry;
class Label;
class Spinner;
class Window;
}  // namespace Gtk

namespace tovra {

/// Main thread only.
class SheetWindow final : public DocumentTool, public std::enable_shared_from_this<SheetWindow> {
public:
    /// The texts of one kind of sheet, already in the interface language.
    struct Texts {
        std::string windowTitle;
        std::string heading;
        Pango::EllipsizeMode headingCut = Pango::EllipsizeMode::MIDDLE;
        std::string fieldLabel;
        std::string fieldName;
        std::string placeholder;
        std::string tableName;
        std::string action;
    };
    /// Where Choose… starts and what it does with the file chosen; none: no Choose… button.
    struct Chooser {
        std::function<std::optional<std::filesystem::path>()> folder;
        std::function<void(const std::filesystem::path&)> chose;
    };

    /// Builds the sheet over `model`, modal on `parent`; `detached` runs once, when the sheet
    /// ended, to clear the editor's slot.
    static std::shared_ptr<SheetWindow> create(std::shared_ptr<SheetModel> model, Gtk::Window* parent, Texts texts,
                                               std::optional<Chooser> chooser, std::function<void()> detached);
    ~SheetWindow() override;

    void present();
    /// Ends the sheet: its running task is cancelled.
    void close() override;

    SheetModel& model() const noexcept { return *model_; }
    Gtk::Window& window() const noexcept { return *window_; }
    Gtk::Entry& field() const noexcept { return *field_; }
    Gtk::Button& actionButton() const noexcept { return *action_; }
    Gtk::Button& cancelButton() const noexcept { return *cancel_; }
    Gtk::Label& summaryLabel() const noexcept { return *summary_; }
    /// Shows the file `file` chosen in the save dialog.
    void chosen(const std::filesystem::path& file);

private:
    SheetWindow() = default;
    void build(Gtk::Window* parent, const Texts& texts);
    void refresh();
    void chooseFile();
    void ended();

    std::shared_ptr<SheetModel> model_;
    std::optional<Chooser> chooser_;
    std::function<void()> detached_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Entry* field_ = nullptr;
    Gtk::Label* summary_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Button* action_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* choose_ = nullptr;
    DocumentTaskUI::Table table_;
    bool settingText_ = false;
    /// Return came while the plan was being checked again: it applies the plan once shown.
    bool commitWhenShown_ = false;
    /// The model's rows the table shows; none before the first refresh.
    std::optional<std::uint64_t> tableRows_;
};

}  // namespace tovra
