// ConflictDialog.hpp - the outside-change question as a dialog on the document's window.
#pragma once

#include "document/ConflictAlert.hpp"

namespace tovra {

/// Modal on the document's key editor window (else its first one) when that window is on show
/// and has no dialog of ours open; application-modal otherwise. Main thread only.
class ConflictDialog final : public ConflictAlert {
public:
    void ask(MarkdownDocument& document, const ConflictQuestion& question,
             std::function<void(std::optional<std::size_t>)> answered) override;
};

}  // namespace tovra
