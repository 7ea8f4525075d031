// PagePrinter.hpp - lays export HTML out on pages in a web view that is never shown, prints it to
// a scratch PDF (again after each repair the pagination hook asks for, at most four times), and
// then moves the PDF into place or prints its pages through the print dialog, laid out again
// when the dialog's scale asks for another size.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/PrintInfo.hpp"
#include "export/PageIssue.hpp"
#include "export/PageMarkers.hpp"
#include "platform/AppError.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Choices.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tovra {

class ScratchFolder;

class PagePrinter final : public std::enable_shared_from_this<PagePrinter> {
    struct Passkey {};

public:
    using Done = std::function<void(std::optional<AppError>)>;

    /// The page check: `script` is one function taking the geometry report and returning the
    /// issues; `done` gets them, or nothing when no report was made or the reply was unreadable.
    struct Check {
        std::string script;
        std::function<void(std::optional<std::vector<PageIssue>>)> done;
    };

    /// What the pagination repairs add: a repair script for the pages of the scratch PDF (none:
    /// nothing to repair), and the geometry report the check script reads. Empty: one pass is
    /// final and the check gets no report.
    struct Hooks {
        /// Run in the page before each pass; its answer is the table `printed()` is read with.
        /// Empty: nothing is located.
        std::string placeTokens;
        /// Run before one more print, which is the one kept, once tokens were placed.
        std::string hideTokens;
        std::function<std::optional<std::string>(PagePrinter&, const std::filesystem::path& pdf)> fixes;
        std::function<std::optional<std::string>(PagePrinter&, const std::filesystem::path& pdf)> geometry;
    };

    /// The printers at work; each is held here from its start until just after it finished.
    using Running = std::vector<std::shared_ptr<PagePrinter>>;

    struct Config {
        /// The export HTML, the print options already in it.
        std::string html;
        /// Where its relative references resolve; none for an untitled document.
        std::optional<std::filesystem::path> baseFolder;
        /// The PDF to write; none: print through the print dialog.
        std::optional<std::filesystem::path> to;
        PrintInfo printInfo;
        /// The margin preset whose margins the pages get.
        PrintMargins margins = PrintMargins::normal;
        /// The window the print dialog belongs to; may be null and may go away.
        GtkWindow* parent = nullptr;
        std::optional<Check> check;
        std::optional<std::string> fit;
        /// Called once, on the main thread.
        Done done;
        Hooks hooks;
        /// Gets where the boxes landed in the pages kept, before they are saved or shown.
        std::function<void(const PageMarkers::Printed&)> placed;
        /// The web views' context, shared by every printer.
        WebKitWebContext* context = nullptr;
        std::shared_ptr<const ScratchFolder> scratch;
        Scheduler* scheduler = nullptr;
        /// How long the HTML may take to load.
        std::chrono::milliseconds loadLimit = kLoadLimit;
        /// Instead of the print dialog, print the pages into this PDF (tests).
        std::optional<std::filesystem::path> exportPanelTo;
        /// The print dialog's paper (tests); none: the document's.
        std::optional<PrintInfo> panelPaper;
        /// Settings the print dialog starts from (tests set the scale); none: GTK's own.
        std::function<void(void* gtkPrintSettings)> panelSettings;
    };

    /// How long a load may take before the printer gives up with `failed()`.
    static constexpr std::chrono::milliseconds kLoadLimit{60000};
    /// Scratch passes before the PDF is taken as it is.
    static constexpr int kMaxPasses = 4;

    /// Starts a printer and holds it in `running` until it has finished.
    static void start(std::shared_ptr<Running> running, Config config);

    /// "The PDF could not be created." (export error code 1).
    static AppError failed();

    PagePrinter(Passkey, std::shared_ptr<Running> running, Config config);
    ~PagePrinter();
    PagePrinter(const PagePrinter&) = delete;
    PagePrinter& operator=(const PagePrinter&) = delete;

    /// The off-screen view, for the repair hooks.
    WebKitWebView* web() const noexcept { return web_; }
    int passes() const noexcept { return passes_; }
    /// The boxes the tokens of the last pass located.
    const PageMarkers::Printed& printed() const noexcept { return printed_; }
    PrintMargins margins() const noexcept { return config_.margins; }
    /// The scale the pages are laid out at: the print settings', times the print dialog's
    /// when that shrinks them.
    double scale() const noexcept { return scale_; }
    /// The [table, row] pairs an earlier pass split a table at.
    std::set<std::vector<int>>& splitRows() noexcept { return splitRows_; }
    /// The scratch PDF; empty before the first pass.
    const std::filesystem::path& scratch() const noexcept { return scratchFile_; }

private:
    struct Panel;
    struct ParentRef;

    /// The print settings' scale, which the HTML was rendered for.
    double baseScale() const noexcept { return config_.printInfo.scale > 0 ? config_.printInfo.scale : 1; }
    void load();
    void loadHtml();
    void loaded();
    void loadFailed(const std::string& message);
    void whenReady(std::function<void(PagePrinter&)> next);
    void evaluate(const std::string& script, std::function<void(PagePrinter&, std::optional<std::string> json)> next);
    void pass();
    void run();
    void printed(bool success);
    void deliver();
    void checkAndSave();
    void save();
    /// Opens the scratch PDF for the print dialog; on failure the printer has finished.
    bool readPanelPages();
    void showPanel();
    void layOutAgain(double scale);
    void panelPagesReady();
    void panelDone(bool failed);
    void finish(std::optional<AppError> error);
    void dropScratch();

    std::weak_ptr<Running> running_;
    Config config_;
    WebKitWebView* web_ = nullptr;
    std::filesystem::path scratchFile_;
    std::string scratchName_;
    double scale_ = 1;
    int passes_ = 0;
    bool loading_ = true;
    bool finished_ = false;
    std::set<std::vector<int>> splitRows_;
    nlohmann::json tokens_;
    PageMarkers::Printed printed_;
    bool keptPrint_ = false;
    ScopedTimer loadTimer_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<ParentRef> parent_;
};

}  // namespace tovra
