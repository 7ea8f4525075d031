// FormsFeature.hpp - the page's requests for native forms: the link form (or the wiki form for a
// wiki link) and the table size form or the table menu, each a popover below what it edits; and
// the preview of a link.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "editor/EditorPopovers.hpp"
#include "editor/LinkPreviews.hpp"
#include "editor/WindowFeature.hpp"

namespace Gtk {
class PopoverMenu;
}  // namespace Gtk

namespace tovra {

class LinkOpener;

class FormsFeature final : public WindowFeature, public LinkPreviews {
public:
    explicit FormsFeature(WindowContext& context);
    ~FormsFeature() override;

    /// The page kinds that ask for a link form and for table controls.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;

    /// Shows the link form, or the wiki form for a wiki link, for the page's request; the
    /// link form reads the clipboard first, so it may show a moment later.
    void showLinkForm(const nlohmann::json& payload);
    /// Shows the table size form, or the table menu for the action "menu".
    void showTableUI(const nlohmann::json& payload);
    /// Previews the link `href` shown at `rect` of the web view (links/LinkPreview); whether it did.
    bool previewLink(const std::string& href, const ViewRect& rect) override;
    /// The table menu last shown, or null.
    Gtk::PopoverMenu* tableMenu() const noexcept { return tableMenu_; }

private:
    void showWikiForm(const nlohmann::json& payload);
    void buildLinkForm(const nlohmann::json& payload, const std::string& address, std::int64_t generation);
    void dropTableMenu();

    std::shared_ptr<LinkOpener> opener_;
    // Cleared by GTK when the menu goes with the widget it hangs from.
    Gtk::PopoverMenu* tableMenu_ = nullptr;
};

std::shared_ptr<WindowFeature> makeForms(WindowContext& context);

}  // namespace tovra
