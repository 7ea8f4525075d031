// ExportFeature+PDF.cpp - PDF export and printing: the page renders the document for paper, the
// paged printer lays it out, and the PDF is finished or its pages go to the print dialog.
#include "export/ExportFeature.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "document/DocumentError.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "export/ExportFiles.hpp"
#include "export/ExportServices.hpp"
#include "export/ImageInlining.hpp"
#include "export/PagePrinter.hpp"
#include "export/PdfFields.hpp"
#include "export/PrintOptions.hpp"
#include "export/PrintOptionsViews.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"
#include "ui/GroupedForm.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace tovra {

namespace {

// The locale's paper with its usual margins, at full size.
PrintInfo localePaper() {
    // A null name asks GTK for the default paper of the current locale. The size is owned here,
    // and its name is copied into the PrintInfo before it is freed.
    GtkPaperSize* size = gtk_paper_size_new(nullptr);
    PrintInfo info;
    info.paperName = gtk_paper_size_get_name(size);
    info.paperWidth = gtk_paper_size_get_width(size, GTK_UNIT_POINTS);
    info.paperHeight = gtk_paper_size_get_height(size, GTK_UNIT_POINTS);
    info.top = gtk_paper_size_get_default_top_margin(size, GTK_UNIT_POINTS);
    info.bottom = gtk_paper_size_get_default_bottom_margin(size, GTK_UNIT_POINTS);
    info.left = gtk_paper_size_get_default_left_margin(size, GTK_UNIT_POINTS);
    info.right = gtk_paper_size_get_default_right_margin(size, GTK_UNIT_POINTS);
    gtk_paper_size_free(size);
    return info;
}

// The page printer lays out in the same offscreen context that the image snapshot uses.
WebKitWebContext* webContext(ExportServices& services) { return services.offscreenContext(); }

// A document that was never saved has no file and so no folder; the result is then empty, and
// relative paths get no base.
std::optional<fs::path> folderOf(const MarkdownDocument& document) {
    if (const auto& file = document.filePath()) return file->parent_path();
    return std::nullopt;
}

}  // namespace

// Looks in three places in order: the setup stored on the document, the services' default if one
// is set, and last the locale's paper. Page layout, PDF export and printing all ask here, so they
// agree on the paper.
PrintInfo ExportFeature::printInfo() const {
    if (const auto document = context().document(); document && document->printInfo()) return *document->printInfo();
    return services_->defaultPrintInfo ? services_->defaultPrintInfo() : localePaper();
}

// The payload shared by printing and PDF export; exportDocument adds further keys to it for a PDF.
// The page width comes from the paper as it is turned, the scale and the margins setting, so the
// page is rendered for the width it is printed at.
json ExportFeature::printPayload() const {
    const auto info = printInfo();
    const auto& defaults = services_->defaults;
    return {
        {"title", exportTitle()},
        {"print", true},
        {"outline", true},
        {"pageWidth", PrintOptions::pageWidth(info.width(), info.scale, defaults.get(keys::printMargins))},
        {"breakTopHeadings", defaults.get(keys::printBreakTopHeadings)},
    };
}

// Runs in two stages: the page printer writes the file, then finishPDF goes over that file with
// the metadata, headings, header, footer and markers. What the second stage needs is gathered
// before the first starts, so a later change of document or settings does not reach it.
void ExportFeature::writePDF(std::string html, json headings, std::optional<std::string> fit, const fs::path& file,
                             Done done, std::optional<std::string> check, Issues issues) {
    const auto document = context().document();
    if (!document) return done(AppError{"document", 0, DocumentError::missing().message(), {}, {}});
    const auto& defaults = services_->defaults;
    const auto frontMatter = TovraCore::frontMatterValues(ExportFiles::documentHead(*document));
    const auto title = exportTitle();
    // The values that the header and footer templates are filled with. The date comes from the
    // services rather than from the clock directly.
    const auto names = PdfFields::names(frontMatter, title, exportName(), services_->today());
    const auto templates =
        PrintOptions::headerFooter(frontMatter, defaults.get(keys::printHeader), defaults.get(keys::printFooter));
    // The last field, the markers, starts empty: where they land is known only once the pages are
    // laid out, so the done callback fills it.
    PdfFields::PdfFinishing finishing{PdfFields::metadata(frontMatter, title), std::move(headings),
                                      PrintOptions::expand(templates.header, names),
                                      PrintOptions::expand(templates.footer, names), defaults.get(keys::printMargins), {}};

    PagePrinter::Config config;
    config.html = PrintOptions::apply(std::move(html), defaults.get(keys::printMargins));
    config.baseFolder = folderOf(*document);
    config.to = file;
    config.printInfo = printInfo();
    config.margins = defaults.get(keys::printMargins);
    // The window may be gone by now; the printer then runs without a parent.
    config.parent = context().gtkWindow() ? GTK_WINDOW(context().gtkWindow()->gobj()) : nullptr;
    config.fit = std::move(fit);
    // A check needs both halves, the text that came with the page's reply and a caller that takes
    // the issues. With only one of them no check is set.
    if (check && issues) config.check = PagePrinter::Check{std::move(*check), std::move(issues)};
    config.hooks = services_->printerHooks;
    config.context = webContext(*services_);
    config.scheduler = &services_->scheduler;
    config.loadLimit = services_->printLoadLimit;
    config.scratch = services_->scratch;
    // Shared by the two callbacks below: placed writes the markers and done reads them. The
    // finishing data is moved into done before printing starts, so the markers cannot go into it
    // directly.
    auto placed = std::make_shared<std::vector<PageMarker>>();
    config.placed = [placed](const PageMarkers::Printed& printed) { *placed = printed.markers; };
    // Holds the services themselves and not the feature, so the PDF is still finished when the
    // window closes during printing. It is mutable because it moves the markers and the error out.
    config.done = [services = services_, file, placed, finishing = std::move(finishing),
                   done = std::move(done)](std::optional<AppError> error) mutable {
        // A failed print skips the finishing, as there may be no whole file to work on.
        if (error) return done(std::move(error));
        finishing.markers = std::move(*placed);
        // Without a finishing hook the file stays as the printer wrote it, and the empty optional
        // reports success.
        done(services->finishPDF ? services->finishPDF(file, finishing) : std::nullopt);
    };
    PagePrinter::start(services_->printers, std::move(config));
}

