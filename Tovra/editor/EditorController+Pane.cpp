// EditorController+Pane.cpp - the split of the window's tab: the sidebar and notes-list columns
// and the editor pane that hosts the web view.
#include <gtkmm.h>

#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "settings/Defaults.hpp"

namespace tovra {

void EditorController::makeSplit() {
    requireWindow("makeSplit");
    // Both columns stay collapsed until the sidebar and the notes list fill them.
    sidebarSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    sidebarSlot_->set_size_request(kSidebarWidth, -1);
    sidebarSlot_->set_visible(false);
    listSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    listSlot_->set_size_request(kNotesListWidth, -1);
    listSlot_->set_visible(false);
    pane_ = std::make_unique<EditorPane>();
    page_->append(*sidebarSlot_);
    page_->append(*listSlot_);
    page_->append(pane_->widget());
    if (services_->makeSidebar) sidebar_ = services_->makeSidebar(*this);
    if (sidebar_) {
        sidebarSlot_->append(sidebar_->view());
        sidebar_->view().set_vexpand(true);
        sidebarSlot_->set_visible(services_->defaults.boolean("sidebarVisible"));
        sidebar_->setEditor(weak_from_this());
        sidebar_->documentChanged();
    }

    // A window that is on screen already keeps its size for the new tab.
    if (!window_->visible()) {
        const bool list = services_->defaults.string("fileView") == "list";
        window_->gtkWindow().set_default_size(list ? kWindowWidthWithList : kWindowWidth, kWindowHeight);
    }
    services_->mark("w: split and sidebar");
}

bool EditorController::webShown() const { return web_ && pane_ && !pane_->webCovered(); }

bool EditorController::visible() const {
    return window_ && page_ && window_->visible() && window_->tabShown(*page_);
}

}  // namespace tovra
