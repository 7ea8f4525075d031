// ConflictAlert.hpp - how a document asks the user what to do about an outside change to a file
// with unsaved edits; the editor shows it as a dialog, tests answer it themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

class MarkdownDocument;

/// The alert's texts, localised, and its buttons in order.
struct ConflictQuestion {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    std::optional<std::size_t> destructive;  // the button that discards the user's text
};

class ConflictAlert {
public:
    virtual ~ConflictAlert() = default;
    /// Shows `question` for `document` on its key editor window (else its first one, else
    /// application-modal). `answered` runs once, on the main thread, with the index of the
    /// button chosen, or nothing when the alert closed without one.
    virtual void ask(MarkdownDocument& document, const ConflictQuestion& question,
                     std::function<void(std::optional<std::size_t>)> answered) = 0;
};

}  // namespace tovra
