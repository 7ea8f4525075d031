// PortableCopyWindow.hpp - File ▸ Export To ▸ Folder or ZIP…: the window of one editor's
// portable copy, a thin view over PortableCopyModel.
#pragma once

#include <memory>

#include <glibmm/refptr.h>

#include "checks/CheckRuns.hpp"
#include "checks/PortableCopyModel.hpp"
#include "doctools/DocumentTaskUI.hpp"
#include "editor/DocumentTools.hpp"

namespace Gtk {
class Button;
class DropDown;
class FileChooserNative;
class Label;
class Spinner;
class Window;
}  // namespace Gtk

namespace tovra {

/// Main thread only.
class PortableCopyWindow final : public DocumentTool, public std::enable_shared_from_this<PortableCopyWindow> {
public:
    /// Builds the window for the editor behind `host` and starts the first check; `detached`
    /// runs once the window closed, to clear the editor's slot.
    static std::shared_ptr<PortableCopyWindow> create(std::shared_ptr<JobHost> host, CheckRuns::Places places,
                                                      std::function<void()> detached,
                                                      PortableCopyModel::Writer writer = {});
    ~PortableCopyWindow() override;

    void present();
    void close() override;
    /// Asks where to write the copy, then writes it.
    void chooseDestination();

    PortableCopyModel& model() const noexcept { return *model_; }
    Gtk::Window& window() const noexcept { return *window_; }

private:
    PortableCopyWindow() = default;
    void build();
    void refresh();
    void logResult() const;

    std::shared_ptr<PortableCopyModel> model_;
    CheckRuns::Places places_;
    std::function<void()> detached_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Label* summary_ = nullptr;
    Gtk::Label* location_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::DropDown* format_ = nullptr;
    Gtk::Button* create_ = nullptr;
    Gtk::Button* refresh_ = nullptr;
    Gtk::Button* includeLinked_ = nullptr;
    DocumentTaskUI::Table documents_;
    DocumentTaskUI::Table contents_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

}  // namespace tovra
