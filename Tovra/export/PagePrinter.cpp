// PagePrinter.cpp - every asynchronous step holds the printer weakly; the running list keeps it
// alive until one turn of the main loop after its completion ran.
#include "export/PagePrinter.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "export/ExportFiles.hpp"
#include "export/PopplerLibrary.hpp"
#include "export/PrintOptions.hpp"
#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"
#include "platform/WeakClosure.hpp"
#include "platform/ScratchFolder.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// The code of the errors failed() builds. Save errors from the file system are built from errno or
// by ExportFiles::write instead.
constexpr int kPrintFailed = 1;

// Eager, synchronously decoded images, a layout, and the fonts, each wait bounded.
constexpr const char* kReadyScript = R"JS(
  const settle = (promise, ms) => Promise.race([promise, new Promise((resolve) => setTimeout(resolve, ms))]);
  const images = [...document.images];
  for (const image of images) { image.loading = 'eager'; image.decoding = 'sync'; }
  await settle(Promise.allSettled(images.map((image) => image.decode())), 5000);
  void document.documentElement.offsetWidth;
  if (document.fonts) await settle(document.fonts.ready, 5000);
  return true;
)JS";

// Runs `work` once on a later turn of the main loop, so the caller's stack and the signal emission
// around it have unwound by then. The closure lives on the heap and GLib's destroy notify deletes
// it. Work queued here must hold a printer weakly, since the printer may be gone when its turn
// comes.
void later(std::function<void()> work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source after one run triggers the destroy notify below, which frees the
            // closure.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string uuid() {
    CHandle<char, g_free> text(g_uuid_string_random());
    return text.get();
}

