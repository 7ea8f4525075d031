// PopplerLibrary.cpp - poppler-glib opened with dlopen, once.
#include "export/PopplerLibrary.hpp"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace tovra {
namespace {

// The name the headers' library is installed under.
constexpr const char* kLibrary = "libpoppler-glib.so.8";

PopplerDocument* missing(const char*, const char*, GError** error) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s can't be opened", kLibrary);
    return nullptr;
}

PopplerLibrary open() {
    PopplerLibrary library{};
    library.document_new_from_file = missing;
    void* handle = ::dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        g_warning("%s can't be opened: %s", kLibrary, ::dlerror());
        return library;
    }
    PopplerLibrary found{};
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        complete = complete && function;
    };
    bind(found.document_new_from_file, "poppler_document_new_from_file");
    bind(found.document_get_creator, "poppler_document_get_creator");
    bind(found.document_get_n_pages, "poppler_document_get_n_pages");
    bind(found.document_get_page, "poppler_document_get_page");
    bind(found.page_get_size, "poppler_page_get_size");
    bind(found.page_render, "poppler_page_render");
    bind(found.page_render_for_printing, "poppler_page_render_for_printing");
    bind(found.page_get_text, "poppler_page_get_text");
    bind(found.page_get_text_layout, "poppler_page_get_text_layout");
    if (!complete) {
        g_warning("%s lacks functions this program calls", kLibrary);
        return library;
    }
    // Kept open: documents read from it live on in the preview and the printer.
    return found;
}

}  // namespace

const PopplerLibrary& poppler() {
    static std::once_flag once;
    static PopplerLibrary library;
    std::call_once(once, [] { library = open(); });
    return library;
}

}  // namespace tovra
