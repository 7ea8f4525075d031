// ContextMenuFeature.hpp - the right click in the page: what it hit, WebKit's context menu
// rebuilt for it, the Look Up item, the image renames the window offered the page, and the
// drops on the page (PageDrops).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/FileIdentity.hpp"
#include "editor/RenameOffers.hpp"
#include "editor/WindowFeature.hpp"
#include "platform/Clock.hpp"

typedef struct _GMenuModel GMenuModel;
typedef struct _WebKitContextMenu WebKitContextMenu;

namespace tovra {

struct BridgeMessage;
class PageDrops;

class ContextMenuFeature final : public WindowFeature, public RenameOffers {
public:
    explicit ContextMenuFeature(WindowContext& context);
    ~ContextMenuFeature() override;

    /// Look Up, and the page kinds of the right click and the image rename.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// Watches the new view's context menu and the pane's drops.
    void viewInstalled() override;
    /// What the last right click hit belongs to the document shown before.
    void retargeted() override;
    /// A fresh right click, for the menu rules.
    void addFacts(CommandFacts& facts) const override;

    /// What the last right click in the page hit.
    struct ContextClick {
        Clock::TimePoint at;
        bool table = false, link = false, inlineLink = false, code = false, selection = false, alt = false;
        /// An embedded file was hit.
        bool embed = false;
    };
    /// The image source under the last right click and when it came; none when it hit no image.
    const std::optional<std::pair<std::string, Clock::TimePoint>>& contextImage() const noexcept {
        return contextImage_;
    }
    const std::optional<ContextClick>& contextClick() const noexcept { return contextClick_; }
    /// Lets the page rename the image file `from` to `to` (and back, for undo) once: the page
    /// may ask for no other rename. Nothing when `from` cannot be examined.
    void offerRename(const std::filesystem::path& from, const std::filesystem::path& to);
    /// The same for a file already renamed: `identity` is the one it had before, which the file
    /// at either path must still have when the page asks.
    void offerRename(const std::filesystem::path& from, const std::filesystem::path& to,
                     const FileIdentity& identity) override;
    /// Previews the link under the last right click.
    void lookUpLink();

private:
    void watchViewInput();
    void rebuildContextMenu(WebKitContextMenu* menu);
    void contextClicked(const BridgeMessage& message);
    void imageRename(const BridgeMessage& message);
    /// Gives the keyboard back to the page once its menu closed.
    void takeBackKeyboard();

    std::optional<std::pair<std::string, Clock::TimePoint>> contextImage_;
    std::optional<ContextClick> contextClick_;
    struct RenameOffer {
        std::filesystem::path from, to;
        FileIdentity identity;
    };
    std::vector<RenameOffer> renameOffers_;
    // The context menu's signal handlers and the point of the last right click in view
    // coordinates, for Look Up.
    std::shared_ptr<void> menuWatch_;
    std::optional<std::pair<double, double>> menuPoint_;
    std::unique_ptr<PageDrops> drops_;
};

std::shared_ptr<WindowFeature> makeContextMenu(WindowContext& context);

}  // namespace tovra
