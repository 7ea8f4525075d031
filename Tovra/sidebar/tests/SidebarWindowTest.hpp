// SidebarWindowTest.hpp - a sidebar in a real window, with file operations whose links follow at
// once or when the test lets them.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "sidebar/SidebarController.hpp"

namespace tovra::test {

// Links follow every move at once, unless a test holds them: then the moves made meanwhile keep
// them busy until it lets them go.
class TestLinks final : public WikiRename {
public:
    bool busy() const override { return !moves.empty(); }
    void whenIdle(std::function<void()> work) override {
        if (busy())
            waiting.push_back(std::move(work));
        else
            work();
    }
    void update(const std::filesystem::path& from, const std::filesystem::path& to, const std::filesystem::path&,
                bool) override {
        if (holding) moves.emplace_back(from, to);
    }
    /// The moves have followed: what waited for them runs.
    void release() {
        holding = false;
        moves.clear();
        for (auto& work : std::exchange(waiting, {})) work();
    }

    bool holding = false;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
    std::vector<std::function<void()>> waiting;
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
    TestLinks links;
    FileOps ops{links, h.queue, {}};
    Gtk::Window window;
    std::unique_ptr<SidebarController> sidebar;
};

}  // namespace tovra::test
