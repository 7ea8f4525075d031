// SidebarWindowsTest.hpp - documents in real windows, each with the sidebar the application
// gives it.
#pragma once

#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>

#include "app/Sidebars.hpp"
#include "app/tests/DocumentWindowsTest.hpp"
#include "sidebar/SidebarController.hpp"
#include "sidebar/SidebarFeature.hpp"

namespace tovra::test {

class SidebarWindowsTest : public DocumentWindowsTest {
protected:
    /// The windows made with `editors` and a sidebar each, paced by `sidebarScheduler` (and the
    /// notes lists' interim listings by `clock`, none: the system clock).
    void startSidebarWindows(EditorServices editors, Scheduler& sidebarScheduler, const Clock* clock = nullptr) {
        Gtk::init_gtkmm_internals();  // the application does this; the sidebar's lists wrap their items
        // Made once the windows' document controller is, and before any window.
        editors.features.insert(editors.features.begin(), [this](WindowContext& window) {
            return std::make_shared<SidebarFeature>(window, *sidebars);
        });
        startWindows(std::move(editors));
        sidebars = std::make_unique<Sidebars>(Sidebars::Services{
            .defaults = *defaults,
            .mainQueue = queue,
            .scheduler = sidebarScheduler,
            .controller = *controller,
            .presentError = [](const OpenError& error) { ADD_FAILURE() << error.description; },
            .documentClosed = {},
            .openFolder = {},
            .fileOps = {},
            .rootChanged = {},
            .clock = clock,
        });
    }

    void TearDown() override {
        DocumentWindowsTest::TearDown();
        sidebars.reset();
    }

    static SidebarController& sidebarOf(EditorController& window) {
        return dynamic_cast<SidebarController&>(*window.sidebar());
    }

    std::unique_ptr<Sidebars> sidebars;
};

}  // namespace tovra::test