// Takes the same way as a PDF export up to the printer, but sets no target file, no check and no
// finishing step. The rendering is asynchronous, so the reply handler looks up the feature and the
// document again.
void ExportFeature::printDocument() {
    const auto document = context().document();
    if (!context().facts().attached() || !document) return;
    context().call(PageKind::exportRender, printPayload(), [weak = weakFrom(this)](BridgeResult result) {
        const auto self = weak.lock();
        if (!self) return;
        // A failed call becomes a null value here, so the check below answers failure and a
        // malformed reply with the same general message.
        const auto& reply = result.ok() ? result.value() : json();
        const auto html = reply.is_object() ? reply.find("html") : reply.end();
        if (!reply.is_object() || html == reply.end() || !html->is_string()) return self->exportFailed(std::nullopt);
        const auto document = self->context().document();
        if (!document) return self->exportFailed(std::nullopt);
        const auto& services = self->services_;
        const auto margins = services->defaults.get(keys::printMargins);
        // Image paths are resolved from the document's file and its head; the byte limit of the
        // services applies to the local images taken in.
        const auto folders = ImageInlining::foldersOf(document->filePath(), ExportFiles::documentHead(*document));
        auto inlined = ImageInlining::inlineLocalImages(html->get_ref<const std::string&>(), folders,
                                                        services->maxLocalImageBytes);
        PagePrinter::Config config;
        config.html = PrintOptions::apply(std::move(inlined), margins);
        config.baseFolder = folderOf(*document);
        config.printInfo = self->printInfo();
        config.margins = margins;
        config.parent = self->context().gtkWindow() ? GTK_WINDOW(self->context().gtkWindow()->gobj()) : nullptr;
        // The fit is optional: when it is missing or not a string, the field stays unset and
        // printing goes on.
        if (const auto fit = reply.find("fit"); fit != reply.end() && fit->is_string()) config.fit = fit->get<std::string>();
        config.hooks = services->printerHooks;
        config.context = webContext(*services);
        config.scheduler = &services->scheduler;
        config.loadLimit = services->printLoadLimit;
        config.scratch = services->scratch;
        config.exportPanelTo = services->printPanelTo;
        config.panelSettings = services->printPanelSettings;
        // Print never ends in silence: a printer that failed says so.
        config.done = [weak](std::optional<AppError> error) {
            // The printer may outlast the window, so the feature is held weakly; with the feature
            // gone there is nobody to tell. Success shows nothing.
            if (const auto self = weak.lock(); self && error) self->exportFailed(error);
        };
        PagePrinter::start(services->printers, std::move(config));
    });
}

// An empty error here means a failure without details, not success as in a Done callback. It gets
// the general message, while a given error brings its own message and suggestion.
void ExportFeature::exportFailed(const std::optional<AppError>& error) {
    if (!context().gtkWindow()) return;
    if (error) return context().presentError(error->message, error->suggestion);
    context().presentError(Localization::title("The document could not be exported."));
}

