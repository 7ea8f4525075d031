// DocumentCheckWindow.hpp - Tools ▸ Check Links…: the window of one editor's link check, a thin
// view over DocumentCheckModel.
#pragma once

#include <memory>

#include "checks/CheckRuns.hpp"
#include "checks/DocumentCheckModel.hpp"
#include "doctools/DocumentTaskUI.hpp"
#include "editor/DocumentTools.hpp"

namespace Gtk {
class Button;
class DropDown;
class Label;
class Spinner;
class Window;
}  // namespace Gtk

namespace tovra {

/// Main thread only.
class DocumentCheckWindow final : public DocumentTool, public std::enable_shared_from_this<DocumentCheckWindow> {
public:
    /// Builds the window for the editor behind `host` and starts the first run; `detached` runs
    /// once the window closed, to clear the editor's slot.
    static std::shared_ptr<DocumentCheckWindow> create(std::shared_ptr<JobHost> host, bool folder,
                                                       CheckRuns::Places places, std::function<void()> detached);
    ~DocumentCheckWindow() override;

    /// Switches to the scope and runs again.
    void rescope(bool folder);
    void present();
    void close() override;

    DocumentCheckModel& model() const noexcept { return *model_; }
    Gtk::Window& window() const noexcept { return *window_; }
    /// Opens the place of the selected row.
    void openLocation();

private:
    DocumentCheckWindow() = default;
    void build(bool folder);
    void refresh();
    /// The shown result as one event line: summary and rows.
    void logResult() const;

    std::shared_ptr<DocumentCheckModel> model_;
    CheckRuns::Places places_;
    std::function<void()> detached_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::DropDown* scope_ = nullptr;
    Gtk::Label* summary_ = nullptr;
    Gtk::Label* location_ = nullptr;
    Gtk::Label* empty_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Button* refresh_ = nullptr;
    Gtk::Button* open_ = nullptr;
    DocumentTaskUI::Table results_;
    bool settingScope_ = false;
};

}  // namespace tovra
