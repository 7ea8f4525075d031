// ExportServices.cpp
#include "export/ExportServices.hpp"

#include <webkit/webkit.h>

#include "assets/WebImageFetch.hpp"
#include "export/PageMarkers.hpp"
#include "export/Pandoc.hpp"
#include "export/PdfFinish.hpp"
#include "export/PrintOptions.hpp"
#include "platform/DesktopOpen.hpp"

namespace tovra {

// The lambdas capture nothing and take the printed file, margins, scale and split rows from the
// printer they are handed. One set of hooks can therefore serve several printers.
PagePrinter::Hooks ExportServices::pageRepairs() {
    PagePrinter::Hooks hooks;
    hooks.placeTokens = PageMarkers::kPlaceScript;
    hooks.hideTokens = PageMarkers::kHideScript;
    hooks.fixes = [](PagePrinter& printer, const std::filesystem::path&) {
        return PageMarkers::fixes(printer.printed(), PrintOptions::marginPoints(printer.margins()).top, printer.splitRows());
    };
    hooks.geometry = [](PagePrinter& printer, const std::filesystem::path&) {
        return PageMarkers::geometry(printer.printed(), printer.scale());
    };
    return hooks;
}

WebKitWebContext* ExportServices::offscreenContext() {
    // webkit_web_context_new() returns a reference the caller owns; the shared pointer takes it
    // over without adding one and gives it back through g_object_unref. Later calls return the
    // same context.
    if (!webContext) webContext = std::shared_ptr<WebKitWebContext>(webkit_web_context_new(), g_object_unref);
    return webContext.get();
}

std::shared_ptr<ExportServices> ExportServices::make(Defaults& defaults, Scheduler& scheduler,
                                                     std::shared_ptr<WebImageFetcher> fetcher) {
    // The two references can be bound only at creation, so they are named here; the other members
    // start from the defaults in the struct.
    auto services = std::make_shared<ExportServices>(ExportServices{.defaults = defaults, .scheduler = scheduler});
    // Without a fetcher `fetch` stays empty, which exports read as no downloads. Otherwise the
    // lambda shares ownership, keeping the fetcher alive as long as the hook.
    if (fetcher) {
        services->fetch = [fetcher](std::string url, std::function<void(FetchedImage)> done) {
            fetcher->fetch(std::move(url), std::move(done));
        };
    }
    services->open = [](const std::filesystem::path& file) { openWithDefaultApplication(file); };
    services->reveal = [](const std::filesystem::path& file) { showInFileManager(file); };
    services->pandoc = std::make_shared<Pandoc::Finder>();
    services->finishPDF = PdfFinish::finish;
    services->printerHooks = pageRepairs();
    return services;
}

}  // namespace tovra
