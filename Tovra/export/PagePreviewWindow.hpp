// PagePreviewWindow.hpp - File ▸ Page Preview: the document of one editor window printed as the
// PDF export prints it, page by page, beside the issues the page check found. Each refresh
// exports into a new temporary PDF in the private scratch folder, which replaces the one shown.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>

#include "editor/DocumentTools.hpp"
#include "export/PageIssue.hpp"
#include "ui/EmptyStateView.hpp"

namespace Gtk {
class Application;
class ApplicationWindow;
class Button;
class Label;
class ListView;
class Paned;
class ScrolledWindow;
class SingleSelection;
class Spinner;
class StringList;
class ToggleButton;
class Widget;
}  // namespace Gtk

namespace tovra {

class ExportFeature;
class PageColumn;
class ScratchFolder;

/// Main thread only.
class PagePreviewWindow final : public DocumentTool, public std::enable_shared_from_this<PagePreviewWindow> {
public:
    struct Options {
        /// The application whose menu bar the window shows; may be null (tests).
        Glib::RefPtr<Gtk::Application> application;
        /// Where the temporary PDFs go.
        std::shared_ptr<const ScratchFolder> scratch;
        /// Runs once when the window closed, to clear the editor's slot.
        std::function<void()> detached;
    };

    /// The place at the top of the pages: the page index and the height on it in points from
    /// the page's bottom edge.
    struct Place {
        int page = 0;
        double y = 0;
    };

    /// Builds the window for `editor` and starts the first refresh; the window is not shown.
    static std::shared_ptr<PagePreviewWindow> create(std::weak_ptr<ExportFeature> editor, Options options);
    ~PagePreviewWindow() override;

    void present();
    /// Exports the document anew and shows it; nothing while a refresh runs.
    void refresh();
    /// Asks the editor to select the chosen issue's text and brings the editor forward.
    void showInDocument();
    /// The editor's PDF export, with its questions.
    void exportPDF();
    /// The editor's File ▸ Print.
    void printDocument();
    void close() override;

    // What the window shows, for its tests.
    Gtk::ApplicationWindow& window() const noexcept { return *window_; }
    bool busy() const noexcept { return busy_; }
    const std::vector<PageIssue>& issues() const noexcept { return issues_; }
    std::string subtitle() const;
    std::string summary() const;
    bool summaryShown() const;
    bool showEnabled() const;
    bool showShown() const;
    /// What the empty state over the issue list shows; none while it is hidden.
    const std::optional<EmptyStateContent>& emptyState() const noexcept { return emptyShown_; }
    /// The temporary PDF on screen, if any.
    const std::optional<std::filesystem::path>& file() const noexcept { return file_; }
    int pageCount() const;
    /// Selects the issue at `row` as a click does; none unselects.
    void select(std::optional<unsigned> row);
    std::optional<Place> place() const;
    void goTo(Place place);
    /// Whether the pages are laid out at their width and scrolled where they were sent.
    bool settled() const;

private:
    PagePreviewWindow() = default;
    void build();
    Gtk::Widget* sidebar();
    Gtk::Widget* pageArea();
    void selectionChanged();
    void show(void* pdf, const std::filesystem::path& at, std::optional<std::vector<PageIssue>> issues,
              const std::string& name);
    void notCreated(const std::string& name);
    void setSubtitle(const std::string& text);
    void showEmpty(std::optional<EmptyStateContent> content);
    void dropFile();

    std::weak_ptr<ExportFeature> editor_;
    Options options_;
    std::unique_ptr<Gtk::ApplicationWindow> window_;
    std::unique_ptr<EmptyStateView> empty_;
    std::optional<EmptyStateContent> emptyShown_;
    Gtk::Label* subtitle_ = nullptr;
    Gtk::Label* summary_ = nullptr;
    Gtk::Button* showButton_ = nullptr;
    Gtk::Button* refreshButton_ = nullptr;
    Gtk::ToggleButton* sidebarToggle_ = nullptr;
    Gtk::Paned* split_ = nullptr;
    Gtk::ListView* list_ = nullptr;
    Glib::RefPtr<Gtk::StringList> rows_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    PageColumn* pages_ = nullptr;
    std::vector<PageIssue> issues_;
    bool busy_ = false;
    bool closed_ = false;
    std::optional<std::filesystem::path> file_;
};

}  // namespace tovra
