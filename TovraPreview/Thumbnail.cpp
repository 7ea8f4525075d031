// Thumbnail.cpp
#include "Thumbnail.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <poppler.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

#include "LockedView.hpp"
#include "PngFile.hpp"

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// Turns a finished HTML page into a PNG of its first printed sheet. A heap-allocated job travels
// as the data pointer of each signal: makeThumbnail loads the page into a hidden web view, print
// sends the loaded page to a PDF in a scratch folder, and drawFirstPage renders that PDF. No
// caller holds the job, so the callbacks own it and hand it on. Each of them ends in finish, which
// deletes the job and reports the result, so nothing may touch the job after that call.
struct ThumbnailJob {
    WebKitWebView* view = nullptr;
    std::string page;
    int size = 0;
    fs::path out;
    fs::path scratch;  // a private folder for the PDF
    std::function<void(std::string)> done;
    // Set by the "failed" handler and read by "finished"; empty means the PDF was printed.
    std::string pdfFailed;

    ~ThumbnailJob() {
        if (view) g_object_unref(view);
        std::error_code error;
        // The error_code overload keeps remove_all from throwing out of a destructor. The path is
        // still empty when the job ends before print made the folder.
        if (!scratch.empty()) fs::remove_all(scratch, error);
    }
};

// The callback is moved out first because deleting the job would destroy it. It therefore runs
// after the view is released and the scratch folder removed. The error comes in by value, so
// passing job->pdfFailed is fine although the job dies here.
void finish(ThumbnailJob* job, std::string error) {
    auto done = std::move(job->done);
    delete job;
    if (done) done(std::move(error));
}

// The PDF's first page into the PNG at `out`, written whole or not at all.
std::string drawFirstPage(const fs::path& pdf, int size, const fs::path& out) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, &error);
    // Both calls report into the same GError, and the second runs only if the first gave a URI, so
    // at most one error is set.
    PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, &error) : nullptr;
    g_free(uri);
    if (!document) {
        std::string message = error ? error->message : "no document";
        g_clear_error(&error);
        return message;
    }
    PopplerPage* first = poppler_document_get_n_pages(document) > 0 ? poppler_document_get_page(document, 0) : nullptr;
    if (!first) {
        g_object_unref(document);
        return "the printed page is empty";
    }
    double width = 0;
    double height = 0;
    poppler_page_get_size(first, &width, &height);
    // One scale for both sides keeps the proportions: a 595 × 842 point page at size 256 gets 256
    // / 842 ≈ 0.304, so 181 × 256 pixels. The minimum of 1 keeps a very narrow page from rounding
    // to a zero-width surface.
    const double scale = size / std::max(width, height);
    const int pixelsWide = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int pixelsHigh = std::max(1, static_cast<int>(std::lround(height * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelsWide, pixelsHigh);
    cairo_t* cr = cairo_create(surface);
    // A new RGB24 surface is black and a PDF page need not paint its background, so the paper is
    // laid down first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render_for_printing(first, cr);
    cairo_destroy(cr);
    g_object_unref(first);
    g_object_unref(document);

    std::string written = writePng(surface, out);
    cairo_surface_destroy(surface);
    return written;
}

void print(ThumbnailJob* job) {
    std::string folder = (fs::temp_directory_path() / "tovra-thumbnail-XXXXXX").string();
    // g_mkdtemp replaces the X's in the string itself, so the folder is stored in the job only
    // once it exists under its final name.
    if (!g_mkdtemp(folder.data())) return finish(job, std::strerror(errno));
    job->scratch = folder;
    const fs::path pdf = job->scratch / "page.pdf";
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    GtkPrintSettings* settings = gtk_print_settings_new();
    // webkit_print_operation_print shows no dialog, so these settings alone choose the file
    // printer, the format and the target.
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    WebKitPrintOperation* operation = webkit_print_operation_new(job->view);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    // WebKit emits "finished" after "failed" too, so this handler only keeps the message; ending
    // the job here would leave the next handler with a deleted one.
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation* operation, GError* error, gpointer data) {
                         auto* job = static_cast<ThumbnailJob*>(data);
                         job->pdfFailed = error ? error->message : "printing failed";
                     }),
                     job);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                         auto* job = static_cast<ThumbnailJob*>(data);
                         g_object_unref(operation);
                         if (!job->pdfFailed.empty()) return finish(job, job->pdfFailed);
                         finish(job, drawFirstPage(job->scratch / "page.pdf", job->size, job->out));
                     }),
                     job);
    webkit_print_operation_print(operation);
}

}  // namespace

void makeThumbnail(std::string page, int size, fs::path out, std::function<void(std::string)> done) {
    auto* job = new ThumbnailJob{nullptr, std::move(page), size, std::move(out), {}, std::move(done), {}};
    makeLockedView(false, [job](WebKitWebView* view) {
        if (!view) return finish(job, "no web view");
        job->view = view;
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                             if (event != WEBKIT_LOAD_FINISHED) return;
                             // Both handlers carry the job as data, so this drops the pair and
                             // printing starts only once.
                             g_signal_handlers_disconnect_by_data(view, data);
                             print(static_cast<ThumbnailJob*>(data));
                         }),
                         job);
        g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent, char*, GError* error, gpointer data) {
                             // WebKit still reports WEBKIT_LOAD_FINISHED after a failed load;
                             // without disconnecting first, the other handler would print with a
                             // deleted job. Returning TRUE keeps WebKit's own error page from
                             // loading.
                             g_signal_handlers_disconnect_by_data(view, data);
                             finish(static_cast<ThumbnailJob*>(data), error ? error->message : "the page did not load");
                             return TRUE;
                         }),
                         job);
        loadLockedPage(view, job->page);
    });
}

}  // namespace tovra::preview
