// CommandStates.cpp
#include "document/CommandStates.hpp"

#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"

namespace tovra {

DocumentCommandStates commandStates(const MarkdownDocument& document) {
    const bool hasFile = document.filePath().has_value();
    // Dirtiness by revision, not the edited flag: text typed and typed back is not worth reverting.
    const bool dirty = document.isDirtyByRevision();
    const bool readOnly = document.readOnly();
    DocumentCommandStates states;
    states.convertToUTF8 = !isUnicode(document.encoding()) && !document.fileLocked();
    states.reopenWithEncoding = hasFile && !dirty;
    states.encodingLabel = encodingLabel(document.encoding());
    states.chooseLineEndings = hasFile && !readOnly;
    if (!document.mixed()) states.lineEndings = document.crlf() ? "crlf" : "lf";
    states.revertToSaved = hasFile && dirty;
    states.saveDocument = !readOnly;
    return states;
}

}  // namespace tovra