// GTK's print-to-file printer, whose name is translated: the virtual printer that takes PDF.
// Found once for the process; a lookup that finds none is tried again next time.
class FilePrinter {
public:
    using Found = std::function<void(std::optional<std::string>)>;
    // Answers at once when the name is known, otherwise after the lookup, so callers must cope
    // with both orders. `found` gets nullopt when no printer fits.
    static void find(Found found) {
        auto& self = instance();
        if (self.name_) return found(self.name_);
        self.waiting_.push_back(std::move(found));
        // The first waiting caller starts the lookup; those who come while it runs just join the
        // list and share its answer.
        if (self.waiting_.size() > 1) return;
        gtk_enumerate_printers(
            [](GtkPrinter* printer, gpointer) -> gboolean {
                auto& self = instance();
                // Returning FALSE goes on to the next printer. The check of name_ keeps the first
                // match if more printers are reported afterwards.
                if (self.name_ || !gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
                self.name_ = gtk_printer_get_name(printer);
                // The other backends may take long to list theirs: the printers wait no longer.
                later([] { instance().answer(); });
                // TRUE ends the enumeration. Its closing notify below still queues a second
                // answer(), which finds the waiting list empty and does nothing.
                return TRUE;
            },
            nullptr, [](gpointer) { later([] { instance().answer(); }); }, FALSE);
    }

private:
    static FilePrinter& instance() {
        static FilePrinter printer;
        return printer;
    }
    void answer() {
        // The list is emptied before the callbacks run: one that calls find() again after a failed
        // lookup is then the first in a fresh list and starts a new lookup, instead of changing
        // the vector being walked.
        auto waiting = std::exchange(waiting_, {});
        for (auto& found : waiting) found(name_);
    }
    // Set once and kept for the process. An empty value means no suitable printer has been found
    // so far.
    std::optional<std::string> name_;
    std::vector<Found> waiting_;
};

// Returns a paper size the caller must free. The named paper is used only if its size agrees with
// the stated one within half a point in both directions: a stated 595 × 842 matches A4, which is
// about 595.28 × 841.89. Otherwise the stated width and height win and the name is dropped.
GtkPaperSize* paperOf(const PrintInfo& info) {
    if (!info.paperName.empty()) {
        GtkPaperSize* named = gtk_paper_size_new(info.paperName.c_str());
        if (std::abs(gtk_paper_size_get_width(named, GTK_UNIT_POINTS) - info.paperWidth) < 0.5 &&
            std::abs(gtk_paper_size_get_height(named, GTK_UNIT_POINTS) - info.paperHeight) < 0.5)
            return named;
        gtk_paper_size_free(named);
    }
    return gtk_paper_size_new_custom("custom", "custom", info.paperWidth, info.paperHeight, GTK_UNIT_POINTS);
}

// Returns a new reference the caller must release. Margins are in points; `top` also serves as the
// bottom margin and `side` as both left and right.
GtkPageSetup* pageSetup(const PrintInfo& info, double top, double side) {
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* paper = paperOf(info);
    gtk_page_setup_set_paper_size(setup, paper);
    // The setup keeps its own copy of the paper size, so this one is freed here.
    gtk_paper_size_free(paper);
    gtk_page_setup_set_orientation(setup, info.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, top, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, top, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, side, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, side, GTK_UNIT_POINTS);
    return setup;
}

// The print dialog's scale as a factor: it may shrink the pages, never enlarge them.
double dialogScale(GtkPrintOperation* operation) {
    GtkPrintSettings* settings = gtk_print_operation_get_print_settings(operation);
    // The settings hold a percentage: 80 gives 0.8, while 150 gives 1.5 and is capped to 1 below.
    // Without settings, or with a value of zero or less, the factor is 1.
    const double chosen = settings ? gtk_print_settings_get_scale(settings) / 100 : 1;
    return chosen > 0 ? std::min(chosen, 1.0) : 1;
}

// What an asynchronous WebKit call carries as its user data: the continuation and a weak printer.
// The completion callback owns it and deletes it even when the printer is gone.
template <typename Callback>
struct Weak {
    std::weak_ptr<PagePrinter> printer;
    Callback next;
};

// `data` points at the printer's loading_ flag itself, so the answer follows the current state,
// also when a new layout loads the HTML again. TRUE means the decision was made here; FALSE leaves
// it to WebKit's default.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    // The HTML's own load goes on; nothing in it navigates or opens windows afterwards.
    const bool loading = *static_cast<bool*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
        (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !loading)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

struct PagePrinter::Panel {
    // One owned reference, released in the destructor. Null until showPanel() has read the first
    // pages.
    GtkPrintOperation* operation = nullptr;
    // The pages draw-page renders. Null while another scale is being laid out, which is why
    // paginate checks it.
    PopplerDocument* pdf = nullptr;
    // Set by panelDone() before it finishes the printer, so that neither finish() nor the
    // destructor cancels an operation that is over.
    bool ended = false;
    // The dialog asked for another scale: its pages wait until they are laid out again.
    bool layingOut = false;
    ~Panel() {
        // An operation still paginating would wait for these pages for ever.
        if (operation && !ended) gtk_print_operation_cancel(operation);
        if (operation) g_object_unref(operation);
        if (pdf) g_object_unref(pdf);
    }
};

// The parent window, not kept alive by the printer: GLib clears the reference when the window
// goes. A GWeakRef is registered by its address and must not be moved, so it sits in its own heap
// object and is cleared before its memory goes.
struct PagePrinter::ParentRef {
    GWeakRef ref;
    explicit ParentRef(GtkWindow* window) { g_weak_ref_init(&ref, window); }
    ~ParentRef() { g_weak_ref_clear(&ref); }
};

// One message for a failed load, print or unreadable PDF alike; the cause itself is not passed on.
AppError PagePrinter::failed() {
    return {ExportFiles::kDomain, kPrintFailed, Localization::title("The PDF could not be created."), {}, {}};
}

// Loading is a separate step because weak_from_this() yields nothing inside the constructor. The
// printer goes into the list first, as the list is what keeps it alive once this function returns.
void PagePrinter::start(std::shared_ptr<Running> running, Config config) {
    auto printer = std::make_shared<PagePrinter>(Passkey{}, running, std::move(config));
    running->push_back(printer);
    printer->load();
}

PagePrinter::PagePrinter(Passkey, std::shared_ptr<Running> running, Config config)
    : running_(running), config_(std::move(config)), parent_(std::make_unique<ParentRef>(config_.parent)) {
    // From here on the window is reached through parent_ alone; the raw pointer could outlive the
    // window.
    config_.parent = nullptr;
    // The scale of the layout in the web view. The dialog's choice is compared with it to decide
    // whether the pages must be laid out again.
    scale_ = baseScale();
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", config_.context, nullptr));
    // A new widget has a floating reference. Sinking it makes it the printer's own, which the
    // destructor releases.
    g_object_ref_sink(web_);
    // The note's own scripts never run; the printer's calls into the page still do.
    g_object_set(webkit_web_view_get_settings(web_), "enable-javascript-markup", FALSE,
                 "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr);
    g_signal_connect(web_, "decide-policy", G_CALLBACK(decidePolicy), &loading_);
}

PagePrinter::~PagePrinter() {
    if (!web_) return;
    // The policy handler holds the address of loading_, which is about to go, while others may
    // still hold a reference to the web view.
    g_signal_handlers_disconnect_by_data(web_, &loading_);
    webkit_web_view_stop_loading(web_);
    g_object_unref(web_);
}

// Connects the signals before the first load starts, so that none is missed. They stay connected
// for further loads of the same web view, hence the checks of loading_ in the handlers.
void PagePrinter::load() {
    connectWeak(web_, "load-changed", weak_from_this(), [](PagePrinter& self, WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_FINISHED && self.loading_) self.loaded();
    });
    connectWeak(web_, "load-failed", weak_from_this(),
                [](PagePrinter& self, WebKitWebView*, WebKitLoadEvent, char*, GError* error) -> gboolean {
                    self.loadFailed(error ? error->message : "");
                    return TRUE;
                });
    connectWeak(web_, "web-process-terminated", weak_from_this(),
                [](PagePrinter& self, WebKitWebView*, WebKitWebProcessTerminationReason) {
                    // The print dialog's pages are printed already unless they are laid out again.
                    if (self.finished_ || (self.panel_ && !self.panel_->layingOut)) return;
                    self.finish(failed());
                });
    loadHtml();
}

void PagePrinter::loadHtml() {
    // Must be set before the load begins: decidePolicy() refuses navigation while it is false, and
    // a finished or failed load is then ignored.
    loading_ = true;
    // Bounds the load. The timer is replaced with each load and cleared as soon as one ends;
    // without a scheduler there is no limit.
    if (config_.scheduler)
        loadTimer_ = ScopedTimer(config_.scheduler->after(config_.loadLimit, [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (self && self->loading_) self->loadFailed("time limit");
        }));
    auto html = PrintOptions::scaled(config_.html, scale_, config_.printInfo.width(), config_.margins);
    // The page set its text as wide as a page at the print settings' scale.
    if (scale_ != baseScale()) html = PrintOptions::widened(std::move(html), scale_, config_.printInfo.width(), config_.margins);
    // Joining with an empty name adds the closing slash: relative links resolve inside `notes/`,
    // whereas a base of `notes` would resolve them beside that folder.
    const auto base = config_.baseFolder ? fileUri(*config_.baseFolder / "") : std::string();
    webkit_web_view_load_html(web_, html.c_str(), base.empty() ? nullptr : base.c_str());
}

// Reached from the load-failed signal and from the time limit; whichever comes first counts.
// loading_ is cleared before the load is stopped, so signals that stopping brings about come back
// here without effect.
void PagePrinter::loadFailed(const std::string&) {
    if (!loading_ || finished_) return;
    loading_ = false;
    loadTimer_ = {};
    webkit_web_view_stop_loading(web_);
    finish(failed());
}

// The fitting script, if there is one, runs once per load and before the first pass. Its result is
// ignored, and pass() follows even if it threw.
void PagePrinter::loaded() {
    loading_ = false;
    loadTimer_ = {};
    whenReady([](PagePrinter& self) {
        if (!self.config_.fit || self.config_.fit->empty()) return self.pass();
        self.evaluate(*self.config_.fit, [](PagePrinter& self, std::optional<std::string>) { self.pass(); });
    });
}

// Calls `next` once images, layout and fonts have settled or their waits ran out. The script is
// the body of an asynchronous function, which is what allows its `await`. `next` is dropped if the
// printer is gone or finished by then.
void PagePrinter::whenReady(std::function<void(PagePrinter&)> next) {
    using Pending = Weak<std::function<void(PagePrinter&)>>;
    webkit_web_view_call_async_javascript_function(
        web_, kReadyScript, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            if (error) g_error_free(error);
            // Whatever the script made of the page, the printing goes on.
            if (const auto self = pending->printer.lock(); self && !self->finished_) pending->next(*self);
        },
        new Pending{weak_from_this(), std::move(next)});
}

