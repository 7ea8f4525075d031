// StatusItemTest.cpp - the panel item on a private session bus: it waits for a watcher, registers
// with it, offers its menu to the panel, answers clicks, and leaves when it is destroyed.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statusitem/StatusItem.hpp"
#include "testing/FakeStatusWatcher.hpp"
#include "testing/MainLoop.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

TEST(StatusItem, RegistersOnceAWatcherAppearsOffersItsMenuAndLeaves) {
    FakeWatcher watcher;
    std::vector<std::string> clicked;
    int changes = 0;
    auto item = std::make_unique<StatusItem>(
        StatusItem::Config{"tovra", "Tovra Quick Note", "document-edit-symbolic",
                           {{"New Quick Note", [&] { clicked.push_back("new"); }},
                            {"Show Quick Notes Folder", [&] { clicked.push_back("folder"); }},
                            {"", {}},
                            {"Settings…", [&] { clicked.push_back("settings"); }}}},
        [&] { ++changes; });
    ASSERT_TRUE(pumpUntil([&] { return !item->busName().empty(); }));
    const auto service = item->busName();
    ASSERT_TRUE(pumpUntil([&] { return watcher.nameHasOwner(service); }));
    // No watcher, no item on show.
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(item->registered());
    EXPECT_TRUE(watcher.registered.empty());

    watcher.own();
    ASSERT_TRUE(pumpUntil([&] { return item->registered(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watcher.registered, std::vector<std::string>{service});
    EXPECT_EQ(watcher.itemProperty(service, "Title"), "Tovra Quick Note");
    EXPECT_EQ(watcher.itemProperty(service, "IconName"), "document-edit-symbolic");
    EXPECT_EQ(watcher.itemProperty(service, "Menu"), "/MenuBar");

    EXPECT_EQ(watcher.menu(service),
              (std::vector<std::string>{"New Quick Note", "Show Quick Notes Folder", "---", "Settings…"}));
    item->setShortcutShown(true);
    EXPECT_EQ(watcher.menu(service).front(), "New Quick Note [['Control', 'Alt', 'n']]");
    item->setShortcutShown(false);
    EXPECT_EQ(watcher.menu(service).front(), "New Quick Note");

    watcher.click(service, 4);
    watcher.click(service, 3);  // the separator does nothing
    watcher.click(service, 1);
    watcher.click(service, 99);
    ASSERT_TRUE(pumpUntil([&] { return clicked.size() == 2; }));
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(clicked, (std::vector<std::string>{"settings", "new"}));

    // Turned off: the item gives up its name, which is how the watcher learns it left.
    item.reset();
    ASSERT_TRUE(pumpUntil([&] { return !watcher.nameHasOwner(service); }));
}

}  // namespace
