// LinkOpener.hpp - carries out what following a link decided, on the link's window: tags in
// its sidebar, wiki names through its index, notes in windows of ours (their page shown at the
// link's fragment), other files and addresses through the desktop, missing notes offered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "links/LinkRouter.hpp"

namespace tovra {

class WindowContext;

/// Main thread only. Work that waits (a wiki scan, the creation sheet) holds it weakly.
class LinkOpener : public std::enable_shared_from_this<LinkOpener> {
public:
    /// How files and addresses reach the desktop; the defaults are the desktop's own.
    struct Desktop {
        std::function<bool(const std::string& address)> openAddress;
        std::function<bool(const std::filesystem::path& file)> openFile;
    };

    explicit LinkOpener(WindowContext& context, Desktop desktop = defaultDesktop());

    /// Follows `href`; true when it was taken care of, also where that goes on later (a wiki
    /// name waiting for its index, a sheet waiting for the user). A note it opens shows its
    /// `line` (from 1) when one is given, else the link's fragment.
    bool openLink(const std::string& href, std::optional<std::int64_t> line = std::nullopt);
    /// What the window offers a link now.
    LinkFacts facts() const;

    static Desktop defaultDesktop();

private:
    bool perform(const LinkAction& action, std::optional<std::int64_t> line);
    void followWiki(const std::string& name, const std::optional<std::string>& fragment);
    /// The sidebar root a window shows, as another window takes it over.
    struct ShownRoot {
        std::filesystem::path folder;
        bool chosen = false;
        std::optional<std::string> bookmark, identity;
    };

    /// Opens `note` in a window of ours; its page then reveals `line`, else `fragment`. With
    /// `root`, a window other than this one shows that root in its sidebar.
    void openNote(const std::filesystem::path& note, const std::optional<std::string>& fragment,
                  std::optional<std::int64_t> line = std::nullopt, std::optional<ShownRoot> root = std::nullopt);
    /// This window's sidebar root when `note` lies inside it.
    std::optional<ShownRoot> rootHolding(const std::filesystem::path& note) const;
    void offerToCreate(const std::filesystem::path& note);

    WindowContext& context_;
    Desktop desktop_;
};

}  // namespace tovra