// Runs `script` in the page and hands its value to `next` as JSON text: an array comes as `[1,2]`,
// a string with its quotes. nullopt stands for undefined, for a value without a JSON form and for
// a script that threw. As with whenReady(), a finished printer gets no call.
void PagePrinter::evaluate(const std::string& script,
                           std::function<void(PagePrinter&, std::optional<std::string>)> next) {
    using Pending = Weak<std::function<void(PagePrinter&, std::optional<std::string>)>>;
    webkit_web_view_evaluate_javascript(
        web_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            std::optional<std::string> json;
            // The finish call returns an owned value, released below; on an error it returns null
            // and sets `error`.
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
                if (!jsc_value_is_undefined(value)) {
                    CHandle<char, g_free> text(jsc_value_to_json(value, 0));
                    if (text) json = text.get();
                }
                g_object_unref(value);
            }
            // A script that throws changes nothing about what comes next.
            if (error) g_error_free(error);
            if (const auto self = pending->printer.lock(); self && !self->finished_) pending->next(*self, std::move(json));
        },
        new Pending{weak_from_this(), std::move(next)});
}

// One round of layout, token placing and printing. printed() comes back here after a repair
// script, so the page is awaited again: the repair may have moved or resized content.
void PagePrinter::pass() {
    ++passes_;
    whenReady([](PagePrinter& self) {
        if (self.config_.hooks.placeTokens.empty()) return self.run();
        self.evaluate(self.config_.hooks.placeTokens, [](PagePrinter& self, std::optional<std::string> table) {
            // Parsing without exceptions turns broken JSON into a discarded value, which is not an
            // array, so printed() then skips the hiding step.
            self.tokens_ = table ? nlohmann::json::parse(*table, nullptr, false) : nlohmann::json();
            self.run();
        });
    });
}

