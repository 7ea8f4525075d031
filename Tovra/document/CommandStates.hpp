// CommandStates.hpp - which of a document's commands are enabled, and the values their menu
// items show; the window pushes them to its actions whenever one of the inputs changes.
#pragma once

#include <optional>
#include <string>

namespace tovra {

class MarkdownDocument;

struct DocumentCommandStates {
    bool convertToUTF8 = false;
    bool reopenWithEncoding = false;
    std::string encodingLabel;  // the Reopen With item shown chosen
    bool chooseLineEndings = false;
    std::optional<std::string> lineEndings;  // "lf" or "crlf"; none when the file mixes them
    bool revertToSaved = false;
    bool saveDocument = false;
    bool operator==(const DocumentCommandStates&) const = default;
};

DocumentCommandStates commandStates(const MarkdownDocument& document);

}  // namespace tovra
