// ExportServices.hpp - what every window's exports share, made once by the application: the
// settings, the timer, the web image downloads, the save panel and the desktop's open and
// reveal. Tests put their own pieces in.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "document/PrintInfo.hpp"
#include "export/ExportFormat.hpp"
#include "export/ImageInlining.hpp"
#include "export/PagePrinter.hpp"
#include "export/PageSnapshot.hpp"
#include "export/PdfFields.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace tovra {

class Defaults;
class ScratchFolder;
class Scheduler;
class WebImageFetcher;
class WindowContext;

namespace Pandoc {
class Finder;
}

/// What the save panel of an export is opened with.
struct ExportPanel {
    ExportFormat format;
    /// The suggested file name, extension included.
    std::string name;
    /// Where the panel opens; none: the chooser's own choice.
    std::optional<std::filesystem::path> folder;
};

struct ExportServices {
    Defaults& defaults;
    Scheduler& scheduler;
    /// Downloads web images for the rich-text formats; empty: they keep their addresses.
    ImageInlining::Fetch fetch = {};
    std::chrono::milliseconds webDeadline = ImageInlining::kWebDeadline;
    std::uint64_t maxLocalImageBytes = ImageInlining::kMaxLocalBytes;
    /// Asks where to write; `chosen` gets the file, or nothing when cancelled. Empty: the desktop's
    /// save chooser on the window.
    std::function<void(WindowContext&, const ExportPanel&, std::function<void(std::optional<std::filesystem::path>)>)>
        choose = {};
    /// After a successful export, as the settings ask: open the file, or show it in the file
    /// manager.
    std::function<void(const std::filesystem::path&)> open;
    std::function<void(const std::filesystem::path&)> reveal;
    /// Where pandoc is and what it knows, learnt once for the process; null: a finder of the
    /// window's own.
    std::shared_ptr<Pandoc::Finder> pandoc = {};

    /// The paged printers at work.
    std::shared_ptr<PagePrinter::Running> printers = std::make_shared<PagePrinter::Running>();
    /// Repairs between print passes and the page check's report; empty: one pass is final.
    PagePrinter::Hooks printerHooks = {};
    /// What a printed PDF gets afterwards: its outline, attributes and running header and
    /// footer. Empty: the PDF stays as printed.
    std::function<std::optional<AppError>(const std::filesystem::path&, const PdfFields::PdfFinishing&)> finishPDF = {};
    /// Today's date as 2025-03-07.
    std::function<std::string()> today = PdfFields::today;
    std::chrono::milliseconds printLoadLimit = PagePrinter::kLoadLimit;
    /// The paper of a document that has none of its own; empty: the locale's, at full scale.
    std::function<PrintInfo()> defaultPrintInfo = {};
    /// Asks for the PDF options before the save panel; `go` gets whether to go on. Empty: the
    /// "PDF Options" dialog on the window.
    std::function<void(WindowContext&, std::function<void(bool go)>)> pdfOptions = {};
    /// Tests: the print dialog's pages go into this file instead, with these settings.
    std::optional<std::filesystem::path> printPanelTo = {};
    std::function<void(void* gtkPrintSettings)> printPanelSettings = {};
    /// Where the printers' scratch PDFs go; none: the user's private scratch folder.
    std::shared_ptr<const ScratchFolder> scratch = {};
    /// The web context of the off-screen views, made on first use.
    std::shared_ptr<WebKitWebContext> webContext = {};
    /// The image exports at work, and how long each may take.
    std::shared_ptr<PageSnapshot::Running> snapshots = std::make_shared<PageSnapshot::Running>();
    std::chrono::milliseconds snapshotLimit = PageSnapshot::kTimeLimit;

    /// The web context of the off-screen views.
    WebKitWebContext* offscreenContext();

    /// The page-break repairs and the page check's report, from tokens placed in the pages.
    static PagePrinter::Hooks pageRepairs();

    /// The application's pieces: the desktop's handlers, downloads by `fetcher` (may be null).
    static std::shared_ptr<ExportServices> make(Defaults& defaults, Scheduler& scheduler,
                                                std::shared_ptr<WebImageFetcher> fetcher);
};

}  // namespace tovra