// Prints the web view into the scratch file. Later passes and the print after hiding the tokens
// reuse the same file; layOutAgain() empties the name to get a new one.
void PagePrinter::run() {
    if (scratchFile_.empty()) {
        if (!config_.scratch) config_.scratch = ScratchFolder::open();
        const auto name = "tovra-print-" + uuid() + ".pdf";
        // Made empty and private first, so the print system writes into our own file.
        if (!config_.scratch || !config_.scratch->create(name)) return finish(failed());
        scratchName_ = name;
        scratchFile_ = config_.scratch->path() / name;
    }
    // The answer may come within this call or on a later turn, so the printer is locked and
    // checked again.
    FilePrinter::find([weak = weak_from_this()](std::optional<std::string> printer) {
        const auto self = weak.lock();
        if (!self || self->finished_) return;
        if (!printer) return self->printed(false);
        WebKitPrintOperation* operation = webkit_print_operation_new(self->web_);
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, printer->c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, fileUri(self->scratchFile_).c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        webkit_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
        // WebKit takes the margins from the page setup, not from the page's @page rule.
        const auto margins = PrintOptions::marginPoints(self->config_.margins);
        GtkPageSetup* setup = pageSetup(self->config_.printInfo, margins.top, margins.side);
        webkit_print_operation_set_page_setup(operation, setup);
        g_object_unref(setup);
        // Joins the two signals: WebKit emits `finished` after `failed` too, so the failure is
        // noted here and read there. It is freed with the closure of the `finished` handler.
        struct Outcome {
            std::weak_ptr<PagePrinter> printer;
            bool failed = false;
        };
        auto* outcome = new Outcome{weak};
        g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                             static_cast<Outcome*>(data)->failed = true;
                         }),
                         outcome);
        g_signal_connect_data(
            operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                // Copied out now, because the outcome may be freed with the operation before the
                // queued closure runs.
                const bool ok = !outcome->failed;
                // Reported on the next turn: the operation has ended before anything new starts.
                later([printer = outcome->printer, ok] {
                    if (const auto self = printer.lock(); self && !self->finished_) self->printed(ok);
                });
                // Releases the reference from webkit_print_operation_new(); nothing else here
                // holds the operation.
                g_object_unref(operation);
            }),
            outcome, [](gpointer data, GClosure*) { delete static_cast<Outcome*>(data); }, GConnectFlags{});
        webkit_print_operation_print(operation);
    });
}

