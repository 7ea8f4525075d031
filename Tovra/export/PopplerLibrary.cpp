// PopplerLibrary.cpp - poppler-glib opened with dlopen, once.
#include "export/PopplerLibrary.hpp"

#include <mutex>

#include "platform/DynamicLibrary.hpp"

namespace tovra {
namespace {

// The name the headers' library is installed under.
constexpr const char* kLibrary = "libpoppler-glib.so.8";

// Has the signature of poppler_document_new_from_file, so a caller meets an absent library as an
// ordinary failure to open a document, with a null result and a GError.
PopplerDocument* missing(const char*, const char*, GError** error) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s can't be opened", kLibrary);
    return nullptr;
}

PopplerLibrary open() {
    DynamicLibrary opened(kLibrary);
    PopplerLibrary found{};
    opened.bind(found.document_new_from_file, "poppler_document_new_from_file");
    opened.bind(found.document_get_creator, "poppler_document_get_creator");
    opened.bind(found.document_get_n_pages, "poppler_document_get_n_pages");
    opened.bind(found.document_get_page, "poppler_document_get_page");
    opened.bind(found.page_get_size, "poppler_page_get_size");
    opened.bind(found.page_render, "poppler_page_render");
    opened.bind(found.page_render_for_printing, "poppler_page_render_for_printing");
    opened.bind(found.page_get_text, "poppler_page_get_text");
    opened.bind(found.page_get_text_layout, "poppler_page_get_text_layout");
    // All or nothing: if the library or a single function is missing, the whole table is dropped.
    // The other pointers are then null and may be called only with a document that opened.
    if (opened.complete()) return found;
    PopplerLibrary none{};
    none.document_new_from_file = missing;
    return none;
}

}  // namespace

const PopplerLibrary& poppler() {
    static std::once_flag once;
    static PopplerLibrary library;
    // Threads arriving together wait for the one attempt, and its result is kept even when it
    // failed.
    std::call_once(once, [] { library = open(); });
    return library;
}

}  // namespace tovra
