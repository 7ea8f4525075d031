// ComparePage.hpp - what a comparison needs of its window: the document shown, the page, and
// the refusal alert.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

namespace tovra {

class MarkdownDocument;

/// Main thread only.
class ComparePage {
public:
    virtual ~ComparePage() = default;
    /// The window's document now, or null.
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    virtual void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) = 0;
    /// Shows a refusal on the window: its message and informative text.
    virtual void refuse(const std::string& message, const std::string& info) = 0;
};

}  // namespace tovra