// Decides what follows a print. It counts as good only if Poppler opens the file and finds at
// least one page; otherwise the scratch file is dropped and the printer ends with an error.
void PagePrinter::printed(bool success) {
    PopplerDocument* pdf = nullptr;
    if (success) {
        GError* error = nullptr;
        pdf = poppler().document_new_from_file(fileUri(scratchFile_).c_str(), nullptr, &error);
        if (error) g_error_free(error);
    }
    if (!pdf) {
        dropScratch();
        return finish(failed());
    }
    const bool pages = poppler().document_get_n_pages(pdf) > 0;
    g_object_unref(pdf);
    if (!pages) {
        dropScratch();
        return finish(failed());
    }
    // This was the extra print with the tokens hidden. Markers and repairs are skipped, as the
    // tokens they rely on are no longer in the text; printed_ keeps what the print before located.
    if (keptPrint_) return deliver();
    if (!config_.hooks.placeTokens.empty()) printed_ = PageMarkers::read(scratchFile_, tokens_);
    // passes_ already counts the print just made. If the limit were 3, repairs could follow the
    // first and second print, and the third would go on as it is.
    if (passes_ < kMaxPasses && config_.hooks.fixes)
        if (const auto repair = config_.hooks.fixes(*this, scratchFile_))
            return evaluate(*repair, [](PagePrinter& self, std::optional<std::string>) { self.pass(); });
    // The tokens leave the text layer; the layout, and so every box they located, stays.
    if (tokens_.is_array() && !tokens_.empty() && !config_.hooks.hideTokens.empty()) {
        // Set before the print so that printed() delivers its result. The detour goes to run(),
        // not pass(), which would place the tokens again.
        keptPrint_ = true;
        return evaluate(config_.hooks.hideTokens, [](PagePrinter& self, std::optional<std::string>) {
            self.whenReady([](PagePrinter& self) { self.run(); });
        });
    }
    deliver();
}

// The order matters: a panel that exists already is waiting for pages at a new scale, and must not
// be opened a second time. Without a target the print dialog opens; with one the file is saved,
// after the page check if that was asked for.
void PagePrinter::deliver() {
    if (config_.placed) config_.placed(printed_);
    if (panel_) return panelPagesReady();
    if (!config_.to) return showPanel();
    if (!config_.check) return save();
    checkAndSave();
}

// The check informs but does not hold up the save: without a geometry report, `done` gets nullopt
// and the file is saved all the same.
void PagePrinter::checkAndSave() {
    const auto report = config_.hooks.geometry ? config_.hooks.geometry(*this, scratchFile_) : std::nullopt;
    if (!report) {
        if (config_.check->done) config_.check->done(std::nullopt);
        return save();
    }
    // The script is a function expression, called with the report as its argument: a script `f`
    // and a report `{"a":1}` become `(f)({"a":1})`.
    evaluate("(" + config_.check->script + ")(" + *report + ")", [](PagePrinter& self, std::optional<std::string> json) {
        std::optional<std::vector<PageIssue>> issues;
        if (json) issues = decodeIssues(nlohmann::json::parse(*json, nullptr, false));
        if (self.config_.check->done) self.config_.check->done(std::move(issues));
        self.save();
    });
}

