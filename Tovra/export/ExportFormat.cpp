// ExportFormat.cpp
#include "export/ExportFormat.hpp"

#include <array>

namespace tovra {

namespace {

// The extensions of the Pandoc export rows, in the menu's order.
constexpr std::array<const char*, 10> kPandocExtensions{"odt", "epub", "tex", "typ", "rst",
                                                        "adoc", "org", "wiki", "textile", "opml"};

}  // namespace

// Maps each kind to one extension, which type() also lists as its first suffix, so the two must
// change together. Both HTML kinds share "html".
std::string ExportFormat::ext() const {
    switch (kind) {
    case Kind::html:
    case Kind::plainHTML: return "html";
    case Kind::pdf: return "pdf";
    case Kind::docx: return "docx";
    case Kind::rtf: return "rtf";
    case Kind::rtfd: return "rtfd";
    case Kind::png: return "png";
    // The row indexes the table directly: row 0 gives "odt", row 9 gives "opml", and row 10 is
    // past the end and gives "".
    case Kind::pandoc: return row < kPandocExtensions.size() ? kPandocExtensions[row] : "";
    }
    return "";
}

ExportFormat::FileType ExportFormat::type() const {
    switch (kind) {
    case Kind::html:
    case Kind::plainHTML: return {"HTML", "text/html", {"html", "htm"}};
    case Kind::pdf: return {"PDF", "application/pdf", {"pdf"}};
    case Kind::docx:
        return {"Word Document", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", {"docx"}};
    case Kind::rtf: return {"Rich Text", "application/rtf", {"rtf"}};
    // A folder: choosers match it by its name only.
    case Kind::rtfd: return {"Rich Text with Pictures", "", {"rtfd"}};
    case Kind::png: return {"PNG Image", "image/png", {"png"}};
    case Kind::pandoc: {
        // The extension doubles as display name and only suffix, and the MIME type stays empty. An
        // unknown row gets an empty suffix list, not a list holding an empty string.
        const auto extension = ext();
        return {extension, "", extension.empty() ? std::vector<std::string>{} : std::vector<std::string>{extension}};
    }
    }
    return {};
}

std::string ExportFormat::name() const {
    switch (kind) {
    case Kind::html: return "html";
    case Kind::plainHTML: return "plainHTML";
    case Kind::pdf: return "pdf";
    case Kind::docx: return "docx";
    case Kind::rtf: return "rtf";
    case Kind::rtfd: return "rtfd";
    case Kind::png: return "png";
    // Uses the row number, not the extension: row 3 is "pandoc3", not "typ". Profile format ids,
    // which begin with "pandoc:", are a different spelling.
    case Kind::pandoc: return "pandoc" + std::to_string(row);
    }
    return "";
}

}  // namespace tovra
