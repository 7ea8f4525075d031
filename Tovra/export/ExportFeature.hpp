// ExportFeature.hpp - File ▸ Export To of a window: where each export goes (beside the document,
// into a profile's folder, or where the save panel says), the export itself through the editor
// page, Export Again, and what happens after a successful export.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/WindowFeature.hpp"
#include "export/ExportDestination.hpp"
#include "export/ExportFormat.hpp"
#include "export/PageIssue.hpp"
#include "platform/AppError.hpp"

typedef struct _GtkPageSetup GtkPageSetup;

namespace tovra {

struct ExportServices;
struct PrintInfo;

class ExportFeature final : public WindowFeature {
public:
    using Done = std::function<void(std::optional<AppError>)>;
    /// The page check's issues of a PDF export: none when the check gave no usable reply.
    using Issues = std::function<void(std::optional<std::vector<PageIssue>>)>;

    /// Without `services` the window's own settings, timer and downloads serve.
    ExportFeature(WindowContext& context, std::shared_ptr<ExportServices> services);
    ~ExportFeature() override;

    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// The base name of this window's exports: "Untitled" without a document, the name an
    /// untitled document would be saved under, else the document's name without its extension.
    std::string exportName() const;
    /// The front matter's `title`, else exportName().
    std::string exportTitle() const;

    /// Decides where the export goes (`to` when given, without a question) and runs it; shows an
    /// error, or opens or reveals the file after success. Nothing without an attached page.
    void askAndExport(ExportFormat format, std::optional<std::filesystem::path> to = std::nullopt,
                      std::optional<ExportProfile> profile = std::nullopt);
    /// Repeats the last export of this window's document, to the same file, without a question.
    void exportAgain();
    /// Writes `format` to `file`; `done` runs once on the main thread, never when the window has
    /// gone before the page answered. With `issues`, a PDF's pages are checked by the page's
    /// check script: `issues` runs at most once, before `done`, and not at all without a script.
    void exportDocument(ExportFormat format, const std::filesystem::path& file,
                        const std::optional<ExportProfile>& profile, Done done);
    /// The same, with `issues` called at most once, before `done`, when a PDF's pages were
    /// checked by the script the page supplied; never without one.
    void exportDocument(ExportFormat format, const std::filesystem::path& file,
                        const std::optional<ExportProfile>& profile, Issues issues, Done done);

    const std::optional<LastExport>& lastExport() const noexcept { return last_; }

    /// The "With Pandoc" command of `row`: the missing alert without pandoc, else askAndExport.
    void exportPandoc(std::size_t row);
    /// Runs the stored profile at `position` with its format: nothing for a position or format
    /// that is no longer there, the missing alert for a Pandoc format without pandoc.
    void exportProfile(std::size_t position);
    /// Has pandoc write row `row` of the Pandoc formats to `file` off the main thread, `extra`
    /// (a profile's arguments) last on its command line; `done` runs on the main thread.
    void exportWithPandoc(std::size_t row, const std::filesystem::path& file, std::vector<std::string> extra, Done done);

    /// File ▸ Print: the page renders the document for paper and the printed pages go through
    /// the print dialog. A failure shows an alert.
    void printDocument();
    /// Shows that a print request failed: the error, else "The document could not be exported.".
    void exportFailed(const std::optional<AppError>& error);
    /// Page Setup: GTK's page-setup dialog; the result becomes the document's paper.
    void runPageLayout();
    /// What the page-setup dialog chose, for this window's document.
    void pageLayoutChosen(GtkPageSetup* setup);
    /// The document's paper, else the services' default.
    PrintInfo printInfo() const;
    /// File ▸ Page Preview: the window's preview, refreshed when it is open already. Nothing
    /// without an attached page.
    void showPagePreview();
    /// Has the page select `issue`'s text and brings this window's tab forward.
    void revealInDocument(const PageIssue& issue);
    /// Brings this window's tab forward.
    void presentEditor();

private:
    void writePDF(std::string html, nlohmann::json headings, std::optional<std::string> fit,
                  const std::filesystem::path& file, Done done, std::optional<std::string> check = {},
                  Issues issues = {});
    nlohmann::json printPayload() const;
    void showPanel(ExportFormat format, std::optional<ExportProfile> profile);
    /// Asks before an export replaces `target`, a name the chooser did not ask about.
    void askToReplace(ExportFormat format, const std::filesystem::path& target, std::optional<ExportProfile> profile);
    void exportTo(ExportFormat format, const std::filesystem::path& file, std::optional<ExportProfile> profile);
    void rendered(ExportFormat format, const std::filesystem::path& file, const std::optional<ExportProfile>& profile,
                  const nlohmann::json& reply, Issues issues, Done done);
    void writeByEditor(ExportFormat format, std::string html, const std::filesystem::path& file, Done done);
    /// One PNG picture of the whole page (ExportFeature+Image.cpp).
    void writeImage(std::string html, const std::filesystem::path& file, Done done);
    bool againEnabled() const;
    /// The "PDF Options" dialog on the window: `go` gets whether the user chose Continue.
    void showPdfOptions(std::function<void(bool)> go);

    std::shared_ptr<ExportServices> services_;
    Gio::ActionMap* actions_ = nullptr;
    std::optional<LastExport> last_;
    bool optionsAsked_ = false;
};

/// The feature with the application's export services (EditorServices::exports).
std::shared_ptr<WindowFeature> makeExport(WindowContext& context);

}  // namespace tovra