// Moves the scratch file to the target. After a successful rename nothing is left in the scratch
// folder to remove; the other ways out drop the file themselves.
void PagePrinter::save() {
    const auto& target = *config_.to;
    // The scratch folder is usually on another file system: then the bytes go through a
    // sibling of the target, which replaces it whole.
    if (::rename(scratchFile_.c_str(), target.c_str()) == 0) return finish(std::nullopt);
    // Taken at once, since later calls may overwrite errno.
    const int error = errno;
    std::optional<AppError> outcome;
    if (error == EXDEV) {
        std::ifstream in(scratchFile_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        outcome = in ? ExportFiles::write(target, bytes.str()) : std::optional(failed());
    } else {
        outcome = AppError::fromErrno(
            error, Localization::format("The file “%@” couldn’t be saved.", {target.filename().string()}), target);
    }
    dropScratch();
    finish(std::move(outcome));
}

// Opens the scratch file for the dialog. On failure it has already dropped the file and finished
// the printer, so a caller just returns.
bool PagePrinter::readPanelPages() {
    GError* error = nullptr;
    panel_->pdf = poppler().document_new_from_file(fileUri(scratchFile_).c_str(), nullptr, &error);
    if (error) g_error_free(error);
    if (panel_->pdf) return true;
    dropScratch();
    finish(failed());
    return false;
}

// Runs GTK's print operation over the finished PDF, or exports through it without a dialog when
// exportPanelTo is set. The signal handlers hold the printer weakly and check panel_, as the
// operation may call them late.
void PagePrinter::showPanel() {
    panel_ = std::make_unique<Panel>();
    if (!readPanelPages()) return;
    GtkPrintOperation* operation = panel_->operation = gtk_print_operation_new();
    gtk_print_operation_set_n_pages(operation, poppler().document_get_n_pages(panel_->pdf));
    // The PDF pages bring their own margins. Full page and the zero margins below keep GTK from
    // adding a second set.
    gtk_print_operation_set_use_full_page(operation, TRUE);
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    gtk_print_operation_set_allow_async(operation, TRUE);
    if (const char* title = webkit_web_view_get_title(web_); title && *title)
        gtk_print_operation_set_job_name(operation, title);
    GtkPageSetup* setup = pageSetup(config_.panelPaper.value_or(config_.printInfo), 0, 0);
    gtk_print_operation_set_default_page_setup(operation, setup);
    g_object_unref(setup);
    if (config_.panelSettings) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        config_.panelSettings(settings);
        gtk_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
    }
    // The dialog's answer is known once it begins printing; GTK then asks for the pages until
    // they are there, turning the main loop in between.
    connectWeak(operation, "begin-print", weak_from_this(),
                [](PagePrinter& self, GtkPrintOperation* operation, GtkPrintContext*) {
                    // With a base scale of 0.5 and 80 in the dialog, 0.4 is wanted; pages laid out
                    // at 0.5 are then laid out again. A choice of 100 or more changes nothing. The
                    // small tolerance absorbs rounding.
                    const double wanted = self.baseScale() * dialogScale(operation);
                    if (self.panel_ && std::abs(wanted - self.scale_) > 1e-9) self.layOutAgain(wanted);
                });
    connectWeak(operation, "paginate", weak_from_this(),
                [](PagePrinter& self, GtkPrintOperation* operation, GtkPrintContext*) -> gboolean {
                    // FALSE makes GTK ask again later, which keeps the operation waiting while the
                    // web view lays out the new scale.
                    if (!self.panel_ || self.panel_->layingOut || !self.panel_->pdf) return FALSE;
                    // Another scale can give another number of pages than the one set when the
                    // panel was made.
                    gtk_print_operation_set_n_pages(operation, poppler().document_get_n_pages(self.panel_->pdf));
                    return TRUE;
                });
    connectWeak(operation, "draw-page", weak_from_this(),
                [](PagePrinter& self, GtkPrintOperation*, GtkPrintContext* context, int n) {
                    PopplerPage* page = self.panel_ ? poppler().document_get_page(self.panel_->pdf, n) : nullptr;
                    if (!page) return;
                    double width = 0, height = 0;
                    poppler().page_get_size(page, &width, &height);
                    GtkPageSetup* setup = gtk_print_context_get_page_setup(context);
                    const double paperWidth = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
                    const double paperHeight = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
                    // Shrinks a page that is larger than the chosen paper: 612 × 792 on 420 × 595
                    // gives the smaller of 0.686 and 0.751, so 0.686. The limit of 1 keeps smaller
                    // pages at their size.
                    const double room = width > 0 && height > 0 ? std::min({paperWidth / width, paperHeight / height, 1.0}) : 1;
                    cairo_t* cr = gtk_print_context_get_cairo_context(context);
                    // GTK may have scaled the context by the chosen scale, which the layout took
                    // already; a page is never drawn larger than it is, and sits at the paper's
                    // top left.
                    cairo_matrix_t matrix;
                    cairo_get_matrix(cr, &matrix);
                    // The context's scale for one point at this resolution. At 144 dpi it is 2; a
                    // matrix of 1.6 then means GTK applied 0.8, and dividing by 0.8 below brings
                    // it back to 2.
                    const double units = gtk_print_context_get_dpi_x(context) / 72;
                    const double applied = units > 0 && matrix.xx > 0 ? matrix.xx / units : 1;
                    cairo_save(cr);
                    cairo_scale(cr, room / applied, room / applied);
                    poppler().page_render_for_printing(page, cr);
                    cairo_restore(cr);
                    g_object_unref(page);
                });
    connectWeak(operation, "done", weak_from_this(),
                [](PagePrinter& self, GtkPrintOperation*, GtkPrintOperationResult result) {
                    self.panelDone(result == GTK_PRINT_OPERATION_RESULT_ERROR);
                });
    // Takes a strong reference for the length of this function, or null if the window has gone;
    // the operation then runs without a parent.
    CHandle<GtkWindow, g_object_unref> parent(static_cast<GtkWindow*>(g_weak_ref_get(&parent_->ref)));
    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
    if (config_.exportPanelTo) {
        gtk_print_operation_set_export_filename(operation, config_.exportPanelTo->c_str());
        action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    }
    GError* runError = nullptr;
    const auto result = gtk_print_operation_run(operation, action, parent.get(), &runError);
    if (runError) g_error_free(runError);
    // When the operation is over on return, its end is reported here, on a later turn. The `done`
    // signal may report it as well; panelDone() acts on the first report alone.
    if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS)
        later([weak = weak_from_this(), failed = result == GTK_PRINT_OPERATION_RESULT_ERROR] {
            if (const auto self = weak.lock()) self->panelDone(failed);
        });
}

