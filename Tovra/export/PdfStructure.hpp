// PdfStructure.hpp - qpdf's part of finishing a printed PDF, built as a module of its own: the
// program opens it when it first finishes a PDF, so a launch that exports none loads neither
// qpdf nor the GnuTLS it brings.
#pragma once

#include <filesystem>

#include "export/PdfFields.hpp"
#include "export/PrintOptions.hpp"

namespace tovra::PdfStructure {

enum class Outcome : int {
    finished,
    /// `file` is not a PDF qpdf reads.
    unreadable,
    /// The finished PDF could not be made or written to `temporary` (which may hold a part).
    unwritten,
};

}  // namespace tovra::PdfStructure

/// Writes to `temporary` the PDF at `file` with the marker links out and the document's links
/// in, its outline, attributes and running lines (placed with `margins`).
extern "C" tovra::PdfStructure::Outcome tovra_pdf_structure(const std::filesystem::path& file,
                                                            const std::filesystem::path& temporary,
                                                            const tovra::PdfFields::PdfFinishing& finishing,
                                                            const tovra::PrintOptions::MarginPoints& margins);