// Opens GTK's page setup dialog on the setup in force. The dialog answers later, and
// pageLayoutChosen stores the result on the document.
void ExportFeature::runPageLayout() {
    if (!context().document() || !context().gtkWindow()) return;
    const auto info = printInfo();
    GtkPageSetup* current = gtk_page_setup_new();
    // Paper without a name is described by its measures in points; named paper is looked up by
    // GTK.
    GtkPaperSize* paper = info.paperName.empty()
                              ? gtk_paper_size_new_custom("custom", "custom", info.paperWidth, info.paperHeight, GTK_UNIT_POINTS)
                              : gtk_paper_size_new(info.paperName.c_str());
    // The page setup takes its own copy of the size, which is why the size can be freed at once.
    gtk_page_setup_set_paper_size(current, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_orientation(current, info.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    GtkPrintSettings* settings = gtk_print_settings_new();
    // GTK counts the scale in percent while PrintInfo keeps a factor: 0.85 becomes 85.
    gtk_print_settings_set_scale(settings, info.scale * 100);
    using Weak = std::weak_ptr<ExportFeature>;
    gtk_print_run_page_setup_dialog_async(
        GTK_WINDOW(context().gtkWindow()->gobj()), current, settings,
        [](GtkPageSetup* setup, gpointer data) {
            // The weak reference travels through the C callback as a heap object. The unique_ptr
            // takes it back and deletes it on each way out, also when the feature is gone.
            const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            if (const auto self = weak->lock(); self && setup) self->pageLayoutChosen(setup);
            if (setup) g_object_unref(setup);
        },
        new Weak(weakFrom(this)));
    g_object_unref(current);
    g_object_unref(settings);
}

// Turns GTK's page setup into the document's PrintInfo. Sizes and margins are read in points, the
// unit localePaper uses too.
void ExportFeature::pageLayoutChosen(GtkPageSetup* setup) {
    const auto document = context().document();
    if (!document || !setup) return;
    // This size belongs to the setup and must not be freed here, unlike the one made in
    // runPageLayout.
    GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
    PrintInfo info;
    info.paperName = gtk_paper_size_get_name(paper);
    info.paperWidth = gtk_paper_size_get_width(paper, GTK_UNIT_POINTS);
    info.paperHeight = gtk_paper_size_get_height(paper, GTK_UNIT_POINTS);
    const auto orientation = gtk_page_setup_get_orientation(setup);
    // Only the two-way choice is kept: reverse landscape becomes landscape, and reverse portrait
    // counts as portrait.
    info.landscape = orientation == GTK_PAGE_ORIENTATION_LANDSCAPE || orientation == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
    info.top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
    info.bottom = gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS);
    info.left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
    info.right = gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS);
    // The scale is the print dialog's to choose; the page setup keeps the document's.
    info.scale = printInfo().scale;
    // From now on printInfo() finds this setup first, so the next print, PDF or rich-text export
    // uses it.
    document->setPrintInfo(std::move(info));
}

// Calls go with true for Continue and with false for Cancel or a closed window. Without a parent
// window nothing is shown and go is not called.
void ExportFeature::showPdfOptions(std::function<void(bool)> go) {
    auto* window = context().gtkWindow();
    if (!window) return;
    // The order of the fields matters: members are destroyed from last to first, so both views go
    // before the form they were built on.
    struct Dialog {
        Gtk::Window window;
        GroupedForm form{420};
        std::unique_ptr<PrintOptionsView> options;
        std::unique_ptr<HeaderFooterView> headerFooter;
        std::function<void(bool)> go;
    };
    auto dialog = std::make_shared<Dialog>();
    dialog->go = std::move(go);
    GroupedForm::installStyle();
    auto& gtk = dialog->window;
    gtk.set_title(Localization::title("PDF Options"));
    gtk.set_modal(true);
    gtk.set_transient_for(*window);
    gtk.set_resizable(false);
    // Closing only hides the window; its life is the Dialog's, which the answer below lets go.
    gtk.set_hide_on_close(true);
    dialog->options = std::make_unique<PrintOptionsView>(services_->defaults, dialog->form);
    dialog->headerFooter = std::make_unique<HeaderFooterView>(services_->defaults, dialog->form);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    content->set_margin(12);
    content->append(dialog->form.widget());
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    auto* cancel = Gtk::make_managed<Gtk::Button>(Localization::title("Cancel"));
    auto* proceed = Gtk::make_managed<Gtk::Button>(Localization::title("Continue"));
    proceed->add_css_class("suggested-action");
    buttons->append(*cancel);
    buttons->append(*proceed);
    content->append(*buttons);
    gtk.set_child(*content);
    gtk.set_default_widget(*proceed);
    // The dialog holds itself until it answered; the answer comes once, and the dialog goes on
    // the next turn, outside its own button's handler.
    const auto held = std::make_shared<std::shared_ptr<Dialog>>(dialog);
    // Taking the pointer out of held makes a second answer return early, such as a close request
    // after Continue. It also breaks the cycle in which the dialog owns buttons whose handlers own
    // the dialog.
    const auto answer = [held](bool accepted) {
        auto dialog = std::exchange(*held, nullptr);
        if (!dialog) return;
        auto go = std::exchange(dialog->go, nullptr);
        dialog->window.set_visible(false);
        // The empty handler is there for its capture, which keeps the dialog alive until the main
        // loop is next idle.
        Glib::signal_idle().connect_once([dialog] {});
        if (go) go(accepted);
    };
    proceed->signal_clicked().connect([answer] { answer(true); });
    cancel->signal_clicked().connect([answer] { answer(false); });
    // Connected ahead of the default handler, and false lets that handler run too, so the window
    // still closes in the usual way.
    gtk.signal_close_request().connect(
        [answer] {
            answer(false);
            return false;
        },
        false);
    gtk.present();
    proceed->grab_focus();
}

}  // namespace tovra
