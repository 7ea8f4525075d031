// PopplerLibrary.hpp - poppler's GLib interface, opened when a PDF is first read.
#pragma once

#include <poppler.h>

namespace tovra {

/// The poppler functions the exports use, from the library opened the first time a PDF is read:
/// a launch that exports nothing maps neither poppler nor the NSS and JPEG 2000 libraries it
/// brings, and its start does not wait for them.
struct PopplerLibrary {
    decltype(&poppler_document_new_from_file) document_new_from_file;
    decltype(&poppler_document_get_creator) document_get_creator;
    decltype(&poppler_document_get_n_pages) document_get_n_pages;
    decltype(&poppler_document_get_page) document_get_page;
    decltype(&poppler_page_get_size) page_get_size;
    decltype(&poppler_page_render) page_render;
    decltype(&poppler_page_render_for_printing) page_render_for_printing;
    decltype(&poppler_page_get_text) page_get_text;
    decltype(&poppler_page_get_text_layout) page_get_text_layout;
};

/// The library, opened by the first call. Without it no document opens (the error says why), so
/// the other functions are never reached.
const PopplerLibrary& poppler();

}  // namespace tovra
