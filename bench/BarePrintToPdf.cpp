// The floor for the PDF row of bench/export-vs-pandoc: one WebKitGTK print of an HTML file to a
// PDF, nothing else. Prints the seconds from the start of the load to the PDF written.
//
//   tovra-bare-print <in.html> <out.pdf>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// State that main shares with the GTK and WebKit callbacks through their data pointer. It lives on
// main's stack, which is enough because main stays in the loop until the print has finished.
struct Run {
    GMainLoop* loop = nullptr;
    std::string printer;
    std::string output;
    bool printing = false;
    bool failed = false;
};

// The path is made absolute first because g_filename_to_uri refuses relative ones. A failed
// conversion gives an empty string.
std::string uri(const std::filesystem::path& path) {
    char* text = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovra-bare-print <in.html> <out.pdf>\n");
        return 2;
    }
    gtk_init();
    Run run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    run.output = uri(argv[2]);
    // The last argument makes the call block until the printers are listed, so run.printer can be
    // read right after it. Returning TRUE ends the search at the first virtual printer that takes
    // PDF.
    gtk_enumerate_printers(
        [](GtkPrinter* printer, gpointer data) -> gboolean {
            if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
            static_cast<Run*>(data)->printer = gtk_printer_get_name(printer);
            return TRUE;
        },
        &run, nullptr, TRUE);
    if (run.printer.empty()) {
        std::fprintf(stderr, "tovra-bare-print: no printer writes PDF files\n");
        return 1;
    }
    // The file is read before the clock starts, so disk time isn't part of the result.
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream html;
    html << in.rdbuf();
    const auto base = uri(std::filesystem::absolute(argv[1]).parent_path() / "");

    const auto start = std::chrono::steady_clock::now();
    WebKitWebView* web = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // No window takes the view, so its floating reference is claimed here and released after the
    // loop.
    g_object_ref_sink(web);
    g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
                         auto& run = *static_cast<Run*>(data);
                         // The signal also fires for earlier stages of the load. The flag keeps a
                         // second finished load from starting another print.
                         if (event != WEBKIT_LOAD_FINISHED || run.printing) return;
                         run.printing = true;
                         WebKitPrintOperation* operation = webkit_print_operation_new(web);
                         GtkPrintSettings* settings = gtk_print_settings_new();
                         gtk_print_settings_set_printer(settings, run.printer.c_str());
                         gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, run.output.c_str());
                         gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
                         webkit_print_operation_set_print_settings(operation, settings);
                         g_object_unref(settings);
                         // Only notes the failure. WebKit emits "finished" after "failed" as well,
                         // so the loop is left in one place.
                         g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                                              static_cast<Run*>(data)->failed = true;
                                          }),
                                          data);
                         // Printing goes on after the print call returns, so the operation must
                         // stay alive until this signal and is released here.
                         g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                                              g_main_loop_quit(static_cast<Run*>(data)->loop);
                                              g_object_unref(operation);
                                          }),
                                          data);
                         webkit_print_operation_print(operation);
                     }),
                     &run);
    webkit_web_view_load_html(web, html.str().c_str(), base.c_str());
    g_main_loop_run(run.loop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_object_unref(web);
    // No time is printed for a failed run, so a script reading stdout can't mistake it for a
    // result.
    if (run.failed) {
        std::fprintf(stderr, "tovra-bare-print: the print failed\n");
        return 1;
    }
    std::printf("%.4f\n", seconds);
    return 0;
}