// Starts over from the HTML at the dialog's scale while the print operation stays open. Everything
// the earlier layout produced is reset, or run() would reuse the old file and printed() would take
// the first new print for the final one. The usual chain then leads through deliver() to
// panelPagesReady().
void PagePrinter::layOutAgain(double scale) {
    // From now on paginate answers FALSE, and the end of the web process counts as a failure
    // again.
    panel_->layingOut = true;
    g_clear_object(&panel_->pdf);
    // A new scratch file: the old one goes with the document that read it.
    dropScratch();
    scratchFile_.clear();
    scratchName_.clear();
    scale_ = scale;
    passes_ = 0;
    keptPrint_ = false;
    splitRows_.clear();
    tokens_ = nlohmann::json();
    printed_ = {};
    loadHtml();
}

void PagePrinter::panelPagesReady() {
    // The flag falls once the new document is open, so the next paginate gets its page count. If
    // reading failed, the printer has finished and the operation is cancelled.
    if (readPanelPages()) panel_->layingOut = false;
}

// The operation's end, from the signal or from the return of the run call. A dialog the user
// cancelled is not an error: the printer finishes without one.
void PagePrinter::panelDone(bool printFailed) {
    if (!panel_ || panel_->ended) return;
    panel_->ended = true;
    dropScratch();
    finish(printFailed ? std::optional(failed()) : std::nullopt);
}

void PagePrinter::dropScratch() {
    // Without a name no scratch file has been made yet, and there is nothing to remove.
    if (config_.scratch && !scratchName_.empty()) config_.scratch->remove(scratchName_);
}

// The single way out, for success and failure; the first call wins. finished_ is set before
// anything else, so callbacks that cancelling or `done` set off find the printer ended.
void PagePrinter::finish(std::optional<AppError> error) {
    if (finished_) return;
    finished_ = true;
    loading_ = false;
    loadTimer_ = {};
    // A print dialog still waiting for pages that will not come ends too.
    if (panel_ && !panel_->ended && panel_->operation) gtk_print_operation_cancel(panel_->operation);
    // Moved out so that the callback and whatever it captured are released when this function
    // returns, not when the printer goes.
    auto done = std::move(config_.done);
    if (done) done(std::move(error));
    later([weak = weak_from_this(), running = running_] {
        // This strong reference keeps the printer alive while the list is being changed; its
        // destructor runs after the erase, when the closure returns.
        const auto self = weak.lock();
        const auto list = running.lock();
        if (!self || !list) return;
        list->erase(std::remove(list->begin(), list->end(), self), list->end());
    });
}

}  // namespace tovra
