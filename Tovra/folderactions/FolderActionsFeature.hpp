// FolderActionsFeature.hpp - a window's folder commands: Folder Settings… for the sidebar's root
// folder, Open Today’s Note and New Quick Note from this window.
#pragma once

#include <memory>

#include <giomm/simpleaction.h>

#include "editor/SidebarRootWatch.hpp"
#include "editor/WindowFeature.hpp"

namespace tovra {

class FolderActionsFeature final : public WindowFeature, public SidebarRootWatch {
public:
    explicit FolderActionsFeature(WindowContext& context);

    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// The tab came to the front or changed: Folder Settings… follows its sidebar's root.
    void documentStateChanged() override { updateEnabled(); }
    /// Folder Settings… follows the sidebar's new root.
    void sidebarRootChanged() override { updateEnabled(); }

    /// Folder Settings… is on while the sidebar has a root folder.
    void updateEnabled();

private:
    Glib::RefPtr<Gio::SimpleAction> settings_;
};

std::shared_ptr<WindowFeature> makeFolderActions(WindowContext& context);

}  // namespace tovra
