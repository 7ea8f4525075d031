// SidebarFeature.cpp - the window's sidebar made with the window's features, and the page's
// outline and caret passed on to it.
#include "sidebar/SidebarFeature.hpp"

#include "editor/EditorServices.hpp"
#include "editor/PageOutline.hpp"
#include "editor/WindowContext.hpp"
#include "sidebar/SidebarController.hpp"
#include "sidebar/SidebarSupply.hpp"

namespace tovra {

SidebarFeature::SidebarFeature(WindowContext& context, SidebarSupply& supply)
    : WindowFeature(context),
      sidebar_(std::make_unique<SidebarController>(supply.sidebarServices(), supply.sidebarHooks(context))) {
    // Offered before the window builds its columns, which place what they find.
    context.provide<SidebarPort>(*sidebar_);
    context.provide<SidebarController>(*sidebar_);
    auto* outline = context.find<PageOutline>();
    if (!outline) return;
    outlineChanged_ = outline->outlineChanged.connect(
        [this](const std::vector<OutlineHeading>& headings, const PageOutline::Starts& starts) {
            sidebar_->outlineChanged(headings, starts);
        });
    caretMoved_ = outline->caretMoved.connect([this](std::uint64_t at) { sidebar_->markSection(at, false, true); });
}

SidebarFeature::~SidebarFeature() = default;

void SidebarFeature::install(WindowKinds&, Gio::ActionMap&) {}

std::shared_ptr<WindowFeature> makeSidebar(WindowContext& context) {
    auto* supply = context.services().sidebars;
    if (!supply) return nullptr;
    return std::make_shared<SidebarFeature>(context, *supply);
}

}  // namespace tovra
