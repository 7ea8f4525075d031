// LinksFeature.hpp - the links of a window's document: a followed link opens in the desktop or
// in a window of ours, and wiki link names resolve to notes whose text the page can read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <sigc++/connection.h>

#include "editor/WindowFeature.hpp"

namespace tovra {

struct BridgeMessage;

class LinkOpener;

/// How the window's document refers to the note the wiki `name` leads to among `files` (as the
/// window's WikiIndex lists them); null when it leads to none or the document has no file.
nlohmann::json wikiReference(WindowContext& window, const std::vector<std::string>& files, std::string_view name);

class LinksFeature final : public WindowFeature {
public:
    explicit LinksFeature(WindowContext& context);
    ~LinksFeature() override;

    /// The page's followed links, wiki names to resolve and wiki notes to read.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// Rename Heading… and Extract Section… by the menu rules.
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// The page took the document: its backlinks are computed, and from now on again whenever
    /// the window becomes the application's active window while this tab is current.
    void pageAttached() override;

    /// Follows a link of the document (LinkOpener::openLink).
    bool openLink(const std::string& href, std::optional<std::int64_t> line = std::nullopt);

private:
    void wikiResolve(const BridgeMessage& message);
    void wikiRead(const BridgeMessage& message);
    void wikiList(const BridgeMessage& message);
    /// Answers `message` with the text of the note `file` and how the document refers to it.
    void readNote(const BridgeMessage& message, const std::optional<std::filesystem::path>& file);

    std::shared_ptr<LinkOpener> opener_;
    Gio::ActionMap* actions_ = nullptr;
    sigc::connection activeWatch_;
    const void* lastActive_ = nullptr;
};

std::shared_ptr<WindowFeature> makeLinks(WindowContext& context);

}  // namespace tovra
