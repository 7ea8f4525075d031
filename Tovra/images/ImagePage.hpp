// ImagePage.hpp - what the image rewrites need of the window that shows a document: its page,
// asked for the image links of its text and sent their new destinations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "assets/FileIdentity.hpp"
#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

namespace tovra {

class MarkdownDocument;
class WindowContext;

/// An image file renamed from one path to another, and its identity taken before the move:
/// what taking the rename back, and the page's undo of the rewrite, move.
struct RenameRecord {
    std::filesystem::path from, to;
    std::optional<FileIdentity> identity;
};

/// Main thread only.
class ImagePage {
public:
    virtual ~ImagePage() = default;
    /// The window behind the page: the same value for as long as it is the same window.
    virtual const void* window() const = 0;
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    virtual bool attached() const = 0;
    virtual std::int64_t generation() const = 0;
    virtual void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) = 0;
    virtual void whenEditable(std::function<void()> work) = 0;
    /// Lets the page move the renamed file back and forth (image.rename) as it undoes and
    /// redoes the rewrite that carries the record.
    virtual void offerRename(const RenameRecord& record) = 0;
};

/// The page of the window behind `context`, valid while `owner` lives (the window, or a feature
/// of it): once it went, the page shows nothing and answers every call with a failure.
std::shared_ptr<ImagePage> windowPage(std::weak_ptr<const void> owner, WindowContext& context);

/// The page showing a document (its first window), or null.
using ImagePageOf = std::function<std::shared_ptr<ImagePage>(MarkdownDocument&)>;

}  // namespace tovra
