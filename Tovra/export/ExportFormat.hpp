// ExportFormat.hpp - the formats a document is exported to, with the file type the save panel
// offers for each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tovra {

struct ExportFormat {
    enum class Kind { pandoc, html, plainHTML, pdf, docx, rtf, rtfd, png };
    Kind kind = Kind::html;
    /// The row of the Pandoc export formats, for `pandoc` only.
    std::size_t row = 0;

    /// The file type offered by the save panel.
    struct FileType {
        std::string name;  // English; the panel translates it
        std::string mimeType;
        std::vector<std::string> suffixes;
    };

    /// The file extension, without the dot; "" for a Pandoc row this build does not know.
    std::string ext() const;
    FileType type() const;
    /// What the page is asked for: "html", "docx", …; for logs and replies.
    std::string name() const;

    friend bool operator==(const ExportFormat& a, const ExportFormat& b) {
        return a.kind == b.kind && (a.kind != Kind::pandoc || a.row == b.row);
    }
};

}  // namespace tovra
