// SidebarWindowTest.hpp - a sidebar in a real window, with file operations whose links are idle.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <memory>

#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "sidebar/SidebarController.hpp"

namespace tovra::test {

// Links are never busy here.
class IdleLinks final : public WikiRename {
public:
    bool busy() const override { return false; }
    void whenIdle(std::function<void()> work) override { work(); }
    void update(const std::filesystem::path&, const std::filesystem::path&, const std::filesystem::path&,
                bool) override {}
};

class SidebarWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void TearDown() override {
        window.unset_child();
        sidebar.reset();
    }

    /// Turns both main loops until `condition` holds.
    bool pump(const std::function<bool()>& condition) {
        return h.pumpUntil([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            return condition();
        });
    }

    SidebarHarness h;
    IdleLinks links;
    FileOps ops{links, h.queue, {}};
    Gtk::Window window;
    std::unique_ptr<SidebarController> sidebar;
};

}  // namespace tovra::test
